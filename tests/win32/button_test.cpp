// btOpen as a classic bitmap button draws it: the glyph left of the caption, its
// bottom-left colour (olive) transparent, and the grey image while disabled. The button
// is drawn into a bitmap of the test's own and the pixels are counted.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "form/win32/mod_qelt_u1.h"
#include "support/installation.h"
#include "win32_support.h"

namespace qelt {
namespace {

using namespace test;

struct Drawn {
  int olive = 0;
  int yellow = 0;  // the hand
  int red = 0;     // the mark
  int grey = 0;    // the disabled outline
  int leftmost_yellow = 1 << 30;
  int rightmost_yellow = -1;
  int leftmost_text = 1 << 30;  // the first column of caption colour right of the glyph
};

// Grey is counted in columns [grey_from, grey_to) only, where the glyph lies.
Drawn Draw(HWND button, int grey_from = 0, int grey_to = 1 << 30) {
  RECT rect;
  GetClientRect(button, &rect);
  const int width = rect.right;
  const int height = rect.bottom;
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ previous = SelectObject(dc, bitmap);
  SendMessageW(button, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
  GdiFlush();

  Drawn drawn;
  const auto* pixels = static_cast<const std::uint32_t*>(bits);
  const COLORREF text = GetSysColor(COLOR_BTNTEXT);
  const std::uint32_t text_pixel = (GetRValue(text) << 16) | (GetGValue(text) << 8) | GetBValue(text);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t p = pixels[y * width + x] & 0xFFFFFF;
      if (p == 0x808000) ++drawn.olive;
      if (p == 0xFFFF00) {
        ++drawn.yellow;
        drawn.leftmost_yellow = std::min(drawn.leftmost_yellow, x);
        drawn.rightmost_yellow = std::max(drawn.rightmost_yellow, x);
      }
      if (p == 0xFF0000) ++drawn.red;
      if (p == 0x808080 && x >= grey_from && x < grey_to && y > 2 && y < height - 3) ++drawn.grey;
    }
  }
  for (int x = drawn.rightmost_yellow + 3; x < width && drawn.leftmost_text == 1 << 30; ++x) {
    for (int y = 4; y < height - 4; ++y) {
      if ((pixels[y * width + x] & 0xFFFFFF) == text_pixel) {
        drawn.leftmost_text = x;
        break;
      }
    }
  }
  SelectObject(dc, previous);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return drawn;
}

TEST(BitButtonTest, GlyphBesideTheCaptionTransparentAndGreyWhenDisabled) {
  TemporaryDirectory directory;
  Installation(directory.path()).WriteIni({"Nord"});
  RecordingMessages messages;
  RecordingErrors errors;
  TForm1 form(messages, errors, (directory.path() / "mod_qelt.exe").string());
  form.Show();
  ProcessMessages();
  HWND button = form.Control("btOpen");
  ASSERT_NE(button, nullptr);

  const Drawn normal = Draw(button);
  EXPECT_EQ(normal.olive, 0) << "the background colour of the picture shows";
  EXPECT_GT(normal.yellow, 40);
  EXPECT_GT(normal.red, 3);
  // The glyph is 16 pixels wide and sits left of the caption, the two centred together.
  EXPECT_LE(normal.rightmost_yellow - normal.leftmost_yellow, 15);
  EXPECT_LT(normal.rightmost_yellow, normal.leftmost_text);
  EXPECT_GT(normal.leftmost_yellow, 14);

  EnableWindow(button, FALSE);
  const Drawn disabled = Draw(button, normal.leftmost_yellow - 1, normal.leftmost_yellow + 15);
  EXPECT_EQ(disabled.olive, 0);
  EXPECT_EQ(disabled.yellow, 0);
  EXPECT_EQ(disabled.red, 0);
  EXPECT_GT(disabled.grey, 20) << "the grey image of the picture";
}

}  // namespace
}  // namespace qelt
