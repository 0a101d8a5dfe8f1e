#include "platform/qt/qt_message_dialog.h"

#include <QApplication>
#include <QString>

#include "platform/application_title.h"
#include "platform/qt/simple_message_box.h"

namespace qelt {

QtMessageDialog::QtMessageDialog() : QtMessageDialog(RunningApplicationTitle()) {}

QtMessageDialog::QtMessageDialog(std::string title) : title_(std::move(title)) {}

void QtMessageDialog::ShowMessage(const std::string& text) {
  // Plain text, so that a path with '<' in it shows as it is; "\r\n" is a line break.
  QString shown = QString::fromStdString(text);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));

  SimpleMessageBox box(QMessageBox::NoIcon, QString::fromStdString(title_), shown,
                       QApplication::activeWindow());
  box.exec();
}

}  // namespace qelt
