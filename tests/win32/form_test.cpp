// The Win32 window against its form description, read back from the live window:
// window and client rectangles, control classes and styles, captions, font, tab order,
// item height, resizing, the keys the form handles, and how it closes.

#include <windows.h>

#include <commctrl.h>  // the tab control's messages, which the page controls answer
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "form/win32/mod_qelt_u1.h"
#include "os/win32_text.h"
#include "support/installation.h"
#include "win32_support.h"
#include "window/expected_form.h"

namespace qelt {
namespace {

using namespace test;

// The class each kind of component's window has here.
std::string WindowClassOf(ExpectedKind kind) {
  switch (kind) {
    case kForm:
      return "TForm1";
    case kPanel:
      return "TPanel";
    case kPageControl:
      return "TPageControl";
    case kPage:
      return "TTabSheet";
    case kLabel:
      return "Static";
    case kListBox:
      return "ListBox";
    case kBitButton:
      return "Button";
  }
  return "";
}

// The page area of a page control of that size, the classic tab control's: 4 pixels in
// from every edge but the tab's, where the tab takes 21.
RECT PageArea(bool tabs_at_bottom, int width, int height) {
  return tabs_at_bottom ? RECT{4, 4, width - 4, height - 21} : RECT{4, 21, width - 4, height - 4};
}

// Where a component stands in its parent, from the form description (a page: its page
// control's page area).
RECT ExpectedRect(const ExpectedComponent& c) {
  if (c.kind == kPage) {
    const ExpectedComponent& pages = ExpectedComponentNamed(c.parent);
    return PageArea((pages.settings & kTabsAtBottom) != 0, pages.width, pages.height);
  }
  return {c.left, c.top, c.left + c.width, c.top + c.height};
}

RECT ClientRect(HWND window) {
  RECT rect;
  GetClientRect(window, &rect);
  return rect;
}

LONG_PTR Style(HWND window) { return GetWindowLongPtrW(window, GWL_STYLE); }

class FormTest : public ::testing::Test {
 protected:
  FormTest() {
    installation_.WriteIni({"Kläranlage Nord", "Kläranlage Süd"});
    form_.emplace(messages_, errors_, (directory_.path() / "mod_qelt.exe").string());
    form_->Show();
    ProcessMessages();
  }

  HWND Window(const std::string& name) const { return form_->Control(name); }

  // A key press as the message loop hands it over: to the form first, else dispatched.
  void Press(WPARAM key) {
    const MSG message{GetFocus(), WM_KEYDOWN, key, 1, 0, {}};
    if (!form_->PreTranslateMessage(message)) DispatchMessageW(&message);
    ProcessMessages();
  }

  std::string FocusedComponent() const {
    for (HWND at = GetFocus(); at != nullptr; at = GetParent(at)) {
      for (const ExpectedComponent& c : kExpectedForm) {
        if (Window(c.name) == at) return c.name;
      }
    }
    return "(none)";
  }

