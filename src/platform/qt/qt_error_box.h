#pragma once

#include <exception>
#include <string>

namespace qelt {

// The one place an error that leaves an event handler goes to. Qt does not carry
// exceptions through its event loop, so every handler catches at its own boundary
// (see CallHandled) and hands the error's text here. The window stays usable.
class ApplicationErrorHandler {
 public:
  virtual ~ApplicationErrorHandler() = default;
  // `text` is UTF-8.
  virtual void HandleError(const std::string& text) = 0;
};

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

// Runs one event handler's work; an error it raises goes to `errors`, not further.
template <typename Work>
void CallHandled(ApplicationErrorHandler& errors, Work&& work) {
  try {
    work();
  } catch (const std::exception& error) {
    errors.HandleError(error.what());
  }
}

}  // namespace qelt
