/*
 * Puts a form on the screen for the Win32 tests, reads live windows back as UTF-8 text and
 * rectangles, and pumps the thread's messages. Modal boxes are answered from a thread timer, whose
 * callback finds the open box, records it and presses OK. The callback reaches its answerer
 * through one pointer shared by the file, so only one answerer may live at a time.
 */
#include "win32_support.h"

#include <gtest/gtest.h>

#include "os/win32_text.h"
#include "support/installation.h"

namespace qelt::test {

ShownFormTest::ShownFormTest() {
  Installation(directory_.path()).WriteIni({"Nord"});
  form_.emplace(messages_, errors_, (directory_.path() / "mod_qelt.exe").string());
  form_->Show();
  ProcessMessages();
}

// The buffer has one extra character for the terminating zero. The text is then cut to the count
// really copied, since the length reported beforehand may be larger.
std::string TextOf(HWND window) {
  const int length = GetWindowTextLengthW(window);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(got));
  return Utf8FromWide(text);
}

std::string ClassOf(HWND window) {
  wchar_t name[64] = {};
  const int length = GetClassNameW(window, name, 64);
  return Utf8FromWide(std::wstring_view(name, static_cast<std::size_t>(length)));
}

std::vector<std::string> Items(HWND list_box) {
  std::vector<std::string> items;
  const auto count = SendMessageW(list_box, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    const auto length = SendMessageW(list_box, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    SendMessageW(list_box, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    items.push_back(Utf8FromWide(text));
  }
  return items;
}

RECT RectInParent(HWND window) {
  RECT rect;
  GetWindowRect(window, &rect);
  // The rectangle is passed as two points, so both corners move from screen to parent client
  // coordinates in one call.
  MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

void ProcessMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));  // leave it for the test to see
      // Another peek would find the WM_QUIT just posted again, and this loop would never end.
      return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// The condition is tested before any message is handled, so one that already holds returns at
// once. The limit of 60 seconds is checked only between rounds and cannot interrupt a handler that
// blocks.
bool ProcessMessagesUntil(const std::function<bool()>& done) {
  const ULONGLONG until = GetTickCount64() + 60000;
  while (!done()) {
    if (GetTickCount64() > until) return false;
    // Woken by a message, or after a millisecond for what the other thread does.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
    ProcessMessages();
  }
  return true;
}

// Stops right at the marker, a thread message without a window, and leaves whatever is queued
// behind it. A window's message with the same number is dispatched as usual. WM_QUIT does not end
// the wait.
bool ProcessMessagesUntilMarker(UINT marker) {
  const ULONGLONG until = GetTickCount64() + 60000;
  MSG message;
  while (GetTickCount64() <= until) {
    if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
      continue;
    }
    if (message.hwnd == nullptr && message.message == marker) return true;
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));  // leave it for the test to see
      continue;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return false;
}

namespace {

// A timer callback gets no pointer of the caller's, so the current answerer is kept here.
MessageBoxAnswerer* answering = nullptr;

// Matches only a visible window of the system dialog class in this process, so boxes of other
// programs are left alone. Returning FALSE ends the enumeration at the first match.
BOOL CALLBACK FindBox(HWND window, LPARAM found) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == GetCurrentProcessId() && ClassOf(window) == "#32770" && IsWindowVisible(window)) {
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
  }
  return TRUE;
}

struct BoxReading {
  SeenBox* seen;
  HWND ok = nullptr;
};

BOOL CALLBACK ReadControl(HWND control, LPARAM reading_address) {
  auto& reading = *reinterpret_cast<BoxReading*>(reading_address);
  if (!IsWindowVisible(control)) return TRUE;
  const std::string name = ClassOf(control);
  const LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE);
  if (name == "Button") {
    const std::string caption = TextOf(control);
    reading.seen->buttons.push_back(caption);
    if (caption == "OK") {
      reading.ok = control;
      reading.seen->ok_id = GetDlgCtrlID(control);
    }
  } else if (name == "Static") {
    if ((style & SS_TYPEMASK) == SS_ICON) {
      // An icon control counts only if it really holds an icon.
      if (SendMessageW(control, STM_GETICON, 0, 0) != 0) reading.seen->icon = true;
    } else if (!TextOf(control).empty()) {
      reading.seen->text = TextOf(control);
    }
  }
  return TRUE;
}

}  // namespace

// With no window given, the timer belongs to this thread, and any message loop running on it calls
// OnTimer, the modal box's included.
MessageBoxAnswerer::MessageBoxAnswerer() : timer_(SetTimer(nullptr, 0, 20, &MessageBoxAnswerer::OnTimer)) {
  answering = this;
}

MessageBoxAnswerer::~MessageBoxAnswerer() {
  KillTimer(nullptr, timer_);
  answering = nullptr;
}

void CALLBACK MessageBoxAnswerer::OnTimer(HWND, UINT, UINT_PTR, DWORD) {
  if (answering == nullptr) return;
  HWND box = nullptr;
  EnumWindows(FindBox, reinterpret_cast<LPARAM>(&box));
  if (box == nullptr) return;
  SeenBox seen;
  seen.on_window_thread = GetWindowThreadProcessId(box, nullptr) == GetCurrentThreadId();
  seen.title = TextOf(box);
  seen.owner = GetWindow(box, GW_OWNER);
  seen.owner_enabled = seen.owner != nullptr && IsWindowEnabled(seen.owner);
  BoxReading reading{&seen};
  EnumChildWindows(box, ReadControl, reinterpret_cast<LPARAM>(&reading));
  // Everything is read and stored before the click, because the click closes the box.
  answering->boxes_.push_back(seen);
  if (reading.ok != nullptr) {
    SendMessageW(reading.ok, BM_CLICK, 0, 0);
  } else {
    ADD_FAILURE() << "the box has no OK button; closing it";
    // Ends the modal loop even without an OK button, so the test fails instead of hanging.
    EndDialog(box, IDCANCEL);
  }
}

}  // namespace qelt::test
