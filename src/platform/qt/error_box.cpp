/*
 * Shows error texts in a critical message box. ErrorBox keeps the caption, by default the running
 * application's title, and HandleError returns only once the box is closed.
 */
#include "platform/qt/error_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>

#include "platform/application_title.h"
#include "platform/qt/qt_message_dialog.h"

namespace qelt {

void ShowErrorBox(const std::string& title, const std::string& text, QWidget* parent) {
  QMessageBox box(QMessageBox::Critical, QString::fromStdString(title),
                  QString::fromStdString(WithFullStop(text)), QMessageBox::Ok, parent);
  // Otherwise Qt could take an error text that resembles markup for rich text.
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

ErrorBox::ErrorBox() : ErrorBox(RunningApplicationTitle()) {}

ErrorBox::ErrorBox(std::string title) : title_(std::move(title)) {}

void ErrorBox::HandleError(const std::string& text) {
  ShowErrorBox(title_, text, QApplication::activeWindow());
}

}  // namespace qelt