  TemporaryDirectory directory_;
  Installation installation_{directory_.path()};
  RecordingMessages messages_;
  RecordingErrors errors_;
  std::optional<TForm1> form_;
};

TEST_F(FormTest, ComponentsMatchTheFormDescription) {
  const ExpectedComponent& expected_form = ExpectedComponentNamed("Form1");
  HWND form = Window("Form1");
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(ClassOf(form), WindowClassOf(kForm));
  EXPECT_EQ(TextOf(form), expected_form.caption);
  EXPECT_EQ(ClientRect(form), (RECT{0, 0, expected_form.width, expected_form.height}));
  EXPECT_TRUE(IsWindowVisible(form));
  EXPECT_EQ(GetClassLongPtrW(form, GCLP_HBRBACKGROUND), COLOR_BTNFACE + 1);
  EXPECT_TRUE(Style(form) & WS_THICKFRAME) << "the window can be resized";
  EXPECT_EQ(SendMessageW(form, WM_GETFONT, 0, 0), SendMessageW(Window("btOpen"), WM_GETFONT, 0, 0));

  // Centred on the screen, frame included.
  RECT window;
  GetWindowRect(form, &window);
  EXPECT_LE(std::abs((window.left + window.right) / 2 - GetSystemMetrics(SM_CXSCREEN) / 2), 1);
  EXPECT_LE(std::abs((window.top + window.bottom) / 2 - GetSystemMetrics(SM_CYSCREEN) / 2), 1);

  for (const ExpectedComponent& c : kExpectedForm) {
    if (c.kind == kForm) continue;
    SCOPED_TRACE(c.name);
    HWND control = Window(c.name);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(ClassOf(control), WindowClassOf(c.kind));
    EXPECT_EQ(GetParent(control), Window(c.parent));
    EXPECT_TRUE(IsWindowVisible(control));
    EXPECT_EQ((Style(control) & WS_TABSTOP) != 0, c.tab_order >= 0);
    // A page fills its page control but for the tab and the pane's edges, as a classic
    // tab control's page does.
    EXPECT_EQ(RectInParent(control), ExpectedRect(c));
    EXPECT_EQ(TextOf(control), c.caption == nullptr ? "" : c.caption);
    if (c.kind == kPage) {
      // The page control reads as a tab control: one page, active, its caption on the tab.
      HWND pages = GetParent(control);
      EXPECT_EQ(SendMessageW(pages, TCM_GETITEMCOUNT, 0, 0), 1);
      EXPECT_EQ(SendMessageW(pages, TCM_GETCURSEL, 0, 0), 0);
      wchar_t text[64] = {};
      TCITEMW tab{};
      tab.mask = TCIF_TEXT;
      tab.pszText = text;
      tab.cchTextMax = 64;
      ASSERT_TRUE(SendMessageW(pages, TCM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tab)));
      EXPECT_EQ(Utf8FromWide(text), c.caption);
      RECT area = ClientRect(pages);
      SendMessageW(pages, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
      EXPECT_EQ(area, ExpectedRect(c));
    }
    if (c.kind == kLabel) {
      EXPECT_EQ(Style(control) & SS_TYPEMASK, (c.settings & kRightJustified) != 0 ? SS_RIGHT : SS_LEFT);
    }
    if (c.kind == kPageControl) {
      EXPECT_EQ((Style(control) & TCS_BOTTOM) != 0, (c.settings & kTabsAtBottom) != 0);
    }

    // Arial 8 points: 11 pixels high.
    auto* font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);
    LOGFONTW face{};
    ASSERT_EQ(GetObjectW(font, sizeof face, &face), static_cast<int>(sizeof face));
    EXPECT_EQ(face.lfHeight, -11);
    EXPECT_EQ(Utf8FromWide(face.lfFaceName), "Arial");
  }

  // Each child's control ID is its own in the whole form: the containers pass their
  // children's notifications on to the form, which tells them apart by it.
  std::vector<int> ids;
  for (const ExpectedComponent& c : kExpectedForm) {
    if (c.kind != kForm) ids.push_back(GetDlgCtrlID(Window(c.name)));
  }
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "two children share a control ID";
  EXPECT_NE(ids.front(), 0);

  // A selection in the plant list is told to the form.
  EXPECT_TRUE(Style(Window("lb_subanlage")) & LBS_NOTIFY);
  EXPECT_EQ(Style(Window("btOpen")) & BS_TYPEMASK, BS_OWNERDRAW);
  // The panel's bevel is drawn inside it: no border of the system's.
  EXPECT_FALSE(Style(Window("Panel1")) & WS_BORDER);
  EXPECT_EQ(GetWindowLongPtrW(Window("Panel1"), GWL_EXSTYLE) & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE), 0);
}

TEST_F(FormTest, ListBoxesHaveRowsOfFourteenPixelsAndKeepTheirHeight) {
  for (const char* name : {"lb_subanlage", "lb_parms", "lb_unused"}) {
    SCOPED_TRACE(name);
    HWND list = Window(name);
    EXPECT_TRUE(Style(list) & LBS_NOINTEGRALHEIGHT);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (const wchar_t* item : {L"Gesamtzulauf m³", L"Ägypten", L"3"}) {
      SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    }
    EXPECT_EQ(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0), kExpectedItemHeight);
    RECT first;
    RECT third;
    SendMessageW(list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
    SendMessageW(list, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&third));
    EXPECT_EQ(third.top - first.top, 2 * kExpectedItemHeight);
  }
  EXPECT_EQ(Items(Window("lb_subanlage")), (std::vector<std::string>{"Gesamtzulauf m³", "Ägypten", "3"}));
}

TEST_F(FormTest, TabRunsThroughTheTabOrderAndRound) {
  const std::vector<std::string> cycle = ExpectedFocusCycle();
  // Visits the stops by that many presses of Tab, from the one with the focus.
  auto tab_round = [&] {
    std::vector<std::string> visited{FocusedComponent()};
    for (std::size_t i = 0; i < cycle.size(); ++i) {
      Press(VK_TAB);
      visited.push_back(FocusedComponent());
    }
    return visited;
  };

  SetActiveWindow(Window("Form1"));
  SetFocus(Window("Form1"));
  ProcessMessages();
  std::vector<std::string> expected = cycle;  // the first stop has the focus
  expected.push_back(cycle.front());          // and round again
  EXPECT_EQ(tab_round(), expected);

  // Shift+Tab goes back the same way, round to the first stop again.
  BYTE keys[256];
  GetKeyboardState(keys);
  keys[VK_SHIFT] = 0x80;
  SetKeyboardState(keys);
  const std::vector<std::string> visited_back = tab_round();
  keys[VK_SHIFT] = 0;
  SetKeyboardState(keys);
  expected.assign(cycle.rbegin(), cycle.rend());
  expected.insert(expected.begin(), cycle.front());
  EXPECT_EQ(visited_back, expected);
}

