#include "app/mod_qelt.h"

#include <QApplication>

#include "app/mod_qelt_u1.h"
#include "platform/qt/error_box.h"
#include "platform/qt/qt_message_dialog.h"
#include "platform/qt/startup_probe.h"

namespace qelt {

int RunMainWindow(int argc, char** argv, bool quit_when_shown) {
  QApplication application(argc, argv);
  QtMessageDialog messages;
  ErrorBox errors;
  TForm1 form(messages, errors);
  if (quit_when_shown) QuitAfterFirstPaint(form);
  form.show();
  return QApplication::exec();
}

}  // namespace qelt
