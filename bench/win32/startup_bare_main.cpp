// The yardstick of the Win32 start-up benchmark: a bare window of the tool window's
// client size showing one label, ended as the tool's benchmark build ends, once
// everything the start queued (painting included) is handled.
#include <windows.h>

#include "yardstick.h"

int main() {
  HWND window = qelt::bench::CreateYardstickWindow();
  CreateWindowExW(0, L"Static", L"Sonderberechnungen in QELT32 eintragen", WS_CHILD | WS_VISIBLE, 0, 0, 466,
                  173, window, nullptr, GetModuleHandleW(nullptr), nullptr);
  return qelt::bench::ShowAndEnd(window);
}
