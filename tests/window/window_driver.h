#pragma once

// What the window scenarios do with Form1 and read from it, whatever draws it. Each
// window's test program implements the driver over its own form, with real input
// events and the toolkit's real error box, and defines MakeWindowDriver.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "os/file_system.h"
#include "platform/message_dialog.h"

namespace qelt::test {

// An error box as the operator saw it.
struct SeenErrorBox {
  std::string title;
  std::string text;
  bool stop_icon = false;
  bool on_window_thread = false;  // shown by the thread that made the form
};

enum class ArrowKey { kUp, kDown };
enum class ButtonKey { kReturn, kSpace };

class WindowDriver {
 public:
  virtual ~WindowDriver() = default;

  // Builds Form1 for a program in `directory`, its messages to `messages`, its errors to
  // the toolkit's error box captioned `title` and its files through `file_system`, shows
  // it and waits until it is up.
  virtual void Start(const std::filesystem::path& directory, MessageDialog& messages,
                     const std::string& title, FileSystem& file_system) = 0;

  // Clicks btOpen and handles the form's events until the batch is over; every error box
  // that opens meanwhile is answered with OK and returned.
  std::vector<SeenErrorBox> PressOpen() {
    StartBatch();
    return FinishBatch();
  }
  // Clicks btOpen and returns as soon as the click is handled; every error box that opens
  // until FinishBatch is answered with OK.
  virtual void StartBatch() = 0;
  // Handles the form's events until the batch is over; the error boxes since StartBatch.
  virtual std::vector<SeenErrorBox> FinishBatch() = 0;
  // Handles the form's events until `done` holds; false when a minute passes first (a
  // bound for a hang: on a loaded machine a plant's flushes alone may take seconds).
  virtual bool HandleEventsUntil(const std::function<bool()>& done) = 0;

  // Handles the events that wait for the form's thread now: a marker of the driver's own
  // is posted behind them and handled last. False when a minute passes first.
  virtual bool HandleWaitingEvents() = 0;

  // A message sent to the form from another thread, the form's events handled meanwhile:
  // how long it took to be answered.
  virtual std::chrono::microseconds TimeToAnswer() = 0;
  // Whether the cursor over that component ("Form1": the form) is the system's busy one.
  virtual bool BusyCursorOver(const char* component) = 0;
  // A click on btOpen; a key pressed on it, which is given the focus first. Neither waits
  // for a batch.
  virtual void ClickOpen() = 0;
  virtual void PressKeyOnOpen(ButtonKey key) = 0;
  // A click on btOpen that waits in the window's queue until the form's events are next
  // handled.
  virtual void QueueClickOnOpen() = 0;
  // The operator closes the window with its close box.
  virtual void Close() = 0;
  // The form is destroyed, as the program's end destroys it; returns once it is gone.
  virtual void Destroy() = 0;
  // Whether the window is still up.
  virtual bool IsOpen() const = 0;

  // A click on row `row` of lb_subanlage.
  virtual void ClickPlant(int row) = 0;
  // lb_subanlage takes the focus, as by the Tab key.
  virtual void FocusPlantList() = 0;
  // An arrow key pressed in lb_subanlage, which is given the focus first.
  virtual void PressInPlantList(ArrowKey key) = 0;
  // The row selected in lb_subanlage; -1 for none.
  virtual int SelectedPlant() const = 0;
  // The items of one of the form's list boxes, by its name.
  virtual std::vector<std::string> Items(const char* list_box) const = 0;
};

// The driver of this test program's window.
std::unique_ptr<WindowDriver> MakeWindowDriver();

}  // namespace qelt::test
