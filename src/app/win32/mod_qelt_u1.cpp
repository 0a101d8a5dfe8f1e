#include "app/win32/mod_qelt_u1.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/win32/classic_controls.h"
#include "os/win32_text.h"

namespace qelt {

namespace {

enum class Kind { kPanel, kPageControl, kTabSheet, kLabel, kListBox, kBitButton };

enum Flags : unsigned {
  kNone = 0,
  kAlignLeft = 1,     // takes its width at the left of what its parent has left, full height
  kAlignClient = 2,   // takes what its parent has left
  kTabsBottom = 4,    // a page control with its tabs below the page
  kRightJustify = 8,  // a label's text ends at its right edge
};

// Form1's components, as its form description gives them. Positions and sizes are
// pixels at 96 dpi relative to the parent; a page fills its page control's page area.
// A parent comes before its children. Tab orders count within the parent; -1 is no stop.
struct Component {
  ComponentId id;  // also the child window's control ID
  const char* name;
  Kind kind;
  ComponentId parent;
  int left, top, width, height;
  const char* caption;  // UTF-8
  int tab_order;
  unsigned flags;
};

using enum ComponentId;

constexpr Component kComponents[TForm1::ComponentCount] = {
    {Panel1, "Panel1", Kind::kPanel, Form1, 0, 0, 466, 173, nullptr, -1, kAlignClient},
    {PageControl2, "PageControl2", Kind::kPageControl, Panel1, 1, 1, 212, 171, nullptr, 1, kAlignLeft},
    {TabSheet11, "TabSheet11", Kind::kTabSheet, PageControl2, 0, 0, 0, 0, "Aktionen", -1, kNone},
    {Label5, "Label5", Kind::kLabel, TabSheet11, 17, 14, 40, 14, "Anlagen", -1, kRightJustify},
    {lb_subanlage, "lb_subanlage", Kind::kListBox, TabSheet11, 68, 12, 121, 67, nullptr, 1, kNone},
    {Label1, "Label1", Kind::kLabel, TabSheet11, 66, 88, 54, 14, "181 .... 188", -1, kNone},
    {btOpen, "btOpen", Kind::kBitButton, TabSheet11, 14, 110, 177, 25, "Parameter eintragen", 0, kNone},
    {PageControl1, "PageControl1", Kind::kPageControl, Panel1, 213, 1, 252, 171, nullptr, 0,
     kAlignClient | kTabsBottom},
    {TabSheet5, "TabSheet5", Kind::kTabSheet, PageControl1, 0, 0, 0, 0, "QELT32-Parameter", -1, kNone},
    {lb_parms, "lb_parms", Kind::kListBox, TabSheet5, 6, 3, 169, 131, nullptr, 0, kNone},
    {lb_unused, "lb_unused", Kind::kListBox, TabSheet5, 182, 3, 55, 130, nullptr, 1, kNone},
};

// The table's place of a component: its ID counted from the first.
constexpr std::size_t IndexOf(ComponentId id) {
  return static_cast<std::size_t>(static_cast<int>(id) - static_cast<int>(Panel1));
}

// The table holds the components in the order of their IDs, each parent before its children.
constexpr bool InIdOrder() {
  for (std::size_t i = 0; i < TForm1::ComponentCount; ++i) {
    if (IndexOf(kComponents[i].id) != i) return false;
    if (kComponents[i].parent != Form1 && IndexOf(kComponents[i].parent) >= i) return false;
  }
  return true;
}
static_assert(InIdOrder());

constexpr const char* kCaption = "Sonderberechnungen in QELT32 eintragen";
constexpr int kClientWidth = 466;
constexpr int kClientHeight = 173;
constexpr int kFontHeight = -11;  // Arial 8 points
constexpr int kItemHeight = 14;
constexpr int kGlyphSpacing = 4;  // between the glyph and the caption

constexpr wchar_t kFormClass[] = L"TForm1";
constexpr wchar_t kPanelClass[] = L"TPanel";
constexpr wchar_t kTabSheetClass[] = L"TTabSheet";

// Panels and pages hold controls but handle none of their notifications: those go to
// the form, which owns every handler. A panel draws its lowered bevel itself, inside
// its own rectangle, so that its children's positions count from its outer edge.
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
      if (std::wstring_view(name) == kPanelClass) {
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

void RegisterClasses(HINSTANCE instance, WNDPROC form_proc) {
  static bool registered = false;
  if (registered) return;
  registered = true;
  RegisterWindowClass(instance, kFormClass, form_proc, LoadIconW(nullptr, IDI_APPLICATION));
  RegisterWindowClass(instance, kPanelClass, ContainerProc);
  RegisterWindowClass(instance, kTabSheetClass, ContainerProc);
  RegisterPageControlClass(instance);
}

// Moves `window` to `to` (in its parent's client coordinates) unless it is there: under
// Wine every move costs a round trip to the server, and the form lays itself out again
// on each WM_SIZE, most of which change nothing.
void MoveUnlessThere(HWND window, const RECT& to) {
  RECT now;
  GetWindowRect(window, &now);
  MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&now), 2);
  if (EqualRect(&now, &to) == FALSE)
    MoveWindow(window, to.left, to.top, to.right - to.left, to.bottom - to.top, TRUE);
}

// Where a window of that size stands in the middle of the screen.
POINT CentredOnScreen(int width, int height) {
  return {(GetSystemMetrics(SM_CXSCREEN) - width) / 2, (GetSystemMetrics(SM_CYSCREEN) - height) / 2};
}

}  // namespace

