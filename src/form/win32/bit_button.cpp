#include "form/win32/bit_button.h"

#include <string>
#include <utility>

namespace qelt {

namespace {

constexpr int kGlyphSpacing = 4;  // between the glyph and the caption, at 96 dpi

}  // namespace

MaskedBitmap::MaskedBitmap(Bitmap bitmap, COLORREF transparent) {
  BITMAP info{};
  if (!bitmap || GetObjectW(bitmap.get(), sizeof info, &info) == 0) return;
  width_ = info.bmWidth;
  height_ = info.bmHeight;
  const WindowDc screen;
  const MemoryDc source(screen.get());
  const MemoryDc target(screen.get());
  image_.reset(CreateCompatibleBitmap(screen.get(), width_, height_));
  mask_.reset(CreateBitmap(width_, height_, 1, 1, nullptr));

  const SelectedObject source_bitmap(source.get(), bitmap.get());
  {
    const SelectedObject target_bitmap(target.get(), mask_.get());
    // To a monochrome bitmap, the background colour becomes white and all else black.
    SetBkColor(source.get(), transparent);
    BitBlt(target.get(), 0, 0, width_, height_, source.get(), 0, 0, SRCCOPY);
  }
  const SelectedObject target_bitmap(target.get(), image_.get());
  BitBlt(target.get(), 0, 0, width_, height_, source.get(), 0, 0, SRCCOPY);
  // From a monochrome bitmap, white becomes the background colour and black the text
  // colour: the image AND NOT mask leaves the transparent pixels black.
  const SelectedObject source_mask(source.get(), mask_.get());
  SetBkColor(target.get(), RGB(255, 255, 255));
  SetTextColor(target.get(), RGB(0, 0, 0));
  constexpr DWORD kDestinationAndNotSource = 0x00220326;
  BitBlt(target.get(), 0, 0, width_, height_, source.get(), 0, 0, kDestinationAndNotSource);
}

void MaskedBitmap::Draw(HDC dc, int x, int y, int source_left, int width) const {
  if (!image_ || !mask_) return;
  // The image is the screen's kind of bitmap: a DC for it must be the screen's kind too,
  // whatever `dc` draws on.
  const MemoryDc memory;
  const COLORREF background = SetBkColor(dc, RGB(255, 255, 255));
  const COLORREF text = SetTextColor(dc, RGB(0, 0, 0));
  {
    const SelectedObject mask(memory.get(), mask_.get());
    BitBlt(dc, x, y, width, height_, memory.get(), source_left, 0, SRCAND);
  }
  {
    const SelectedObject image(memory.get(), image_.get());
    BitBlt(dc, x, y, width, height_, memory.get(), source_left, 0, SRCPAINT);
  }
  SetBkColor(dc, background);
  SetTextColor(dc, text);
}

std::optional<MaskedBitmap> LoadGlyph(HINSTANCE instance, const wchar_t* name) {
  Bitmap strip(static_cast<HBITMAP>(LoadImageW(instance, name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
  if (!strip) return std::nullopt;
  BITMAP info{};
  GetObjectW(strip.get(), sizeof info, &info);
  COLORREF transparent;
  {
    const MemoryDc memory;
    const SelectedObject selected(memory.get(), strip.get());
    transparent = GetPixel(memory.get(), 0, info.bmHeight - 1);
  }
  return std::optional<MaskedBitmap>(std::in_place, std::move(strip), transparent);
}

void DrawBitButton(const DRAWITEMSTRUCT& item, HFONT font, const MaskedBitmap* glyph, int dpi) {
  HDC dc = item.hDC;
  RECT rect = item.rcItem;
  const bool pressed = (item.itemState & ODS_SELECTED) != 0;
  const bool focused = (item.itemState & ODS_FOCUS) != 0;
  const bool disabled = (item.itemState & ODS_DISABLED) != 0;

  // A classic push button: a black frame around it while it has the focus.
  FillRect(dc, &rect, GetSysColorBrush(COLOR_BTNFACE));
  if (focused) {
    FrameRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    InflateRect(&rect, -1, -1);
  }
  DrawFrameControl(dc, &rect, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));

  // The glyph left of the caption, the two centred together; pressed, both move one
  // pixel right and down.
  const int length = GetWindowTextLengthW(item.hwndItem);
  std::wstring caption(static_cast<std::size_t>(length) + 1, L'\0');
  GetWindowTextW(item.hwndItem, caption.data(), length + 1);
  caption.resize(static_cast<std::size_t>(length));
  const SelectedObject selected_font(dc, font);
  SIZE text{};
  GetTextExtentPoint32W(dc, caption.c_str(), length, &text);
  // The picture holds the two images side by side, each as wide as it is high.
  const int glyph_height = glyph != nullptr ? glyph->height() : 0;
  const int glyph_width = glyph_height;
  const int spacing = glyph != nullptr && length > 0 ? Scaled(kGlyphSpacing, dpi) : 0;
  const int shift = pressed ? 1 : 0;
  const int total = glyph_width + spacing + text.cx;
  const int left = item.rcItem.left + (item.rcItem.right - item.rcItem.left - total) / 2 + shift;
  const int middle = (item.rcItem.top + item.rcItem.bottom) / 2 + shift;
  if (glyph != nullptr)
    glyph->Draw(dc, left, middle - glyph_height / 2, disabled ? glyph_width : 0, glyph_width);

  SetBkMode(dc, TRANSPARENT);
  const int text_left = left + glyph_width + spacing;
  const int text_top = middle - text.cy / 2;
  if (disabled) {
    SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
    TextOutW(dc, text_left + 1, text_top + 1, caption.c_str(), length);
    SetTextColor(dc, GetSysColor(COLOR_BTNSHADOW));
  } else {
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  }
  TextOutW(dc, text_left, text_top, caption.c_str(), length);

  if (focused) {
    RECT frame = rect;
    InflateRect(&frame, -3, -3);
    DrawFocusRect(dc, &frame);
  }
}

}  // namespace qelt
