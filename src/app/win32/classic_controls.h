#pragma once

#include <windows.h>

#include <commctrl.h>  // the tab control's TCS_ and TCM_ constants, and TCITEMW

#include "app/win32/window_objects.h"

namespace qelt {

// A page control with one page, drawn as the classic tab control draws itself, with
// user32 and gdi32 only. The manifest still has the system map the common-controls
// library for the themed standard controls; what drawing the tabs here saves at
// start-up is the tab control's and the image list's own work, and the picture library
// the image list loads. Its page is its one child window; the page's text is the tab's
// caption. TCS_BOTTOM puts the tab below the page.
//
// In this process it answers as a one-page tab control: TCM_GETITEMCOUNT (1 with a
// page), TCM_GETCURSEL (0), TCM_GETITEMW (the caption, for TCIF_TEXT) and
// TCM_ADJUSTRECT (FALSE: the page area of a control's rectangle; TRUE: the reverse).
// WM_COMMAND and WM_DRAWITEM go on to the top-level window.
inline constexpr wchar_t PageControlClass[] = L"TPageControl";
void RegisterPageControlClass(HINSTANCE instance);

// A picture with one colour transparent, drawn with two raster operations: the
// transparent pixels of the image are made black once, and each drawing masks the
// background and then adds the image.
class MaskedBitmap {
 public:
  // `bitmap` becomes this object's. `transparent` is the colour not drawn.
  MaskedBitmap(Bitmap bitmap, COLORREF transparent);
  MaskedBitmap(const MaskedBitmap&) = delete;
  MaskedBitmap& operator=(const MaskedBitmap&) = delete;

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

}  // namespace qelt
