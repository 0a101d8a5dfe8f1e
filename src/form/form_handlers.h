#pragma once

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "batch/plant_configuration.h"
#include "form/batch_window.h"
#include "form/window_thread_queue.h"
#include "os/file_system.h"
#include "paramfile/special_calculations.h"
#include "platform/display_list.h"
#include "platform/error_handler.h"
#include "platform/message_dialog.h"

namespace qelt {

// What Form1's event handlers do, whatever draws the window: the Qt form and the Win32
// form each hand in their three list boxes and themselves as the batch's window, and call
// these from their own events, on the window's thread. Every error that leaves a handler
// goes to the error handler; the window stays usable.
//
// The batch runs on a thread of its own, so that the form repaints and answers while a
// plant's file is slow to come or locked by another run. Everything it shows goes through
// the window's thread: each message box and error box is shown there, in the batch's
// order, while the batch waits for its answer.
class FormHandlers {
 public:
  // All six must outlive this object; so must `file_system`, which the batch reads and
  // writes through.
  FormHandlers(MessageDialog& messages, ApplicationErrorHandler& errors, DisplayList& plant_list,
               DisplayList& parameter_list, DisplayList& unused_list, BatchWindow& window,
               FileSystem& file_system = SystemFileSystem());
  // A batch still running is stopped as by AbandonBatch, and waited for: never from
  // within work the batch handed over (asserted), which the batch may be waiting for.
  ~FormHandlers();
  FormHandlers(const FormHandlers&) = delete;
  FormHandlers& operator=(const FormHandlers&) = delete;

  // Window created: finds the configuration beside the executable.
  void FormCreate(const std::string& executable_path);
  // Window shown for the first time: lists the plants.
  void FormShow();
  // "Parameter eintragen": starts the batch that enters the special calculations for every
  // plant in turn, and returns. While it runs each plant's row is selected as it is
  // updated; the lists are empty (also under its message boxes) and then show the result
  // of the last plant reached, on which the selection rests; after an error, and for a
  // plant whose lock wait a close ended, both lists stay empty. A plant whose previous
  // content could not be kept is followed by a message box that says so, before the next
  // plant begins. Each plant's report is kept until the next press. While a batch runs,
  // and until the input it met has been handled, a press does nothing.
  void btOpenClick();
  // A plant selected in lb_subanlage, by its row from 0 (-1: none): the lists show what
  // the last batch did to that plant, and stay empty for a plant whose file was not
  // opened or that the batch did not reach. Before the first batch, and for no
  // selection, nothing changes. While a batch runs the selection is put back on its plant.
  void lb_subanlageClick(int row);
  // The window is asked to close: true when it may close now. While a batch runs, false:
  // the plant being updated finishes (unless it still waits for another run's lock: that
  // wait ends at once, and the plant is neither written nor reported), no further plant
  // is begun, and then the window is told to close (BatchWindow::CloseNow).
  bool FormCloseQuery();

  // Whether a batch runs: from the press until BatchWindow::BatchEnded.
  bool running() const { return state_ == State::kRunning; }
  // Whether a batch runs, or has ended with input it met still to be handled.
  bool busy() const { return state_ != State::kIdle; }
  // Woken by BatchWindow::WakeWindowThread: runs on the window's thread what the batch
  // handed over.
  void RunQueued() { queue_.RunQueued(); }
  // After BatchWindow::BatchEnded, once the input that came meanwhile has been handled.
  void AcceptInput();
  // The window goes while a batch may run (it is destroyed, or the session ends): the
  // plant being updated finishes without showing more boxes (a wait for another run's lock
  // ends at once, as for a close), no further plant is begun, and this returns once the
  // batch's thread has ended. Nothing the batch would have
  // shown is shown, and no further batch can start. Called from within work the batch
  // handed over (the session ends while one of its boxes stands), it returns at once
  // without waiting: the batch may be waiting for that very work, and none runs while a
  // file is being written. The window's end, later, waits.
  void AbandonBatch();

 private:
  enum class State { kIdle, kRunning, kEnding };

  // The batch's side of the message dialog and of the error handler, one adapter for
  // both: each box goes to the window's thread, and the batch waits for its answer.
  class BatchBoxes final : public MessageDialog, public ApplicationErrorHandler {
   public:
    explicit BatchBoxes(FormHandlers& form) : form_(form) {}
    void ShowMessage(const std::string& text) override;
    void HandleError(const std::string& text) override;

   private:
    FormHandlers& form_;
  };

  // On the batch's thread.
  void RunBatchThread(std::stop_token stop);
  void BeginPlant(int plant);
  void FinishPlant(int plant, const std::string& path, const UpdateReport& report);
  // On the window's thread, handed over by the batch.
  void PlantBegun(int plant);
  void PlantDone(int plant, const UpdateReport& report);
  void Failed(const std::string& text);
  void EndBatch();

  // The lists show what the update of one plant wrote and left free.
  void ShowResult(const UpdateReport& report);

  MessageDialog& messages_;
  ApplicationErrorHandler& errors_;
  DisplayList& plant_list_;
  DisplayList& parameter_list_;
  DisplayList& unused_list_;
  BatchWindow& window_;
  WindowThreadQueue queue_;
  BatchBoxes batch_boxes_{*this};
  PlantConfiguration plants_;
  // Used by the batch's thread alone while a batch runs.
  SpecialCalculationEntry entry_;

  // The window's thread's own.
  State state_ = State::kIdle;
  int plant_count_ = 0;  // of the running batch
  int batch_row_ = -1;   // the row of the plant the batch is at
  bool failed_ = false;  // an error ended the batch
  bool close_asked_ = false;
  bool abandoned_ = false;
  // The last batch's reports, plant 1 first, up to the last plant it finished; none
  // before the first batch.
  std::optional<std::vector<UpdateReport>> results_;

  // Last: it ends before what it uses goes.
  std::jthread batch_;
};

}  // namespace qelt
