#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qelt {

// An ordered list of display strings (UTF-8) shown in a list box.
class DisplayList {
 public:
  virtual ~DisplayList() = default;
  virtual void Clear() = 0;
  virtual void Append(std::string item) = 0;
};

// A display list that only keeps its items: the command-line companion prints it,
// and tests compare it.
class StringDisplayList final : public DisplayList {
 public:
  void Clear() override { items_.clear(); }
  void Append(std::string item) override { items_.push_back(std::move(item)); }
  const std::vector<std::string>& items() const { return items_; }

 private:
  std::vector<std::string> items_;
};

}  // namespace qelt
