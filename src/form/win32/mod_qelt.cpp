/*
 * Builds the form, shows it and pumps messages until WM_QUIT, whose code becomes the return value;
 * a form left without a window returns 1 at once.
 */
#include "form/mod_qelt.h"

#include <windows.h>

#include "form/win32/mod_qelt_u1.h"
#include "platform/win32/message_boxes.h"

namespace qelt {

int RunMainWindow(int /*argc*/, char** /*argv*/) { return ShowMainWindow(); }

int ShowMainWindow() {
  Win32MessageDialog messages;
  Win32ErrorBox errors;
  TForm1 form(messages, errors);
  if (form.hwnd() == nullptr) return 1;
  messages.set_owner(form.hwnd());
  errors.set_owner(form.hwnd());
  form.Show();

  MSG message;
  // GetMessageW returns -1 on failure, so the comparison ends the loop then too.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (form.PreTranslateMessage(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}

}  // namespace qelt
