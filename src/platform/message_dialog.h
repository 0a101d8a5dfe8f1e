#pragma once

#include <string>

namespace qelt {

// The simple modal message dialog: one text, no icon, a single OK button and the
// application title as caption. ShowMessage returns once the operator has confirmed.
// Texts are UTF-8; a "\r\n" inside a text is a line break.
class MessageDialog {
 public:
  virtual ~MessageDialog() = default;
  virtual void ShowMessage(const std::string& text) = 0;
};

}  // namespace qelt
