#pragma once

#include <exception>
#include <string>

namespace qelt {

// The one place an error that leaves an event handler goes to. Neither Qt's event loop
// nor a window procedure carries exceptions, so every handler catches at its own
// boundary (see CallHandled) and hands the error's text here. The window stays usable.
class ApplicationErrorHandler {
 public:
  virtual ~ApplicationErrorHandler() = default;
  // `text` is UTF-8.
  virtual void HandleError(const std::string& text) = 0;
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
