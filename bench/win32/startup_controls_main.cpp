// The second yardstick of the Win32 start-up benchmark: the form's eleven child windows
// and nothing else, in the tool's positions and with the tool's manifest, ended as the
// bare window is. Plain windows stand for the panel, the page controls and their pages;
// the labels, list boxes and button are the system's own. What this costs over the bare
// window is what the form's make-up costs under Wine before the tool does anything.
#include <windows.h>

#include <initializer_list>

#include "yardstick.h"

namespace {

HWND Child(const wchar_t* window_class, const wchar_t* text, DWORD style, int left, int top, int width,
           int height, HWND parent, DWORD ex_style = 0) {
  return CreateWindowExW(ex_style, window_class, text, WS_CHILD | WS_VISIBLE | style, left, top, width,
                         height, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
}

}  // namespace

int main() {
  HWND window = qelt::bench::CreateYardstickWindow();
  constexpr DWORD list = WS_VSCROLL | LBS_NOINTEGRALHEIGHT | LBS_HASSTRINGS;
  constexpr const wchar_t* plain = qelt::bench::YardstickClass;
  HWND panel = Child(plain, L"", 0, 0, 0, 466, 173, window);
  HWND left_pages = Child(plain, L"", 0, 1, 1, 212, 171, panel);
  HWND actions = Child(plain, L"", 0, 4, 21, 204, 146, left_pages);
  Child(L"Static", L"Anlagen", SS_RIGHT, 17, 14, 40, 14, actions);
  HWND plants = Child(L"ListBox", L"", list, 68, 12, 121, 67, actions, WS_EX_CLIENTEDGE);
  Child(L"Static", L"181 .... 188", 0, 66, 88, 54, 14, actions);
  Child(L"Button", L"Parameter eintragen", 0, 14, 110, 177, 25, actions);
  HWND right_pages = Child(plain, L"", 0, 213, 1, 252, 171, panel);
  HWND parameters = Child(plain, L"", 0, 4, 4, 244, 146, right_pages);
  Child(L"ListBox", L"", list, 6, 3, 169, 131, parameters, WS_EX_CLIENTEDGE);
  Child(L"ListBox", L"", list, 182, 3, 55, 130, parameters, WS_EX_CLIENTEDGE);
  for (const wchar_t* plant : {L"Kläranlage Nord", L"Klärwerk Süd", L"Großenhain"}) {
    SendMessageW(plants, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(plant));
  }
  return qelt::bench::ShowAndEnd(window);
}
