#pragma once

// The message dialog of tests, benchmarks and the fuzz target: it keeps every text in
// the order shown and returns at once, as if the operator had pressed OK.

#include <string>
#include <vector>

#include "platform/message_dialog.h"

namespace qelt::test {

class RecordingMessages final : public MessageDialog {
 public:
  void ShowMessage(const std::string& text) override { texts.push_back(text); }
  std::vector<std::string> texts;
};

}  // namespace qelt::test
