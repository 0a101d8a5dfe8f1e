#pragma once

#include <QWidget>
#include <memory>
#include <string>

#include "app/form_handlers.h"
#include "os/executable_path.h"
#include "platform/message_dialog.h"
#include "platform/qt/error_box.h"
#include "platform/qt/list_widget_display_list.h"

class QShowEvent;

namespace Ui {
class TForm1;
}

namespace qelt {

// The main window, Form1: the plant list, the button that runs the batch over all
// plants and the two result lists of the last plant processed. Everything the tool
// works on lies beside `executable_path`.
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

 private:
  // The three event handlers; what they do is FormHandlers'.
  void FormCreate(const std::string& executable_path);
  void FormShow();
  void btOpenClick();

  void CentreOnScreen();

  std::unique_ptr<Ui::TForm1> ui_;
  ListWidgetDisplayList plant_list_;
  ListWidgetDisplayList parameter_list_;
  ListWidgetDisplayList unused_list_;
  FormHandlers handlers_;
  bool shown_ = false;
};

}  // namespace qelt