TEST_F(FormTest, ReturnPressesTheFocusedButtonOnly) {
  // With a plant whose file is missing, a press of the button shows one message.
  installation_.WriteIni({"Kläranlage Nord"});
  form_.emplace(messages_, errors_, (directory_.path() / "mod_qelt.exe").string());
  form_->Show();
  SetActiveWindow(Window("Form1"));
  ProcessMessages();

  SetFocus(Window("lb_subanlage"));
  Press(VK_RETURN);
  EXPECT_TRUE(messages_.texts.empty());

  SetFocus(Window("btOpen"));
  ASSERT_EQ(GetFocus(), Window("btOpen"));
  Press(VK_RETURN);
  ASSERT_TRUE(ProcessMessagesUntil([&] { return !form_->BatchRunning(); }));
  ASSERT_EQ(messages_.texts.size(), 1u);
  EXPECT_EQ(messages_.texts[0], "Datei " + installation_.PlantPath(1).string() + "  nicht vorhanden !");
}

TEST_F(FormTest, ResizingKeepsTheLeftWidthAndGivesTheRestToTheRight) {
  const ExpectedComponent& client = ExpectedComponentNamed("Form1");
  const ExpectedComponent& left = ExpectedComponentNamed("PageControl2");
  HWND form = Window("Form1");
  RECT window;
  GetWindowRect(form, &window);
  const int frame_width = (window.right - window.left) - client.width;
  const int frame_height = (window.bottom - window.top) - client.height;
  for (const SIZE size : {SIZE{700, 300}, SIZE{500, 200}, SIZE{client.width, client.height}}) {
    SCOPED_TRACE(std::to_string(size.cx) + "x" + std::to_string(size.cy));
    SetWindowPos(form, nullptr, 0, 0, size.cx + frame_width, size.cy + frame_height,
                 SWP_NOMOVE | SWP_NOZORDER);
    ProcessMessages();
    const int w = size.cx;
    const int h = size.cy;
    // The panel fills the form; inside its bevel of one pixel the left page control keeps
    // its width and the right one takes the rest.
    ASSERT_EQ(ClientRect(form), (RECT{0, 0, w, h}));
    EXPECT_EQ(RectInParent(Window("Panel1")), (RECT{0, 0, w, h}));
    const int right_edge = left.left + left.width;
    EXPECT_EQ(RectInParent(Window("PageControl2")), (RECT{1, 1, right_edge, h - 1}));
    EXPECT_EQ(RectInParent(Window("PageControl1")), (RECT{right_edge, 1, w - 1, h - 1}));
    for (const char* name : {"lb_parms", "btOpen"}) {
      EXPECT_EQ(RectInParent(Window(name)), ExpectedRect(ExpectedComponentNamed(name))) << name;
    }
    // Each page still fills its page control's page area.
    EXPECT_EQ(RectInParent(Window("TabSheet11")), PageArea(false, left.width, h - 2));
    EXPECT_EQ(RectInParent(Window("TabSheet5")), PageArea(true, w - 1 - right_edge, h - 2));
  }
}

// Alt+F4 and the close box end the program: the window goes and the message loop is
// told to end. Nothing is written beside the program.
TEST_F(FormTest, AltF4AndTheCloseBoxEndTheProgramAndSaveNothing) {
  struct Way {
    const char* name;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    const char* to;  // the component the message goes to
  };
  const Way ways[] = {
      {"Alt+F4", WM_SYSKEYDOWN, VK_F4, LPARAM{1} << 29, "lb_subanlage"},
      {"close box", WM_SYSCOMMAND, SC_CLOSE, 0, "Form1"},
  };
  auto files = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory_.path())) {
      names.push_back(entry.path().string() + " " +
                      (entry.is_regular_file() ? std::to_string(entry.file_size()) : std::string("dir")));
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    form_.emplace(messages_, errors_, (directory_.path() / "mod_qelt.exe").string());
    form_->Show();
    ProcessMessages();
    const std::vector<std::string> before = files();
    HWND target = Window(way.to);
    SetFocus(target);
    const MSG message{target, way.message, way.wparam, way.lparam, 0, {}};
    if (!form_->PreTranslateMessage(message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    ProcessMessages();
    EXPECT_EQ(form_->hwnd(), nullptr) << "the window is still there";
    MSG quit;
    EXPECT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the message loop goes on";
    EXPECT_EQ(files(), before);
  }
}

}  // namespace
}  // namespace qelt
