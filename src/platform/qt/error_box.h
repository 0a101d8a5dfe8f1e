#pragma once

#include <string>

#include "platform/error_handler.h"

class QWidget;

namespace qelt {

// Shows the error box: the text with a full stop added when its last character sorts
// after '.', the error icon, one OK button, `title` as caption, application-modal.
// Returns when the operator has pressed OK.
void ShowErrorBox(const std::string& title, const std::string& text, QWidget* parent = nullptr);

// The application's handler: every error goes to an error box over the active window.
class ErrorBox final : public ApplicationErrorHandler {
 public:
  // By default the caption is the application title of the running executable.
  ErrorBox();
  explicit ErrorBox(std::string title);

  void HandleError(const std::string& text) override;

 private:
  std::string title_;
};

}  // namespace qelt
