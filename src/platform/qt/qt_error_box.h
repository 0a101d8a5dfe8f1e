#pragma once

#include <string>

#include "platform/error_handler.h"

namespace qelt {

// The application's handler: every error goes to an error box over the active window,
// the text with a full stop added when its last character sorts after '.', the error
// icon, one OK button, the title as caption, application-modal. HandleError returns when
// the operator has pressed OK.
class QtErrorBox final : public ApplicationErrorHandler {
 public:
  // By default the caption is the application title of the running executable.
  QtErrorBox();
  explicit QtErrorBox(std::string title);

  void HandleError(const std::string& text) override;

 private:
  std::string title_;
};

}  // namespace qelt
