#include "form/win32/mod_qelt_u1.h"

#include <cstddef>
#include <optional>
#include <string>

#include "form/win32/classic_controls.h"
#include "os/win32_text.h"

namespace qelt {

namespace {

using enum ComponentId;

constexpr wchar_t kFormClass[] = L"TForm1";

// Posted by the batch's thread: the work it handed over waits (FormHandlers::RunQueued).
constexpr UINT kBatchWork = WM_APP + 1;
// Fires once the input that came while a batch ran has been handled: a timer's message
// comes only when no input waits.
constexpr UINT_PTR kInputHandledTimer = 1;

// Why the session should not end while a batch runs.
constexpr wchar_t kShutdownReason[] = L"Parameter werden eingetragen";

void RegisterClasses(HINSTANCE instance, WNDPROC form_proc) {
  static bool registered = false;
  if (registered) return;
  registered = true;
  RegisterWindowClass(instance, kFormClass, form_proc, LoadIconW(nullptr, IDI_APPLICATION));
  RegisterContainerClasses(instance);
  RegisterPageControlClass(instance);
}

// Where a window of that size stands in the middle of the screen.
POINT CentredOnScreen(int width, int height) {
  return {(GetSystemMetrics(SM_CXSCREEN) - width) / 2, (GetSystemMetrics(SM_CYSCREEN) - height) / 2};
}

}  // namespace

TForm1::TForm1(MessageDialog& messages, ApplicationErrorHandler& errors, const std::string& executable_path,
               FileSystem& file_system)
    : handlers_(messages, errors, plant_list_, parameter_list_, unused_list_, *this, file_system) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  RegisterClasses(instance, &TForm1::WindowProc);

  dpi_ = GetDeviceCaps(WindowDc().get(), LOGPIXELSY);

  // The window in the screen's centre, its frame as computed around the client area.
  constexpr DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  RECT frame{0, 0, Scale(kClientWidth), Scale(kClientHeight)};
  AdjustWindowRectEx(&frame, style, FALSE, 0);
  const POINT centre = CentredOnScreen(frame.right - frame.left, frame.bottom - frame.top);
  CreateWindowExW(0, kFormClass, WideFromUtf8(kFormCaption).c_str(), style, centre.x, centre.y,
                  frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance, this);
  if (hwnd_ == nullptr) return;
  wake_window_ = hwnd_;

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
  AlignComponents(hwnd_, controls_, dpi_);
  FormCreate(executable_path);
}

TForm1::~TForm1() {
  // A batch still running finishes its plant before the window and the lists go.
  handlers_.AbandonBatch();
  destroyed_by_owner_ = true;
  // The controls go before the font they were given.
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
}

int TForm1::Scale(int pixels) const { return Scaled(pixels, dpi_); }

HWND TForm1::Control(ComponentId id) const {
  if (id == Form1) return hwnd_;
  const std::size_t index = IndexOf(id);
  return index < kComponentCount ? controls_[index] : nullptr;
}

HWND TForm1::Control(std::string_view name) const {
  if (name == "Form1") return hwnd_;
  const Component* component = FindComponent(name);
  return component != nullptr ? Control(component->id) : nullptr;
}

void TForm1::CreateComponents() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  font_.reset(CreateFontW(Scale(kFontHeight), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                          OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS,
                          L"Arial"));

  const MemoryDc measure;
  const SelectedObject measure_font(measure.get(), font_.get());
  for (std::size_t i = 0; i < kComponentCount; ++i) {
    const Component& c = kComponents[i];
    HWND parent = Control(c.parent);
    const std::wstring caption = c.caption == nullptr ? std::wstring() : WideFromUtf8(c.caption);
    const ComponentWindow window = WindowOf(c);
    const RECT at = PlacementOf(c, parent, measure.get(), caption, dpi_);
    HWND control = CreateWindowExW(window.ex_style, window.window_class, caption.c_str(), window.style,
                                   at.left, at.top, at.right - at.left, at.bottom - at.top, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), instance, nullptr);
    controls_[i] = control;
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
    if (c.kind == ComponentKind::kListBox) {
      SendMessageW(control, LB_SETITEMHEIGHT, 0, Scale(kItemHeight));
    }
  }

  plant_list_.set_list_box(Control(lb_subanlage));
  parameter_list_.set_list_box(Control(lb_parms));
  unused_list_.set_list_box(Control(lb_unused));

  glyph_ = LoadGlyph(instance, L"BTOPEN");
  last_focus_ = tab_order_.First(controls_);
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

