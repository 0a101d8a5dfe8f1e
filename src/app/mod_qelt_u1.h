#pragma once

#include <QWidget>
#include <memory>
#include <string>

#include "app/form_handlers.h"
#include "os/executable_path.h"
#include "platform/message_dialog.h"
#include "platform/qt/qt_display_list.h"
#include "platform/qt/qt_error_box.h"

class QEvent;
class QShowEvent;

namespace Ui {
class TForm1;
}

namespace qelt {

// The main window, Form1: the plant list, the button that runs the batch over all
// plants and the two result lists, of the last plant processed or of the plant selected
// since. Everything the tool works on lies beside `executable_path`.
class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // Messages go to `messages`, errors that leave a handler to `errors`; both must
  // outlive the window.
  TForm1(MessageDialog& messages, ApplicationErrorHandler& errors,
         const std::string& executable_path = ExecutablePath(), QWidget* parent = nullptr);
  ~TForm1() override;

 protected:
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The event handlers; what they do is FormHandlers'.
  void FormCreate(const std::string& executable_path);
  void FormShow();
  void btOpenClick();
  void lb_subanlageClick();

  void CentreOnScreen();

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
