#pragma once

#include <windows.h>

#include <array>
#include <cstddef>
#include <string>

#include "form/win32/form_components.h"

namespace qelt {

// The components' windows, in the order of the component table.
using ComponentWindows = std::array<HWND, kComponentCount>;

// Where a component's window is made, in its parent's client coordinates, at `dpi`: its
// rectangle from the table, a page filling its page control's page area, and a label at
// least as wide as its `caption` measured on `measure` (with the form's font selected).
RECT PlacementOf(const Component& component, HWND parent, HDC measure, const std::wstring& caption, int dpi);

// Aligns the components in the form's client area: per parent, a left-aligned child
// keeps its width and takes the full height at the left of what is left, a
// client-aligned one takes the rest; each page fills its page control's page area. A
// window already where it belongs is not moved.
void AlignComponents(HWND form, const ComponentWindows& windows, int dpi);

// The order in which Tab goes through the form: the stops of each parent in their tab
// order, each followed by the stops inside it. The form moves the focus itself, not
// through IsDialogMessage: a page control is a stop that holds stops, and the system's
// navigation either goes into a container (WS_EX_CONTROLPARENT) or stops on it, never both.
class TabOrder {
 public:
  TabOrder();

  bool empty() const { return count_ == 0; }
  // The first stop's window, which has the focus when the form first gets it; null when
  // the form has no stop.
  HWND First(const ComponentWindows& windows) const;
  // The stop after `focus`'s (before it when `back`), or the first when `focus` is in none,
  // passing over stops that are hidden or disabled; null when none can take the focus.
  HWND Next(HWND focus, bool back, HWND form, const ComponentWindows& windows) const;

 private:
  // The stop that `window` is or lies inside; -1 when none.
  int StopOf(HWND window, HWND form, const ComponentWindows& windows) const;

  std::array<std::size_t, kComponentCount> stops_{};  // component indices in tab order
  std::size_t count_ = 0;
};

}  // namespace qelt
