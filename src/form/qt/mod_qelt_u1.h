#pragma once

#include <QWidget>
#include <memory>
#include <string>

#include "form/batch_window.h"
#include "form/form_handlers.h"
#include "os/executable_path.h"
#include "os/file_system.h"
#include "platform/message_dialog.h"
#include "platform/qt/qt_display_list.h"
#include "platform/qt/qt_error_box.h"

class QCloseEvent;
class QEvent;
class QShowEvent;

namespace Ui {
class TForm1;
}

namespace qelt {

// The main window, Form1: the plant list, the button that runs the batch over all
// plants and the two result lists, of the last plant processed or of the plant selected
// since. Everything the tool works on lies beside `executable_path`. The batch runs on a
// thread of its own (FormHandlers); meanwhile the form shows the busy cursor, follows the
// batch in lb_subanlage and puts off being closed until the plant being updated is done.
class TForm1 : public QWidget, private BatchWindow {
  Q_OBJECT

 public:
  // Messages go to `messages`, errors that leave a handler to `errors`; both must
  // outlive the window, as must `file_system`, which the batch reads and writes through.
  TForm1(MessageDialog& messages, ApplicationErrorHandler& errors,
         const std::string& executable_path = ExecutablePath(), QWidget* parent = nullptr,
         FileSystem& file_system = SystemFileSystem());
  ~TForm1() override;

  // Whether a batch runs (or has just ended, its input still to be handled).
  bool BatchRunning() const { return handlers_.busy(); }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The event handlers; what they do is FormHandlers'.
  void FormCreate(const std::string& executable_path);
  void FormShow();
  void btOpenClick();
  void lb_subanlageClick();

  void CentreOnScreen();

  // BatchWindow: what the form does around a running batch.
  void WakeWindowThread() override;
  // Runs what the batch handed over; called by name through the event loop.
  Q_INVOKABLE void RunBatchWork();
  void BatchStarted(int plant_count) override;
  void SelectPlantRow(int row) override;
  void PlantsDone(int done, int plant_count) override;
  void BatchFailed() override;
  void BatchEnded() override;
  void CloseNow() override;

  // Before ui_: setting up the form sends events to event(), which reads both.
  bool shown_ = false;
  // Centred with the window manager's frame, once it was known.
  bool centred_with_frame_ = false;
  std::unique_ptr<Ui::TForm1> ui_;
  QtDisplayList plant_list_;
  QtDisplayList parameter_list_;
  QtDisplayList unused_list_;
  FormHandlers handlers_;
};

}  // namespace qelt
