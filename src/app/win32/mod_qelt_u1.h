#pragma once

#include <windows.h>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "app/form_handlers.h"
#include "app/win32/classic_controls.h"
#include "app/win32/window_objects.h"
#include "os/executable_path.h"
#include "platform/error_handler.h"
#include "platform/message_dialog.h"
#include "platform/win32/list_box_display_list.h"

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

// The main window, Form1, as a Win32 window built from its component table: the plant
// list, the button that runs the batch over all plants and the two result lists, of the
// last plant processed or of the plant selected since. Everything the tool works on lies
// beside `executable_path`.
class TForm1 {
 public:
  static constexpr std::size_t ComponentCount = 11;

  // Messages go to `messages`, errors that leave a handler to `errors`; both must
  // outlive the window. Creates the window hidden, then runs FormCreate.
  TForm1(MessageDialog& messages, ApplicationErrorHandler& errors,
         const std::string& executable_path = ExecutablePath());
  ~TForm1();
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  // The form's window; null once the operator has closed it.
  HWND hwnd() const { return hwnd_; }
  // The window of a component.
  HWND Control(ComponentId id) const;
  // The window of the component of that name ("Form1" is the form); null for none.
  HWND Control(std::string_view name) const;

  // Centres the form on the screen and shows it; the first time, FormShow runs.
  void Show(int show_command = SW_SHOWNORMAL);

  // The keys the form handles itself, before the message is dispatched: Tab and
  // Shift+Tab move through the tab order, Return presses the focused button. True when
  // `message` was one of them and must not be dispatched.
  bool PreTranslateMessage(const MSG& message);

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);

  void CreateComponents();
  void Layout();
  void LayOutPages(HWND page_control);
  void DrawBitButton(const DRAWITEMSTRUCT& item) const;
  int Scale(int pixels) const;
  // The tab stop that `window` is or lies inside; -1 when none.
  int TabStopOf(HWND window) const;

  // The event handlers; what they do is FormHandlers'.
  void FormCreate(const std::string& executable_path);
  void FormShow();
  void btOpenClick();
  void lb_subanlageClick();

  ListBoxDisplayList plant_list_;
  ListBoxDisplayList parameter_list_;
  ListBoxDisplayList unused_list_;
  FormHandlers handlers_;

  HWND hwnd_ = nullptr;
  std::array<HWND, ComponentCount> controls_{};
  std::array<int, ComponentCount> tab_ring_{};  // component indices in tab order
  std::size_t tab_stops_ = 0;
  Font font_;
  std::optional<MaskedBitmap> glyph_;  // btOpen's: normal and disabled, side by side
  HWND last_focus_ = nullptr;
  int dpi_ = 96;
  bool shown_ = false;
  bool destroyed_by_owner_ = false;
};

}  // namespace qelt
