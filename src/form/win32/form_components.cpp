/*
 * Describes the form's controls as one constant table and turns a row of it into the window class
 * and styles its child window is created with. The row order is checked at compile time, since the
 * layout code uses a row's index for its window as well. Lookups by name return pointers into the
 * table itself.
 */
#include "form/win32/form_components.h"

#include "form/win32/classic_controls.h"

namespace qelt {

using enum ComponentId;
using enum ComponentKind;

// Form1's components, as its form description gives them.
constexpr Component kComponents[kComponentCount] = {
    {Panel1, "Panel1", kPanel, Form1, 0, 0, 466, 173, nullptr, -1, kAlignClient},
    {PageControl2, "PageControl2", kPageControl, Panel1, 1, 1, 212, 171, nullptr, 1, kAlignLeft},
    {TabSheet11, "TabSheet11", kTabSheet, PageControl2, 0, 0, 0, 0, "Aktionen", -1, kNone},
    {Label5, "Label5", kLabel, TabSheet11, 17, 14, 40, 14, "Anlagen", -1, kRightJustify},
    {lb_subanlage, "lb_subanlage", kListBox, TabSheet11, 68, 12, 121, 67, nullptr, 1, kNone},
    {Label1, "Label1", kLabel, TabSheet11, 66, 88, 54, 14, "181 .... 188", -1, kNone},
    {btOpen, "btOpen", kBitButton, TabSheet11, 14, 110, 177, 25, "Parameter eintragen", 0, kNone},
    {PageControl1, "PageControl1", kPageControl, Panel1, 213, 1, 252, 171, nullptr, 0,
     kAlignClient | kTabsBottom},
    {TabSheet5, "TabSheet5", kTabSheet, PageControl1, 0, 0, 0, 0, "QELT32-Parameter", -1, kNone},
    {lb_parms, "lb_parms", kListBox, TabSheet5, 6, 3, 169, 131, nullptr, 0, kNone},
    {lb_unused, "lb_unused", kListBox, TabSheet5, 182, 3, 55, 130, nullptr, 1, kNone},
};

namespace {

// The table holds the components in the order of their IDs, each parent before its children.
constexpr bool InIdOrder() {
  for (std::size_t i = 0; i < kComponentCount; ++i) {
    // IndexOf counts from Panel1's 100, so btOpen, ID 106, has to stand in row 6.
    if (IndexOf(kComponents[i].id) != i) return false;
    // Form1 is left out because its ID 0 lies below Panel1's, and the subtraction would wrap to a
    // huge index.
    if (kComponents[i].parent != Form1 && IndexOf(kComponents[i].parent) >= i) return false;
  }
  return true;
}
static_assert(InIdOrder());

}  // namespace

const Component* FindComponent(std::string_view name) {
  for (const Component& c : kComponents) {
    // Compares the characters, not the pointers; the match is exact, case included.
    if (name == c.name) return &c;
  }
  return nullptr;
}

ComponentWindow WindowOf(const Component& c) {
  ComponentWindow window{};
  // Tab order 0 is a stop too, as btOpen has it; only negative values leave WS_TABSTOP out.
  window.style = WS_CHILD | WS_VISIBLE | (c.tab_order >= 0 ? WS_TABSTOP : 0);
  switch (c.kind) {
    case kPanel:
      window.window_class = PanelClass;
      window.style |= WS_CLIPCHILDREN;
      break;
    case kPageControl:
      window.window_class = PageControlClass;
      // The page control reads TCS_BOTTOM back from its window style when it measures and paints.
      window.style |= WS_CLIPCHILDREN | WS_CLIPSIBLINGS | ((c.flags & kTabsBottom) != 0 ? TCS_BOTTOM : 0);
      break;
    case kTabSheet:
      window.window_class = TabSheetClass;
      window.style |= WS_CLIPCHILDREN;
      break;
    case kLabel:
      window.window_class = L"Static";
      window.style |= SS_NOPREFIX | ((c.flags & kRightJustify) != 0 ? SS_RIGHT : SS_LEFT);
      break;
    case kListBox:
      window.window_class = L"ListBox";
      // Without LBS_NOINTEGRALHEIGHT the system would shorten the box to whole rows, and
      // lb_subanlage would lose part of its 67 pixels.
      window.style |= WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | LBS_HASSTRINGS;
      window.ex_style = WS_EX_CLIENTEDGE;
      break;
    case kBitButton:
      window.window_class = L"Button";
      window.style |= BS_OWNERDRAW;
      break;
  }
  return window;
}

}  // namespace qelt
