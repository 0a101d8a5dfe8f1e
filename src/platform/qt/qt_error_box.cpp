/*
 * Runs each error text through WithFullStop and shows it in a SimpleMessageBox, whose nested event
 * loop holds the caller in HandleError until the box closes.
 */
#include "platform/qt/qt_error_box.h"

#include <QApplication>
#include <QString>

#include "platform/application_title.h"
#include "platform/qt/simple_message_box.h"

namespace qelt {

QtErrorBox::QtErrorBox() : QtErrorBox(RunningApplicationTitle()) {}

QtErrorBox::QtErrorBox(std::string title) : title_(std::move(title)) {}

void QtErrorBox::HandleError(const std::string& text) {
  SimpleMessageBox box(QMessageBox::Critical, QString::fromStdString(title_),
                       QString::fromStdString(WithFullStop(text)), QApplication::activeWindow());
  box.exec();
}

}  // namespace qelt
