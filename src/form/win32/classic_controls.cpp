#include "form/win32/classic_controls.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "form/win32/window_objects.h"

namespace qelt {

namespace {

// The classic tab control's measures at 96 dpi: the tab stands 2 pixels in from the
// control's edge and holds its caption with 6 pixels either side; the selected tab is
// 2 pixels wider each way and 2 higher. The pane has the raised edge of DrawEdge, 2
// pixels at every DPI; the page lies against it on the tab's side and 2 pixels inside
// it on the other three.
constexpr int kTabInset = 2;
constexpr int kTabPadding = 6;
constexpr int kTabTextMargin = 5;  // the tab's height above its caption's
constexpr int kSelectedRaise = 2;
constexpr int kPageGap = 2;
constexpr int kEdge = 2;        // DrawEdge's raised edge, never scaled
constexpr int kFocusInset = 3;  // the focus frame inside the tab's edges

struct Geometry {
  RECT tab;   // the selected tab, raised
  RECT pane;  // the pane the page lies in, edges included
  RECT page;
};

HWND PageOf(HWND page_control) { return GetWindow(page_control, GW_CHILD); }

std::wstring CaptionOf(HWND page_control) {
  HWND page = PageOf(page_control);
  if (page == nullptr) return {};
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(page)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(page, text.data(), static_cast<int>(text.size()))));
  return text;
}

HFONT FontOf(HWND page_control) {
  return reinterpret_cast<HFONT>(GetWindowLongPtrW(page_control, GWLP_USERDATA));
}

// Where the tab, the pane and the page lie in a control of `size`, for the caption in
// the control's font, measured on `dc`.
Geometry Measure(HWND page_control, SIZE size, HDC dc) {
  const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  TEXTMETRICW metrics{};
  SIZE text{};
  {
    const SelectedObject font(
        dc, FontOf(page_control) != nullptr ? FontOf(page_control) : GetStockObject(DEFAULT_GUI_FONT));
    GetTextMetricsW(dc, &metrics);
    const std::wstring caption = CaptionOf(page_control);
    GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &text);
  }

  const int inset = Scaled(kTabInset, dpi);
  const int raise = Scaled(kSelectedRaise, dpi);
  const int tab_height = metrics.tmHeight + Scaled(kTabTextMargin, dpi);
  const int tab_width = text.cx + 2 * Scaled(kTabPadding, dpi);
  const int gap = Scaled(kPageGap, dpi);
  const bool bottom = (GetWindowLongPtrW(page_control, GWL_STYLE) & TCS_BOTTOM) != 0;

  Geometry g{};
  const int strip = inset + tab_height;  // from the control's edge to the pane's
  const LONG tab_left = inset - raise;
  const LONG tab_right = inset + tab_width + raise;
  if (bottom) {
    g.pane = {0, 0, size.cx, size.cy - strip};
    g.tab = {tab_left, g.pane.bottom, tab_right, size.cy - inset + raise};
  } else {
    g.pane = {0, strip, size.cx, size.cy};
    g.tab = {tab_left, inset - raise, tab_right, strip};
  }
  g.page = g.pane;
  InflateRect(&g.page, -(kEdge + gap), -(kEdge + gap));
  if (bottom) {
    g.page.bottom += gap;
  } else {
    g.page.top -= gap;
  }
  return g;
}

// How far the page lies inside the control on each side; the same at every size.
RECT PageMargins(HWND page_control) {
  constexpr SIZE kAnySize{1000, 1000};
  const Geometry g = Measure(page_control, kAnySize, WindowDc(page_control).get());
  return {g.page.left, g.page.top, kAnySize.cx - g.page.right, kAnySize.cy - g.page.bottom};
}

// Measured on the DC the control paints on where there is one: under Wine every DC
// taken from a window costs round trips to the server.
Geometry MeasureClient(HWND page_control, HDC dc = nullptr) {
  RECT client;
  GetClientRect(page_control, &client);
  const SIZE size{client.right, client.bottom};
  return dc != nullptr ? Measure(page_control, size, dc)
                       : Measure(page_control, size, WindowDc(page_control).get());
}

// The pane with its raised edge, open where the selected tab joins it: the pane's edge
// is not drawn there, between the tab's own side edges.
void DrawPane(HDC dc, const Geometry& g, bool bottom) {
  RECT pane = g.pane;
  DrawEdge(dc, &pane, EDGE_RAISED, BF_RECT | BF_SOFT);
  RECT join = g.tab;
  if (bottom) {
    join.top -= kEdge;
  } else {
    join.bottom += kEdge;
  }
  InflateRect(&join, -kEdge, 0);
  FillRect(dc, &join, GetSysColorBrush(COLOR_BTNFACE));
}

// The selected tab's edges; its sides reach over the pane's outer edge line, so that they
// meet it.
void DrawTab(HDC dc, const Geometry& g, bool bottom) {
  RECT tab = g.tab;
  if (bottom) {
    tab.top -= 1;
  } else {
    tab.bottom += 1;
  }
  DrawEdge(dc, &tab, EDGE_RAISED, (bottom ? BF_BOTTOM : BF_TOP) | BF_LEFT | BF_RIGHT | BF_SOFT);
}

