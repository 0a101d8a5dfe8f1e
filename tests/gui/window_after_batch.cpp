// Form1 as the operator sees it after a batch with a plant selected, for pictures of the
// window (scripts/screenshot --after-batch ROW): the window beside the installation in
// DIR, the batch run by a click on btOpen with its messages kept rather than shown, then
// a click on row ROW of lb_subanlage. The window stays up until it is closed.

#include <QApplication>
#include <QCoreApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <string>

#include "form/qt/mod_qelt_u1.h"
#include "platform/qt/qt_error_box.h"
#include "support/recording_messages.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: qelt_window_after_batch DIR ROW\n");
    return 2;
  }
  const std::string directory = argv[1];
  const int row = std::stoi(argv[2]);
  QApplication application(argc, argv);
  qelt::test::RecordingMessages messages;
  qelt::QtErrorBox errors;
  qelt::TForm1 form(messages, errors, directory + "/mod_qelt");
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) return 1;

  auto* button = form.findChild<QPushButton*>(QStringLiteral("btOpen"));
  auto* plants = form.findChild<QListWidget*>(QStringLiteral("lb_subanlage"));
  if (button == nullptr || plants == nullptr || plants->item(row) == nullptr) return 1;
  QTest::mouseClick(button, Qt::LeftButton);
  // The batch runs on a thread of its own; its messages come through the event loop.
  while (form.BatchRunning()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  QTest::mouseClick(plants->viewport(), Qt::LeftButton, Qt::NoModifier,
                    plants->visualItemRect(plants->item(row)).center());
  for (const std::string& text : messages.texts) std::fprintf(stderr, "message: %s\n", text.c_str());
  return QApplication::exec();
}
