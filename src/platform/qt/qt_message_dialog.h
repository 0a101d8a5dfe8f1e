#pragma once

#include <string>

#include "platform/message_dialog.h"

namespace qelt {

// The message dialog as a QMessageBox: the text, no icon, one OK button, the
// application title as caption, application-modal. ShowMessage returns when the operator
// has pressed OK (or closed the box).
class QtMessageDialog final : public MessageDialog {
 public:
  // `title` is the caption of every box; by default the application title of the
  // running executable.
  QtMessageDialog();
  explicit QtMessageDialog(std::string title);

  void ShowMessage(const std::string& text) override;

 private:
  std::string title_;
};

}  // namespace qelt
