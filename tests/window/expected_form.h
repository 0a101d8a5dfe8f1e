#pragma once

// Form1 as its form description gives it, the one expectation that the tests of both
// windows read their live form against: each toolkit's test names the class its window
// makes of each kind of component, and compares what it reads back.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace qelt::test {

enum ExpectedKind { kForm, kPanel, kPageControl, kPage, kLabel, kListBox, kBitButton };

enum ExpectedSetting : unsigned {
  kPlain = 0,
  kRightJustified = 1,  // a label's text ends at its right edge
  kTabsAtBottom = 2,    // a page control's tab lies below its page
};

struct ExpectedComponent {
  const char* name;
  ExpectedKind kind;
  const char* parent;  // none for the form; a page's is its page control
  // Pixels relative to the parent's client area. The form gives the size of its client
  // area; a page fills its page control's page area, whose size is the toolkit's, and
  // gives none.
  int left, top, width, height;
  const char* caption;  // UTF-8; none for a component without text
  int tab_order;        // within the parent; -1 for no tab stop
  unsigned settings;
};

inline constexpr ExpectedComponent kExpectedForm[] = {
    {"Form1", kForm, nullptr, 0, 0, 466, 173, "Sonderberechnungen in QELT32 eintragen", -1, kPlain},
    {"Panel1", kPanel, "Form1", 0, 0, 466, 173, nullptr, -1, kPlain},
    {"PageControl2", kPageControl, "Panel1", 1, 1, 212, 171, nullptr, 1, kPlain},
    {"TabSheet11", kPage, "PageControl2", 0, 0, 0, 0, "Aktionen", -1, kPlain},
    {"Label5", kLabel, "TabSheet11", 17, 14, 40, 14, "Anlagen", -1, kRightJustified},
    {"lb_subanlage", kListBox, "TabSheet11", 68, 12, 121, 67, nullptr, 1, kPlain},
    {"Label1", kLabel, "TabSheet11", 66, 88, 54, 14, "181 .... 188", -1, kPlain},
    {"btOpen", kBitButton, "TabSheet11", 14, 110, 177, 25, "Parameter eintragen", 0, kPlain},
    {"PageControl1", kPageControl, "Panel1", 213, 1, 252, 171, nullptr, 0, kTabsAtBottom},
    {"TabSheet5", kPage, "PageControl1", 0, 0, 0, 0, "QELT32-Parameter", -1, kPlain},
    {"lb_parms", kListBox, "TabSheet5", 6, 3, 169, 131, nullptr, 0, kPlain},
    {"lb_unused", kListBox, "TabSheet5", 182, 3, 55, 130, nullptr, 1, kPlain},
};

// Every list box's rows are this high.
inline constexpr int kExpectedItemHeight = 14;

inline const ExpectedComponent& ExpectedComponentNamed(std::string_view name) {
  return *std::find_if(std::begin(kExpectedForm), std::end(kExpectedForm),
                       [&](const ExpectedComponent& c) { return name == c.name; });
}

// The order in which Tab visits the components, from the first stop, which has the focus
// when the form first gets it; Tab after the last comes back to the first. PageControl1
// (tab order 0 in Panel1) comes before PageControl2 (1), each page control before the
// stops on its page, and on the left page btOpen (0) before lb_subanlage (1). Written out
// by hand, not derived from the tab orders above, so that it shares no rule with the
// windows it checks.
inline std::vector<std::string> ExpectedFocusCycle() {
  return {"PageControl1", "lb_parms", "lb_unused", "PageControl2", "btOpen", "lb_subanlage"};
}

}  // namespace qelt::test
