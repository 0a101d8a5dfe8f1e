// The Win32 window's start-up, exactly as the program runs it, ending as soon as the
// window and its controls have been painted with the plants listed: a timer's message
// comes only once no paint is pending.
#include <windows.h>

#include <commctrl.h>

#include "app/mod_qelt.h"

namespace {

void CALLBACK QuitOncePainted(HWND, UINT, UINT_PTR, DWORD) {
  GdiFlush();
  PostQuitMessage(0);
}

}  // namespace

int main() {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_TAB_CLASSES};
  InitCommonControlsEx(&controls);
  SetTimer(nullptr, 0, USER_TIMER_MINIMUM, QuitOncePainted);
  return qelt::ShowMainWindow();
}