TForm1::TForm1(MessageDialog& messages, ApplicationErrorHandler& errors, const std::string& executable_path)
    : handlers_(messages, errors, plant_list_, parameter_list_, unused_list_) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  RegisterClasses(instance, &TForm1::WindowProc);

  dpi_ = GetDeviceCaps(WindowDc().get(), LOGPIXELSY);

  // The window in the screen's centre, its frame as computed around the client area.
  constexpr DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  RECT frame{0, 0, Scale(kClientWidth), Scale(kClientHeight)};
  AdjustWindowRectEx(&frame, style, FALSE, 0);
  const POINT centre = CentredOnScreen(frame.right - frame.left, frame.bottom - frame.top);
  CreateWindowExW(0, kFormClass, WideFromUtf8(kCaption).c_str(), style, centre.x, centre.y,
                  frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance, this);
  if (hwnd_ == nullptr) return;

  // The frame the system really draws may differ from the one computed: measure it, and
  // where the client area has not got its size, resize and centre the window again.
  RECT window;
  RECT client;
  GetWindowRect(hwnd_, &window);
  GetClientRect(hwnd_, &client);
  if (client.right != Scale(kClientWidth) || client.bottom != Scale(kClientHeight)) {
    const int width = (window.right - window.left) + Scale(kClientWidth) - client.right;
    const int height = (window.bottom - window.top) + Scale(kClientHeight) - client.bottom;
    const POINT at = CentredOnScreen(width, height);
    SetWindowPos(hwnd_, nullptr, at.x, at.y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  }

  CreateComponents();
  Layout();
  FormCreate(executable_path);
}

TForm1::~TForm1() {
  destroyed_by_owner_ = true;
  // The controls go before the font they were given.
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
}

int TForm1::Scale(int pixels) const { return MulDiv(pixels, dpi_, 96); }

HWND TForm1::Control(ComponentId id) const {
  if (id == Form1) return hwnd_;
  const std::size_t index = IndexOf(id);
  return index < ComponentCount ? controls_[index] : nullptr;
}

HWND TForm1::Control(std::string_view name) const {
  if (name == "Form1") return hwnd_;
  for (const Component& c : kComponents) {
    if (name == c.name) return Control(c.id);
  }
  return nullptr;
}

