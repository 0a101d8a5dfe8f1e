#pragma once

#include <string>

#include "platform/display_list.h"

class QListWidget;

namespace qelt {

// A display list shown in a list box. The list box must outlive it.
class QtDisplayList final : public DisplayList {
 public:
  explicit QtDisplayList(QListWidget& list) : list_(list) {}

  void Clear() override;
  void Append(std::string item) override;

 private:
  QListWidget& list_;
};

}  // namespace qelt
