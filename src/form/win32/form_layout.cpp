#include "form/win32/form_layout.h"

#include <commctrl.h>  // TCM_ADJUSTRECT, which the page control answers

#include <algorithm>
#include <vector>

#include "form/win32/window_objects.h"

namespace qelt {

namespace {

// Moves `window` to `to` (in its parent's client coordinates) unless it is there: under
// Wine every move costs a round trip to the server, and the form lays itself out again
// on each WM_SIZE, most of which change nothing.
void MoveUnlessThere(HWND window, const RECT& to) {
  RECT now;
  GetWindowRect(window, &now);
  MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&now), 2);
  if (EqualRect(&now, &to) == FALSE)
    MoveWindow(window, to.left, to.top, to.right - to.left, to.bottom - to.top, TRUE);
}

// The page area of a page control, in its own client coordinates.
RECT PageArea(HWND page_control) {
  RECT page;
  GetClientRect(page_control, &page);
  SendMessageW(page_control, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&page));
  return page;
}

void LayOutPages(HWND page_control, const ComponentWindows& windows) {
  const RECT page = PageArea(page_control);
  for (std::size_t i = 0; i < kComponentCount; ++i) {
    if (kComponents[i].kind == ComponentKind::kTabSheet && GetParent(windows[i]) == page_control) {
      MoveUnlessThere(windows[i], page);
    }
  }
}

}  // namespace

RECT PlacementOf(const Component& c, HWND parent, HDC measure, const std::wstring& caption, int dpi) {
  // A page fills its page control's page area from the start, so that the layout has
  // nothing to move.
  if (c.kind == ComponentKind::kTabSheet) return PageArea(parent);
  RECT rect{Scaled(c.left, dpi), Scaled(c.top, dpi), 0, 0};
  int width = Scaled(c.width, dpi);
  if (c.kind == ComponentKind::kLabel) {
    // A label is at least as wide as its caption, as the form's auto-sized labels are:
    // above 96 dpi the font does not grow exactly in step with the form, and a static
    // control wraps what does not fit. A right-justified label grows to the left.
    SIZE text{};
    GetTextExtentPoint32W(measure, caption.c_str(), static_cast<int>(caption.size()), &text);
    if (text.cx > width) {
      if ((c.flags & kRightJustify) != 0) rect.left -= text.cx - width;
      width = text.cx;
    }
  }
  rect.right = rect.left + width;
  rect.bottom = rect.top + Scaled(c.height, dpi);
  return rect;
}

void AlignComponents(HWND form, const ComponentWindows& windows, int dpi) {
  // What each parent has left; a panel's bevel is inside it, one pixel wide.
  struct Space {
    HWND parent;
    RECT rest;
  };
  RECT client;
  GetClientRect(form, &client);
  std::vector<Space> spaces{{form, client}};
  auto space_of = [&](HWND parent) -> RECT& {
    for (Space& s : spaces) {
      if (s.parent == parent) return s.rest;
    }
    RECT rect;
    GetClientRect(parent, &rect);
    spaces.push_back({parent, rect});
    return spaces.back().rest;
  };
  for (std::size_t i = 0; i < kComponentCount; ++i) {
    const Component& c = kComponents[i];
    if ((c.flags & (kAlignLeft | kAlignClient)) == 0) continue;
    HWND window = windows[i];
    RECT& rest = space_of(c.parent == ComponentId::Form1 ? form : windows[IndexOf(c.parent)]);
    RECT to = rest;
    if ((c.flags & kAlignLeft) != 0) {
      to.right = std::min(rest.right, rest.left + Scaled(c.width, dpi));
      rest.left = to.right;
    } else {
      rest.left = rest.right;
    }
    MoveUnlessThere(window, to);
    if (c.kind == ComponentKind::kPanel) {
      RECT inner;
      GetClientRect(window, &inner);
      InflateRect(&inner, -1, -1);
      spaces.push_back({window, inner});
    }
    if (c.kind == ComponentKind::kPageControl) LayOutPages(window, windows);
  }
}

TabOrder::TabOrder() {
  auto add_children = [&](auto&& self, ComponentId parent) -> void {
    std::vector<std::size_t> children;
    for (std::size_t i = 0; i < kComponentCount; ++i) {
      if (kComponents[i].parent == parent) children.push_back(i);
    }
    std::stable_sort(children.begin(), children.end(), [](std::size_t a, std::size_t b) {
      return kComponents[a].tab_order < kComponents[b].tab_order;
    });
    for (std::size_t child : children) {
      if (kComponents[child].tab_order >= 0) stops_[count_++] = child;
      self(self, kComponents[child].id);
    }
  };
  add_children(add_children, ComponentId::Form1);
}

HWND TabOrder::First(const ComponentWindows& windows) const {
  return count_ > 0 ? windows[stops_[0]] : nullptr;
}

int TabOrder::StopOf(HWND window, HWND form, const ComponentWindows& windows) const {
  for (; window != nullptr && window != form; window = GetParent(window)) {
    for (std::size_t i = 0; i < count_; ++i) {
      if (windows[stops_[i]] == window) return static_cast<int>(i);
    }
  }
  return -1;
}

HWND TabOrder::Next(HWND focus, bool back, HWND form, const ComponentWindows& windows) const {
  if (count_ == 0) return nullptr;
  const int at = StopOf(focus, form, windows);
  const auto n = static_cast<int>(count_);
  const int step = back ? n - 1 : 1;
  int next = at < 0 ? 0 : (at + step) % n;
  for (int tried = 0; tried < n; ++tried) {
    HWND candidate = windows[stops_[static_cast<std::size_t>(next)]];
    if (IsWindowVisible(candidate) && IsWindowEnabled(candidate)) return candidate;
    next = (next + step) % n;
  }
  return nullptr;
}

}  // namespace qelt
