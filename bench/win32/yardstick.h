#pragma once

// What the start-up benchmark's yardsticks share: a top-level window of the tool
// window's client size, with nothing of the tool's, and an end once everything the
// start queued (painting included) is handled, the window still up.

#include <windows.h>

namespace qelt::bench {

inline LRESULT CALLBACK YardstickProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

// A plain window class of the button face's colour, and a hidden 466 x 173 window of it.
inline constexpr wchar_t YardstickClass[] = L"Fenster";
inline HWND CreateYardstickWindow() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW form{};
  form.cbSize = sizeof form;
  form.lpfnWndProc = YardstickProc;
  form.hInstance = instance;
  form.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  form.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  form.lpszClassName = YardstickClass;
  RegisterClassExW(&form);

  RECT frame{0, 0, 466, 173};
  AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
  return CreateWindowExW(0, YardstickClass, L"Fenster", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                         frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance,
                         nullptr);
}

// Shows the window, handles what that queues and returns the program's exit code: 1
// where there is no window (Wine's desktop may have no display driver yet).
inline int ShowAndEnd(HWND window) {
  if (window == nullptr) return 1;
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) break;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  GdiFlush();
  return 0;
}

}  // namespace qelt::bench
