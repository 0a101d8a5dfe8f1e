// The Win32 window's start-up, exactly as the program runs it, ending as soon as the
// window and its controls have been painted with the plants listed: a timer's message
// comes only once no paint is pending. The process then ends at once, its window still
// up, as the bare window's does: taking the form down is not part of the start.
#include <windows.h>

#include "form/mod_qelt.h"

namespace {

void CALLBACK EndOncePainted(HWND, UINT, UINT_PTR, DWORD) {
  GdiFlush();
  ExitProcess(0);
}

}  // namespace

int main() {
  SetTimer(nullptr, 0, USER_TIMER_MINIMUM, EndOncePainted);
  return qelt::ShowMainWindow();
}
