// Form1 as the operator sees it after a batch with a plant selected, for pictures of the
// window (scripts/screenshot --windows --after-batch ROW): the window beside the
// installation in DIR, the batch run by BM_CLICK on btOpen with its messages kept
// rather than shown, then a click on row ROW of lb_subanlage. The window stays up until
// it is closed.

#include <windows.h>

#include <cstdio>
#include <string>

#include "form/win32/mod_qelt_u1.h"
#include "platform/win32/message_boxes.h"
#include "support/recording_messages.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: qelt_window_after_batch DIR ROW\n");
    return 2;
  }
  const std::string directory = argv[1];  // plain ASCII: the ANSI code page is enough
  const int row = std::stoi(argv[2]);
  qelt::test::RecordingMessages messages;
  qelt::Win32ErrorBox errors;
  qelt::TForm1 form(messages, errors, directory + "\\mod_qelt.exe");
  if (form.hwnd() == nullptr) return 1;
  errors.set_owner(form.hwnd());
  form.Show();

  SendMessageW(form.Control(qelt::ComponentId::btOpen), BM_CLICK, 0, 0);
  // The batch runs on a thread of its own; its messages come through the message loop.
  MSG message;
  while (form.BatchRunning() && GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  HWND plants = form.Control(qelt::ComponentId::lb_subanlage);
  RECT item{};
  if (SendMessageW(plants, LB_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item)) ==
      LB_ERR)
    return 1;
  const LPARAM at = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
  SendMessageW(plants, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(plants, WM_LBUTTONUP, 0, at);
  for (const std::string& text : messages.texts) std::fprintf(stderr, "message: %s\n", text.c_str());

  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (form.PreTranslateMessage(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
