#pragma once

// The error handler of the window tests: it keeps every error text in the order handed
// in, where the application's handler would show an error box.

#include <string>
#include <vector>

#include "platform/error_handler.h"

namespace qelt::test {

class RecordingErrors final : public ApplicationErrorHandler {
 public:
  void HandleError(const std::string& text) override { texts.push_back(text); }
  std::vector<std::string> texts;
};

}  // namespace qelt::test
