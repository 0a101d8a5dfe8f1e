// The page controls as the classic tab control draws them: the caption on a tab above
// or below the pane, the pane's edge open where the tab joins it, and a focus frame on
// the tab while the control has the focus; and the tab control's messages they answer.
// Each control is drawn into a bitmap of the test's own and its pixels are read. The
// pixel rows are those at 96 dpi, where the tests run.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "form/win32/classic_controls.h"
#include "form/win32/mod_qelt_u1.h"
#include "win32_support.h"

namespace qelt {
namespace {

using namespace test;

std::uint32_t Pixel(COLORREF colour) {
  return (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
}

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)] & 0xFFFFFF; }
};

Picture Draw(HWND control) {
  RECT rect;
  GetClientRect(control, &rect);
  Picture picture;
  picture.width = rect.right;
  picture.height = rect.bottom;
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), picture.width, -picture.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ previous = SelectObject(dc, bitmap);
  FillRect(dc, &rect, GetSysColorBrush(COLOR_BTNFACE));
  SendMessageW(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
  GdiFlush();
  const auto* p = static_cast<const std::uint32_t*>(bits);
  picture.pixels.assign(p, p + static_cast<std::ptrdiff_t>(picture.width) * picture.height);
  SelectObject(dc, previous);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return picture;
}

using PageControlTest = ShownFormTest;

TEST_F(PageControlTest, CaptionOnTheTabWhichJoinsThePaneAndShowsTheFocus) {
  struct Case {
    const char* name;
    bool tab_below;
    int tab_top, tab_bottom;  // the rows the tab stands in, at 96 dpi
    int pane_edge;            // the row of the pane's outer edge on the tab's side
  };
  // The tab is 17 pixels high, 2 in from the control's edge; the pane's edge meets it.
  const Case cases[] = {
      {"PageControl2", false, 0, 19, 19},
      {"PageControl1", true, 152, 171, 151},
  };
  const std::uint32_t text = Pixel(GetSysColor(COLOR_BTNTEXT));
  const std::uint32_t face = Pixel(GetSysColor(COLOR_BTNFACE));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND control = form_->Control(c.name);
    ASSERT_NE(control, nullptr);
    SetFocus(form_->Control("lb_subanlage"));
    ProcessMessages();
    const Picture plain = Draw(control);

    // The caption lies on the tab, near the control's left edge.
    RECT caption{plain.width, plain.height, -1, -1};
    for (int y = 0; y < plain.height; ++y) {
      for (int x = 0; x < plain.width; ++x) {
        if (plain.at(x, y) != text) continue;
        caption = {std::min(caption.left, LONG{x}), std::min(caption.top, LONG{y}),
                   std::max(caption.right, LONG{x + 1}), std::max(caption.bottom, LONG{y + 1})};
      }
    }
    ASSERT_GT(caption.right, caption.left) << "no caption drawn";
    EXPECT_GE(caption.top, c.tab_top);
    EXPECT_LE(caption.bottom, c.tab_bottom);
    EXPECT_GE(caption.left, 6);
    EXPECT_LT(caption.right, plain.width / 2);

    // The pane's edge runs beside the tab and is open under it.
    const int under_tab = (caption.left + caption.right) / 2;
    EXPECT_EQ(plain.at(under_tab, c.pane_edge), face);
    EXPECT_NE(plain.at(plain.width - 10, c.pane_edge), face);
    // The tab ends in its edge a little right of the caption; the rest of the strip it
    // stands in stays empty.
    const int middle = (c.tab_top + c.tab_bottom) / 2;
    int tab_right = caption.right;
    while (tab_right < plain.width && plain.at(tab_right, middle) == face) ++tab_right;
    EXPECT_LE(tab_right, caption.right + 12);
    EXPECT_EQ(plain.at(plain.width - 10, middle), face);

    // With the focus, a frame appears around the caption, inside the tab.
    SetFocus(control);
    ProcessMessages();
    ASSERT_EQ(GetFocus(), control);
    const Picture focused = Draw(control);
    int changed = 0;
    for (int y = 0; y < plain.height; ++y) {
      for (int x = 0; x < plain.width; ++x) {
        if (focused.at(x, y) == plain.at(x, y)) continue;
        ++changed;
        EXPECT_TRUE(y >= c.tab_top && y < c.tab_bottom && x < tab_right) << x << "," << y;
      }
    }
    // A dotted frame around the caption changes more pixels than the caption is wide.
    EXPECT_GT(changed, caption.right - caption.left) << "no focus frame";
  }
}

TEST_F(PageControlTest, AClickOnTheTabTakesTheFocus) {
  struct Case {
    const char* where;
    POINT at;
    bool takes_focus;
  };
  const Case cases[] = {
      {"on the tab", {10, 10}, true},
      {"beside the tab, in the empty strip", {100, 10}, false},
      {"on the pane", {100, 100}, false},
  };
  HWND control = form_->Control("PageControl2");
  HWND elsewhere = form_->Control("lb_subanlage");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    SetFocus(elsewhere);
    SendMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.at.x, c.at.y));
    EXPECT_EQ(GetFocus(), c.takes_focus ? control : elsewhere);
  }
}

// Gaining and losing the focus repaints the tab, where the focus frame comes and goes.
TEST_F(PageControlTest, FocusChangesRepaintTheTab) {
  HWND control = form_->Control("PageControl2");
  HWND elsewhere = form_->Control("lb_subanlage");
  for (const bool gaining : {true, false}) {
    SCOPED_TRACE(gaining ? "gaining" : "losing");
    SetFocus(gaining ? elsewhere : control);
    ProcessMessages();
    ValidateRect(control, nullptr);
    SetFocus(gaining ? control : elsewhere);
    RECT update{};
    ASSERT_TRUE(GetUpdateRect(control, &update, FALSE)) << "nothing to repaint";
    // The tab stands in (0, 0)-(58, 19) at the most; the frame lies inside it.
    EXPECT_LE(update.left, 3);
    EXPECT_LE(update.top, 3);
    EXPECT_GE(update.bottom, 16);
    EXPECT_GE(update.right, 40);
    EXPECT_LE(update.bottom, 21) << "only the tab, not the page";
  }
}

TEST_F(PageControlTest, AnswersTheTabControlsQuestions) {
  HWND control = form_->Control("PageControl2");  // 212 x 171, the tab above

  // The page area of a rectangle of the control's size, wherever it lies, and back.
  RECT rect{10, 20, 222, 191};
  SendMessageW(control, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&rect));
  EXPECT_EQ(rect, (RECT{14, 41, 218, 187}));
  SendMessageW(control, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&rect));
  EXPECT_EQ(rect, (RECT{10, 20, 222, 191}));

  struct Case {
    WPARAM index;
    int buffer;  // characters, the terminating zero included
    BOOL answered;
    const wchar_t* text;
  };
  const Case cases[] = {
      {0, 64, TRUE, L"Aktionen"},
      {0, 4, TRUE, L"Akt"},  // cut to the buffer, always terminated
      {1, 64, FALSE, L""},   // there is one page only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.index) + " into " + std::to_string(c.buffer));
    wchar_t text[64] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = c.buffer;
    EXPECT_EQ(SendMessageW(control, TCM_GETITEMW, c.index, reinterpret_cast<LPARAM>(&item)), c.answered);
    EXPECT_EQ(std::wstring(text), c.text);
  }
}

}  // namespace
}  // namespace qelt