void TForm1::CreateComponents() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  font_.reset(CreateFontW(Scale(kFontHeight), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                          OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS,
                          L"Arial"));

  const MemoryDc measure;
  const SelectedObject measure_font(measure.get(), font_.get());
  for (std::size_t i = 0; i < ComponentCount; ++i) {
    const Component& c = kComponents[i];
    HWND parent = Control(c.parent);
    const std::wstring caption = c.caption == nullptr ? std::wstring() : WideFromUtf8(c.caption);
    DWORD style = WS_CHILD | WS_VISIBLE | (c.tab_order >= 0 ? WS_TABSTOP : 0);
    DWORD ex_style = 0;
    const wchar_t* window_class = nullptr;
    switch (c.kind) {
      case Kind::kPanel:
        window_class = kPanelClass;
        style |= WS_CLIPCHILDREN;
        break;
      case Kind::kPageControl:
        window_class = PageControlClass;
        style |= WS_CLIPCHILDREN | WS_CLIPSIBLINGS | ((c.flags & kTabsBottom) != 0 ? TCS_BOTTOM : 0);
        break;
      case Kind::kTabSheet:
        window_class = kTabSheetClass;
        style |= WS_CLIPCHILDREN;
        break;
      case Kind::kLabel:
        window_class = L"Static";
        style |= SS_NOPREFIX | ((c.flags & kRightJustify) != 0 ? SS_RIGHT : SS_LEFT);
        break;
      case Kind::kListBox:
        window_class = L"ListBox";
        style |= WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | LBS_HASSTRINGS;
        ex_style = WS_EX_CLIENTEDGE;
        break;
      case Kind::kBitButton:
        window_class = L"Button";
        style |= BS_OWNERDRAW;
        break;
    }
    int left = Scale(c.left);
    int top = Scale(c.top);
    int width = Scale(c.width);
    int height = Scale(c.height);
    if (c.kind == Kind::kTabSheet) {
      // A page fills its page control's page area from the start, so that the layout
      // has nothing to move.
      RECT page;
      GetClientRect(parent, &page);
      SendMessageW(parent, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&page));
      left = page.left;
      top = page.top;
      width = page.right - page.left;
      height = page.bottom - page.top;
    }
    if (c.kind == Kind::kLabel) {
      // A label is at least as wide as its caption, as the form's auto-sized labels are:
      // above 96 dpi the font does not grow exactly in step with the form, and a static
      // control wraps what does not fit. A right-justified label grows to the left.
      SIZE text{};
      GetTextExtentPoint32W(measure.get(), caption.c_str(), static_cast<int>(caption.size()), &text);
      if (text.cx > width) {
        if ((c.flags & kRightJustify) != 0) left -= text.cx - width;
        width = text.cx;
      }
    }
    HWND control =
        CreateWindowExW(ex_style, window_class, caption.c_str(), style, left, top, width, height, parent,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), instance, nullptr);
    controls_[i] = control;
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
    if (c.kind == Kind::kListBox) {
      SendMessageW(control, LB_SETITEMHEIGHT, 0, Scale(kItemHeight));
    }
  }

  plant_list_.set_list_box(Control(lb_subanlage));
  parameter_list_.set_list_box(Control(lb_parms));
  unused_list_.set_list_box(Control(lb_unused));

  // The glyph: two 16 x 16 images side by side, normal and disabled; the colour of the
  // bottom-left pixel is transparent.
  Bitmap strip(
      static_cast<HBITMAP>(LoadImageW(instance, L"BTOPEN", IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
  if (strip) {
    BITMAP info{};
    GetObjectW(strip.get(), sizeof info, &info);
    COLORREF transparent;
    {
      const MemoryDc memory;
      const SelectedObject selected(memory.get(), strip.get());
      transparent = GetPixel(memory.get(), 0, info.bmHeight - 1);
    }
    glyph_.emplace(std::move(strip), transparent);
  }

  // Tab runs through the stops of each parent in their tab order, each followed by the
  // stops inside it.
  std::size_t count = 0;
  auto add_children = [&](auto&& self, ComponentId parent) -> void {
    std::vector<int> children;
    for (std::size_t i = 0; i < ComponentCount; ++i) {
      if (kComponents[i].parent == parent) children.push_back(static_cast<int>(i));
    }
    std::stable_sort(children.begin(), children.end(), [](int a, int b) {
      return kComponents[static_cast<std::size_t>(a)].tab_order <
             kComponents[static_cast<std::size_t>(b)].tab_order;
    });
    for (int child : children) {
      if (kComponents[static_cast<std::size_t>(child)].tab_order >= 0) tab_ring_[count++] = child;
      self(self, kComponents[static_cast<std::size_t>(child)].id);
    }
  };
  add_children(add_children, Form1);
  tab_stops_ = count;
  if (tab_stops_ > 0) last_focus_ = controls_[static_cast<std::size_t>(tab_ring_[0])];
}

void TForm1::Layout() {
  if (hwnd_ == nullptr) return;
  RECT client;
  GetClientRect(hwnd_, &client);
  // Alignment, per parent: a left-aligned child keeps its width and takes the full
  // height at the left of what is left; a client-aligned one takes the rest. A panel's
  // bevel is inside it, one pixel wide.
  struct Space {
    HWND parent;
    RECT rest;
  };
  std::vector<Space> spaces{{hwnd_, client}};
  auto space_of = [&](HWND parent) -> RECT& {
    for (Space& s : spaces) {
      if (s.parent == parent) return s.rest;
    }
    RECT rect;
    GetClientRect(parent, &rect);
    spaces.push_back({parent, rect});
    return spaces.back().rest;
  };
  for (std::size_t i = 0; i < ComponentCount; ++i) {
    const Component& c = kComponents[i];
    if ((c.flags & (kAlignLeft | kAlignClient)) == 0) continue;
    HWND control = controls_[i];
    RECT& rest = space_of(Control(c.parent));
    RECT to = rest;
    if ((c.flags & kAlignLeft) != 0) {
      to.right = std::min(rest.right, rest.left + Scale(c.width));
      rest.left = to.right;
    } else {
      rest.left = rest.right;
    }
    MoveUnlessThere(control, to);
    if (c.kind == Kind::kPanel) {
      RECT inner;
      GetClientRect(control, &inner);
      InflateRect(&inner, -1, -1);
      spaces.push_back({control, inner});
    }
    if (c.kind == Kind::kPageControl) LayOutPages(control);
  }
}

void TForm1::LayOutPages(HWND page_control) {
  RECT page;
  GetClientRect(page_control, &page);
  SendMessageW(page_control, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&page));
  for (std::size_t i = 0; i < ComponentCount; ++i) {
    if (kComponents[i].kind == Kind::kTabSheet && GetParent(controls_[i]) == page_control) {
      MoveUnlessThere(controls_[i], page);
    }
  }
}

void TForm1::Show(int show_command) {
  if (hwnd_ == nullptr) return;
  RECT window;
  GetWindowRect(hwnd_, &window);
  const POINT at = CentredOnScreen(window.right - window.left, window.bottom - window.top);
  if (window.left != at.x || window.top != at.y) {
    SetWindowPos(hwnd_, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ShowWindow(hwnd_, show_command);
  UpdateWindow(hwnd_);
}

int TForm1::TabStopOf(HWND window) const {
  for (; window != nullptr && window != hwnd_; window = GetParent(window)) {
    for (std::size_t i = 0; i < tab_stops_; ++i) {
      if (controls_[static_cast<std::size_t>(tab_ring_[i])] == window) return static_cast<int>(i);
    }
  }
  return -1;
}

bool TForm1::PreTranslateMessage(const MSG& message) {
  if (hwnd_ == nullptr || message.message != WM_KEYDOWN) return false;
  if (message.hwnd != hwnd_ && !IsChild(hwnd_, message.hwnd)) return false;
  if (message.wParam == VK_TAB && tab_stops_ > 0) {
    const bool back = GetKeyState(VK_SHIFT) < 0;
    const int at = TabStopOf(GetFocus());
    const auto n = static_cast<int>(tab_stops_);
    int next = at < 0 ? 0 : (at + (back ? n - 1 : 1)) % n;
    // Skip stops that cannot take the focus.
    for (int tried = 0; tried < n; ++tried) {
      HWND candidate = controls_[static_cast<std::size_t>(tab_ring_[static_cast<std::size_t>(next)])];
      if (IsWindowVisible(candidate) && IsWindowEnabled(candidate)) {
        SetFocus(candidate);
        break;
      }
      next = (next + (back ? n - 1 : 1)) % n;
    }
    return true;
  }
  if (message.wParam == VK_RETURN) {
    HWND focus = GetFocus();
    wchar_t name[16] = {};
    GetClassNameW(focus, name, 16);
    if (focus != nullptr && lstrcmpiW(name, L"Button") == 0) {
      SendMessageW(focus, BM_CLICK, 0, 0);
      return true;
    }
  }
  return false;
}

LRESULT CALLBACK TForm1::WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* form = static_cast<TForm1*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    form->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  auto* form = reinterpret_cast<TForm1*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (form == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    form->hwnd_ = nullptr;
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
  return form->Handle(message, wparam, lparam);
}

LRESULT TForm1::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_SIZE:
      if (controls_[0] != nullptr) Layout();
      return 0;
    case WM_SHOWWINDOW:
      if (wparam != FALSE && !shown_) {
        shown_ = true;
        FormShow();
      }
      break;
    case WM_COMMAND:
      // A notification's control ID, and its window, which must be ours: a message from
      // elsewhere may carry the same ID.
      if (lparam == 0 ||
          reinterpret_cast<HWND>(lparam) != Control(static_cast<ComponentId>(LOWORD(wparam)))) {
        break;
      }
      switch (static_cast<ComponentId>(LOWORD(wparam))) {
        case btOpen:
          if (HIWORD(wparam) == BN_CLICKED) btOpenClick();
          return 0;
        case lb_subanlage:
          if (HIWORD(wparam) == LBN_SELCHANGE) lb_subanlageClick();
          return 0;
        default:
          break;
      }
      break;
    case WM_DRAWITEM: {
      const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
      if (static_cast<ComponentId>(item.CtlID) == btOpen && item.CtlType == ODT_BUTTON) {
        DrawBitButton(item);
        return TRUE;
      }
      break;
    }
    case WM_ACTIVATE:
      // The focus leaves with the form and comes back to where it was.
      if (LOWORD(wparam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(hwnd_, focus)) last_focus_ = focus;
      } else if (last_focus_ != nullptr) {
        SetFocus(last_focus_);
      }
      return 0;
    case WM_SETFOCUS:
      if (last_focus_ != nullptr) SetFocus(last_focus_);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(font_.get());
    case WM_DESTROY:
      // Closing the window ends the program; destroying it from its owner does not.
      if (!destroyed_by_owner_) PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd_, message, wparam, lparam);
}

void TForm1::DrawBitButton(const DRAWITEMSTRUCT& item) const {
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
  const SelectedObject font(dc, font_.get());
  SIZE text{};
  GetTextExtentPoint32W(dc, caption.c_str(), length, &text);
  // The picture holds the two images side by side, each as wide as it is high.
  const int glyph_height = glyph_ ? glyph_->height() : 0;
  const int glyph_width = glyph_height;
  const int spacing = glyph_ && length > 0 ? Scale(kGlyphSpacing) : 0;
  const int shift = pressed ? 1 : 0;
  const int total = glyph_width + spacing + text.cx;
  const int left = item.rcItem.left + (item.rcItem.right - item.rcItem.left - total) / 2 + shift;
  const int middle = (item.rcItem.top + item.rcItem.bottom) / 2 + shift;
  if (glyph_) glyph_->Draw(dc, left, middle - glyph_height / 2, disabled ? glyph_width : 0, glyph_width);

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

void TForm1::FormCreate(const std::string& executable_path) { handlers_.FormCreate(executable_path); }

void TForm1::FormShow() { handlers_.FormShow(); }

void TForm1::btOpenClick() {
  SendMessageW(Control(lb_subanlage), LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  handlers_.btOpenClick();
}

void TForm1::lb_subanlageClick() {
  handlers_.lb_subanlageClick(static_cast<int>(SendMessageW(Control(lb_subanlage), LB_GETCURSEL, 0, 0)));
}

}  // namespace qelt
