#pragma once

#include <windows.h>

#include <optional>

#include "form/win32/window_objects.h"

namespace qelt {

// A picture with one colour transparent, drawn with two raster operations: the
// transparent pixels of the image are made black once, and each drawing masks the
// background and then adds the image.
class MaskedBitmap {
 public:
  // `bitmap` becomes this object's. `transparent` is the colour not drawn.
  MaskedBitmap(Bitmap bitmap, COLORREF transparent);
  MaskedBitmap(MaskedBitmap&&) = default;
  MaskedBitmap& operator=(MaskedBitmap&&) = default;

  int width() const { return width_; }
  int height() const { return height_; }
  // Draws the part of the picture at `source_left`, `width` pixels wide, at (x, y).
  void Draw(HDC dc, int x, int y, int source_left, int width) const;

 private:
  Bitmap image_;  // transparent pixels black
  Bitmap mask_;   // monochrome: white where transparent
  int width_ = 0;
  int height_ = 0;
};

// A bit button's glyph from the bitmap resource `name`: two images side by side, each as
// wide as it is high, normal and disabled; the colour of the bottom-left pixel is
// transparent. None when the resource is missing.
std::optional<MaskedBitmap> LoadGlyph(HINSTANCE instance, const wchar_t* name);

// Draws an owner-drawn button as the classic bitmap button draws itself: a push button's
// face and frame, the glyph (the disabled image while disabled) left of the caption in
// `font`, the two centred together, and the focus frame. `glyph` may be null.
void DrawBitButton(const DRAWITEMSTRUCT& item, HFONT font, const MaskedBitmap* glyph, int dpi);

}  // namespace qelt
