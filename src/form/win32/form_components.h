#pragma once

#include <windows.h>

#include <cstddef>
#include <string_view>

namespace qelt {

// Form1's components, by the control ID each child window has: one ID each in the whole
// form, since the containers pass their children's notifications on to the form. In the
// order of the form's component table, a parent before its children.
enum class ComponentId : int {
  Form1 = 0,  // the form itself, which is no child window
  Panel1 = 100,
  PageControl2,
  TabSheet11,
  Label5,
  lb_subanlage,
  Label1,
  btOpen,
  PageControl1,
  TabSheet5,
  lb_parms,
  lb_unused,
};

enum class ComponentKind { kPanel, kPageControl, kTabSheet, kLabel, kListBox, kBitButton };

enum ComponentFlags : unsigned {
  kNone = 0,
  kAlignLeft = 1,     // takes its width at the left of what its parent has left, full height
  kAlignClient = 2,   // takes what its parent has left
  kTabsBottom = 4,    // a page control with its tabs below the page
  kRightJustify = 8,  // a label's text ends at its right edge
};

// One component as the form description gives it. Positions and sizes are pixels at
// 96 dpi relative to the parent; a page fills its page control's page area. Tab orders
// count within the parent; -1 is no stop.
struct Component {
  ComponentId id;  // also the child window's control ID
  const char* name;
  ComponentKind kind;
  ComponentId parent;
  int left, top, width, height;
  const char* caption;  // UTF-8
  int tab_order;
  unsigned flags;
};

inline constexpr std::size_t kComponentCount = 11;

// The form's component table, a parent before its children, in the order of their IDs.
extern const Component kComponents[kComponentCount];

// The form's own settings.
inline constexpr char kFormCaption[] = "Sonderberechnungen in QELT32 eintragen";  // UTF-8
inline constexpr int kClientWidth = 466;
inline constexpr int kClientHeight = 173;
inline constexpr int kFontHeight = -11;  // Arial 8 points
inline constexpr int kItemHeight = 14;   // every list box's rows

// The table's place of a component: its ID counted from the first.
constexpr std::size_t IndexOf(ComponentId id) {
  return static_cast<std::size_t>(static_cast<int>(id) - static_cast<int>(ComponentId::Panel1));
}

// The component of that name; null for none (the form itself is no component).
const Component* FindComponent(std::string_view name);

// The child window a component is made of: its class and styles.
struct ComponentWindow {
  const wchar_t* window_class;
  DWORD style;
  DWORD ex_style;
};
ComponentWindow WindowOf(const Component& component);

}  // namespace qelt