// The page's text on the tab, and the focus frame inside it while the control has the focus.
void DrawCaption(HWND hwnd, HDC dc, const Geometry& g) {
  const std::wstring caption = CaptionOf(hwnd);
  RECT text = g.tab;
  SelectObject(dc, FontOf(hwnd) != nullptr ? FontOf(hwnd) : GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &text,
            DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
  if (GetFocus() == hwnd) {
    RECT focus = g.tab;
    InflateRect(&focus, -kFocusInset, -kFocusInset);
    DrawFocusRect(dc, &focus);
  }
}

void Paint(HWND hwnd, HDC dc) {
  const Geometry g = MeasureClient(hwnd, dc);
  const bool bottom = (GetWindowLongPtrW(hwnd, GWL_STYLE) & TCS_BOTTOM) != 0;
  const int saved = SaveDC(dc);
  DrawPane(dc, g, bottom);
  DrawTab(dc, g, bottom);
  DrawCaption(hwnd, dc, g);
  RestoreDC(dc, saved);
}

LRESULT OnPaint(HWND hwnd) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(hwnd, &paint);
  Paint(hwnd, dc);
  EndPaint(hwnd, &paint);
  return 0;
}

// Drawn into a DC the caller gives, its background first where asked.
LRESULT OnPrintClient(HWND hwnd, HDC dc, LPARAM flags) {
  if ((flags & PRF_ERASEBKGND) != 0) {
    RECT client;
    GetClientRect(hwnd, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  }
  Paint(hwnd, dc);
  return 0;
}

// The font sets the tab's height, so the page area: the owner lays the page out again
// after a change (the form sets the font once, before its first layout).
LRESULT OnSetFont(HWND hwnd, WPARAM font, LPARAM redraw) {
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, static_cast<LONG_PTR>(font));
  if (LOWORD(redraw) != 0) InvalidateRect(hwnd, nullptr, TRUE);
  return 0;
}

// The focus frame comes and goes with the focus.
LRESULT RedrawTab(HWND hwnd) {
  const Geometry g = MeasureClient(hwnd);
  InvalidateRect(hwnd, &g.tab, TRUE);
  return 0;
}

// A click on the tab gives the control the focus.
LRESULT OnButtonDown(HWND hwnd, LPARAM position) {
  const Geometry g = MeasureClient(hwnd);
  const POINT at{static_cast<short>(LOWORD(position)), static_cast<short>(HIWORD(position))};
  if (PtInRect(&g.tab, at)) SetFocus(hwnd);
  return 0;
}

LRESULT GetItem(HWND hwnd, WPARAM index, TCITEMW* item) {
  if (index != 0 || item == nullptr || PageOf(hwnd) == nullptr) return FALSE;
  if ((item->mask & TCIF_TEXT) != 0 && item->pszText != nullptr && item->cchTextMax > 0) {
    const std::wstring caption = CaptionOf(hwnd);
    const std::size_t n = std::min(caption.size(), static_cast<std::size_t>(item->cchTextMax - 1));
    caption.copy(item->pszText, n);
    item->pszText[n] = L'\0';
  }
  return TRUE;
}

// To the page's rectangle from the control's, or with `larger` back.
LRESULT AdjustRect(HWND hwnd, bool larger, RECT* rect) {
  if (rect == nullptr) return 0;
  const RECT m = PageMargins(hwnd);
  const int sign = larger ? -1 : 1;
  rect->left += sign * m.left;
  rect->top += sign * m.top;
  rect->right -= sign * m.right;
  rect->bottom -= sign * m.bottom;
  return 0;
}

LRESULT CALLBACK PageControlProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT:
      return OnPaint(hwnd);
    case WM_PRINTCLIENT:
      return OnPrintClient(hwnd, reinterpret_cast<HDC>(wparam), lparam);
    case WM_SETFONT:
      return OnSetFont(hwnd, wparam, lparam);
    case WM_GETFONT:
      return GetWindowLongPtrW(hwnd, GWLP_USERDATA);
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      return RedrawTab(hwnd);
    case WM_LBUTTONDOWN:
      return OnButtonDown(hwnd, lparam);
    case WM_COMMAND:
    case WM_DRAWITEM:
      return SendMessageW(GetAncestor(hwnd, GA_ROOT), message, wparam, lparam);
    case TCM_GETITEMCOUNT:
      return PageOf(hwnd) != nullptr ? 1 : 0;
    case TCM_GETCURSEL:
      return PageOf(hwnd) != nullptr ? 0 : -1;
    case TCM_GETITEMW:
      return GetItem(hwnd, wparam, reinterpret_cast<TCITEMW*>(lparam));
    case TCM_ADJUSTRECT:
      return AdjustRect(hwnd, wparam != FALSE, reinterpret_cast<RECT*>(lparam));
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

LRESULT CALLBACK ContainerProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
    case WM_DRAWITEM:
      return SendMessageW(GetAncestor(hwnd, GA_ROOT), message, wparam, lparam);
    case WM_SETFONT:
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, static_cast<LONG_PTR>(wparam));
      return 0;
    case WM_GETFONT:
      return GetWindowLongPtrW(hwnd, GWLP_USERDATA);
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(hwnd, &paint);
      wchar_t name[16] = {};
      GetClassNameW(hwnd, name, 16);
      if (std::wstring_view(name) == PanelClass) {
        RECT rect;
        GetClientRect(hwnd, &rect);
        DrawEdge(dc, &rect, BDR_SUNKENOUTER, BF_RECT);
      }
      EndPaint(hwnd, &paint);
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

}  // namespace

void RegisterPageControlClass(HINSTANCE instance) {
  RegisterWindowClass(instance, PageControlClass, PageControlProc);
}

void RegisterContainerClasses(HINSTANCE instance) {
  RegisterWindowClass(instance, PanelClass, ContainerProc);
  RegisterWindowClass(instance, TabSheetClass, ContainerProc);
}

}  // namespace qelt