bool TForm1::PreTranslateMessage(const MSG& message) {
  if (hwnd_ == nullptr || message.message != WM_KEYDOWN) return false;
  if (message.hwnd != hwnd_ && !IsChild(hwnd_, message.hwnd)) return false;
  if (message.wParam == VK_TAB && !tab_order_.empty()) {
    const bool back = GetKeyState(VK_SHIFT) < 0;
    HWND next = tab_order_.Next(GetFocus(), back, hwnd_, controls_);
    if (next != nullptr) SetFocus(next);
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
  if (const std::optional<LRESULT> answer = form->Handle(message, wparam, lparam)) return *answer;
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

std::optional<LRESULT> TForm1::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_SIZE:
      return OnSize();
    case WM_SHOWWINDOW:
      return OnShowWindow(wparam != FALSE);
    case WM_COMMAND:
      return OnCommand(wparam, lparam);
    case WM_DRAWITEM:
      return OnDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
    case WM_ACTIVATE:
      return OnActivate(LOWORD(wparam) == WA_INACTIVE);
    case WM_SETFOCUS:
      return OnSetFocus();
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(font_.get());
    case kBatchWork:
      handlers_.RunQueued();
      return 0;
    case WM_SETCURSOR:
      return OnSetCursor(LOWORD(lparam));
    case WM_TIMER:
      return OnTimer(wparam);
    case WM_CLOSE:
      return OnClose();
    case WM_QUERYENDSESSION:
      return handlers_.running() ? FALSE : TRUE;
    case WM_ENDSESSION:
      return OnEndSession(wparam != FALSE);
    case WM_DESTROY:
      return OnDestroy();
    default:
      return std::nullopt;
  }
}

std::optional<LRESULT> TForm1::OnSize() {
  if (controls_[0] != nullptr) AlignComponents(hwnd_, controls_, dpi_);
  return 0;
}

std::optional<LRESULT> TForm1::OnShowWindow(bool showing) {
  if (showing && !shown_) {
    shown_ = true;
    FormShow();
  }
  return std::nullopt;
}

std::optional<LRESULT> TForm1::OnCommand(WPARAM wparam, LPARAM lparam) {
  // A notification's control ID, and its window, which must be ours: a message from
  // elsewhere may carry the same ID.
  const auto id = static_cast<ComponentId>(LOWORD(wparam));
  if (lparam == 0 || reinterpret_cast<HWND>(lparam) != Control(id)) return std::nullopt;
  switch (id) {
    case btOpen:
      if (HIWORD(wparam) == BN_CLICKED) btOpenClick();
      return 0;
    case lb_subanlage:
      if (HIWORD(wparam) == LBN_SELCHANGE) lb_subanlageClick();
      return 0;
    default:
      return std::nullopt;
  }
}

std::optional<LRESULT> TForm1::OnDrawItem(const DRAWITEMSTRUCT& item) {
  if (static_cast<ComponentId>(item.CtlID) != btOpen || item.CtlType != ODT_BUTTON) return std::nullopt;
  DrawBitButton(item, font_.get(), glyph_ ? &*glyph_ : nullptr, dpi_);
  return TRUE;
}

