/*
 * Runs the Qt window and returns its event loop's exit code.
 */
#include "form/mod_qelt.h"

#include <QApplication>

#include "form/qt/mod_qelt_u1.h"
#include "platform/qt/qt_error_box.h"
#include "platform/qt/qt_message_dialog.h"

namespace qelt {

int RunMainWindow(int argc, char** argv) {
  QApplication application(argc, argv);
  return ShowMainWindow();
}

int ShowMainWindow() {
  QtMessageDialog messages;
  QtErrorBox errors;
  // Declared last, so it is destroyed before the two boxes it is given.
  TForm1 form(messages, errors);
  form.show();
  return QApplication::exec();
}

}  // namespace qelt
