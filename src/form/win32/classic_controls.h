#pragma once

#include <windows.h>

#include <commctrl.h>  // the tab control's TCS_ and TCM_ constants, and TCITEMW

namespace qelt {

// A page control with one page, drawn as the classic tab control draws itself, with
// user32 and gdi32 only. The manifest still has the system map the common-controls
// library for the themed standard controls; what drawing the tabs here saves at
// start-up is the tab control's and the image list's own work, and the picture library
// the image list loads. Its page is its one child window; the page's text is the tab's
// caption. TCS_BOTTOM puts the tab below the page.
//
// In this process it answers as a one-page tab control: TCM_GETITEMCOUNT (1 with a
// page), TCM_GETCURSEL (0), TCM_GETITEMW (the caption, for TCIF_TEXT) and
// TCM_ADJUSTRECT (FALSE: the page area of a control's rectangle; TRUE: the reverse).
// WM_COMMAND and WM_DRAWITEM go on to the top-level window.
inline constexpr wchar_t PageControlClass[] = L"TPageControl";
void RegisterPageControlClass(HINSTANCE instance);

// The containers, a panel and a page: they hold controls but handle none of their
// notifications, which go on to the top-level window, the form that owns every handler.
// A panel draws its lowered bevel itself, inside its own rectangle, so that its
// children's positions count from its outer edge. Both keep the font they are given.
inline constexpr wchar_t PanelClass[] = L"TPanel";
inline constexpr wchar_t TabSheetClass[] = L"TTabSheet";
void RegisterContainerClasses(HINSTANCE instance);

}  // namespace qelt
