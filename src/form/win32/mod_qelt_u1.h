#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "form/batch_window.h"
#include "form/form_handlers.h"
#include "form/win32/bit_button.h"
#include "form/win32/form_components.h"
#include "form/win32/form_layout.h"
#include "form/win32/shutdown_block.h"
#include "form/win32/taskbar_progress.h"
#include "form/win32/window_objects.h"
#include "os/executable_path.h"
#include "os/file_system.h"
#include "platform/error_handler.h"
#include "platform/message_dialog.h"
#include "platform/win32/list_box_display_list.h"

namespace qelt {

// The main window, Form1, as a Win32 window built from its component table
// (form_components.h): the plant list, the button that runs the batch over all plants and
// the two result lists, of the last plant processed or of the plant selected since.
// Everything the tool works on lies beside `executable_path`. Here the form is made and
// its messages dispatched; where the components go and the order Tab takes are
// form_layout.h's, the drawing of the classic controls classic_controls.h's and
// bit_button.h's. The batch runs on a thread of its own (FormHandlers); meanwhile the
// form shows the busy cursor, follows the batch in lb_subanlage and on its taskbar
// button, and puts off being closed until the plant being updated is done.
class TForm1 : private BatchWindow {
 public:
  // Messages go to `messages`, errors that leave a handler to `errors`; both must
  // outlive the window, as must `file_system`, which the batch reads and writes through.
  // Creates the window hidden, then runs FormCreate.
  TForm1(MessageDialog& messages, ApplicationErrorHandler& errors,
         const std::string& executable_path = ExecutablePath(), FileSystem& file_system = SystemFileSystem());
  ~TForm1() override;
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

  // Whether a batch runs (or has just ended, its input still to be handled).
  bool BatchRunning() const { return handlers_.busy(); }
  // The taskbar button's progress goes to `taskbar` from now on (by default the shell's);
  // it must outlive the window.
  void set_taskbar(TaskbarProgress& taskbar) { taskbar_ = &taskbar; }
  // The same for the session's wait while a batch runs (by default the system's).
  void set_shutdown_block(ShutdownBlock& block) { shutdown_block_ = &block; }

  // The keys the form handles itself, before the message is dispatched: Tab and
  // Shift+Tab move through the tab order, Return presses the focused button. True when
  // `message` was one of them and must not be dispatched.
  bool PreTranslateMessage(const MSG& message);

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  // Each message the form handles, to its function: the answer, or none where the
  // system's default handling follows.
  std::optional<LRESULT> Handle(UINT message, WPARAM wparam, LPARAM lparam);
  std::optional<LRESULT> OnSize();
  std::optional<LRESULT> OnShowWindow(bool showing);
  std::optional<LRESULT> OnCommand(WPARAM wparam, LPARAM lparam);
  std::optional<LRESULT> OnDrawItem(const DRAWITEMSTRUCT& item);
  std::optional<LRESULT> OnActivate(bool inactive);
  std::optional<LRESULT> OnSetFocus();
  std::optional<LRESULT> OnSetCursor(WORD hit);
  std::optional<LRESULT> OnTimer(WPARAM timer);
  std::optional<LRESULT> OnClose();
  std::optional<LRESULT> OnEndSession(bool ending);
  std::optional<LRESULT> OnDestroy();

  void CreateComponents();
  int Scale(int pixels) const;

  // The event handlers; what they do is FormHandlers'.
  void FormCreate(const std::string& executable_path);
  void FormShow();
  void btOpenClick();
  void lb_subanlageClick();

  // BatchWindow: what the form does around a running batch.
  void WakeWindowThread() override;
  void BatchStarted(int plant_count) override;
  void SelectPlantRow(int row) override;
  void PlantsDone(int done, int plant_count) override;
  void BatchFailed() override;
  void BatchEnded() override;
  void CloseNow() override;
  // The cursor over the form as it is now, without waiting for the mouse to move.
  void RefreshCursor() const;

  ShellTaskbarProgress shell_taskbar_;
  TaskbarProgress* taskbar_ = &shell_taskbar_;
  SystemShutdownBlock system_shutdown_block_;
  ShutdownBlock* shutdown_block_ = &system_shutdown_block_;
  ListBoxDisplayList plant_list_;
  ListBoxDisplayList parameter_list_;
  ListBoxDisplayList unused_list_;
  FormHandlers handlers_;

  HWND hwnd_ = nullptr;
  // The form's window for the batch's thread, which must not read hwnd_: set once, before
  // any batch. A message posted to it once it is gone is dropped.
  HWND wake_window_ = nullptr;
  ComponentWindows controls_{};
  TabOrder tab_order_;
  Font font_;
  std::optional<MaskedBitmap> glyph_;  // btOpen's: normal and disabled, side by side
  HWND last_focus_ = nullptr;
  int dpi_ = 96;
  bool shown_ = false;
  bool destroyed_by_owner_ = false;
};

}  // namespace qelt