std::optional<LRESULT> TForm1::OnActivate(bool inactive) {
  // The focus leaves with the form and comes back to where it was.
  if (inactive) {
    HWND focus = GetFocus();
    if (focus != nullptr && IsChild(hwnd_, focus)) last_focus_ = focus;
  } else if (last_focus_ != nullptr) {
    SetFocus(last_focus_);
  }
  return 0;
}

std::optional<LRESULT> TForm1::OnSetFocus() {
  if (last_focus_ != nullptr) SetFocus(last_focus_);
  return 0;
}

std::optional<LRESULT> TForm1::OnSetCursor(WORD hit) {
  // Over the form and every control on it (each hands the message to its parent first);
  // the frame keeps its own cursors.
  if (!handlers_.running() || hit != HTCLIENT) return std::nullopt;
  SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  return TRUE;
}

std::optional<LRESULT> TForm1::OnTimer(WPARAM timer) {
  if (timer != kInputHandledTimer) return std::nullopt;
  KillTimer(hwnd_, kInputHandledTimer);
  handlers_.AcceptInput();
  return 0;
}

std::optional<LRESULT> TForm1::OnClose() {
  // The close box, Alt+F4 and the system menu alike; the system destroys the window.
  if (handlers_.FormCloseQuery()) return std::nullopt;
  return 0;
}

std::optional<LRESULT> TForm1::OnEndSession(bool ending) {
  // The session ends anyway: the plant being updated finishes first, unless this comes
  // within work the batch handed over (one of its boxes), which runs only before or
  // after a file is written.
  if (ending) handlers_.AbandonBatch();
  return 0;
}

std::optional<LRESULT> TForm1::OnDestroy() {
  // Closing the window ends the program; destroying it from its owner does not.
  if (!destroyed_by_owner_) PostQuitMessage(0);
  return 0;
}

void TForm1::FormCreate(const std::string& executable_path) { handlers_.FormCreate(executable_path); }

void TForm1::FormShow() { handlers_.FormShow(); }

void TForm1::btOpenClick() { handlers_.btOpenClick(); }

void TForm1::lb_subanlageClick() {
  handlers_.lb_subanlageClick(static_cast<int>(SendMessageW(Control(lb_subanlage), LB_GETCURSEL, 0, 0)));
}

void TForm1::WakeWindowThread() { PostMessageW(wake_window_, kBatchWork, 0, 0); }

void TForm1::BatchStarted(int plant_count) {
  RefreshCursor();
  shutdown_block_->Block(hwnd_, kShutdownReason);
  taskbar_->SetValue(hwnd_, 0, plant_count);
}

void TForm1::SelectPlantRow(int row) {
  SendMessageW(Control(lb_subanlage), LB_SETCURSEL, static_cast<WPARAM>(row), 0);
}

void TForm1::PlantsDone(int done, int plant_count) { taskbar_->SetValue(hwnd_, done, plant_count); }

void TForm1::BatchFailed() { taskbar_->SetState(hwnd_, TaskbarProgress::State::kError); }

void TForm1::BatchEnded() {
  RefreshCursor();
  taskbar_->SetState(hwnd_, TaskbarProgress::State::kNone);
  shutdown_block_->Unblock(hwnd_);
  SetTimer(hwnd_, kInputHandledTimer, USER_TIMER_MINIMUM, nullptr);
}

void TForm1::CloseNow() { SendMessageW(hwnd_, WM_CLOSE, 0, 0); }

void TForm1::RefreshCursor() const {
  POINT at;
  if (!GetCursorPos(&at)) return;
  HWND under = WindowFromPoint(at);
  if (under == nullptr || (under != hwnd_ && !IsChild(hwnd_, under))) return;
  const auto hit = static_cast<WORD>(SendMessageW(under, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y)));
  SendMessageW(under, WM_SETCURSOR, reinterpret_cast<WPARAM>(under), MAKELPARAM(hit, WM_MOUSEMOVE));
}

}  // namespace qelt
