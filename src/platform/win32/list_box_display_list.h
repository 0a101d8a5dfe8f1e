#pragma once

#include <windows.h>

#include <string>

#include "platform/display_list.h"

namespace qelt {

// A display list shown in a Win32 list box. The list box must outlive it.
class ListBoxDisplayList final : public DisplayList {
 public:
  explicit ListBoxDisplayList(HWND list_box = nullptr) : list_box_(list_box) {}

  void set_list_box(HWND list_box) { list_box_ = list_box; }

  void Clear() override;
  void Append(std::string item) override;

 private:
  HWND list_box_;
};

}  // namespace qelt
