#pragma once

#include <windows.h>

#include <string>

#include "platform/application_title.h"
#include "platform/error_handler.h"
#include "platform/message_dialog.h"

namespace qelt {

// The message dialog as MessageBoxW: the text, no icon, one OK button, the title as
// caption, modal to its owner window. ShowMessage returns when the operator has pressed
// OK (or closed the box).
class Win32MessageDialog final : public MessageDialog {
 public:
  // By default the caption is the application title of the running executable.
  Win32MessageDialog();
  explicit Win32MessageDialog(std::string title);

  // The window the box is modal to; without one, the thread's active window.
  void set_owner(HWND owner) { owner_ = owner; }

  void ShowMessage(const std::string& text) override;

 private:
  std::string title_;
  HWND owner_ = nullptr;
};

// Shows the error box: the text with a full stop added when its last character sorts
// after '.', the error icon, one OK button, `title` as caption, modal to `owner`.
// Returns when the operator has pressed OK.
void ShowErrorBox(HWND owner, const std::string& title, const std::string& text);

// The application's handler: every error goes to an error box over the owner window.
class Win32ErrorBox final : public ApplicationErrorHandler {
 public:
  Win32ErrorBox();
  explicit Win32ErrorBox(std::string title);

  // The window the box is modal to; without one, the thread's active window.
  void set_owner(HWND owner) { owner_ = owner; }

  void HandleError(const std::string& text) override;

 private:
  std::string title_;
  HWND owner_ = nullptr;
};

}  // namespace qelt
