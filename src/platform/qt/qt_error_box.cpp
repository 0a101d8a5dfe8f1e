#include "platform/qt/qt_error_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>

#include "platform/application_title.h"

namespace qelt {

QtErrorBox::QtErrorBox() : QtErrorBox(RunningApplicationTitle()) {}

QtErrorBox::QtErrorBox(std::string title) : title_(std::move(title)) {}

void QtErrorBox::HandleError(const std::string& text) {
  QMessageBox box(QMessageBox::Critical, QString::fromStdString(title_),
                  QString::fromStdString(WithFullStop(text)), QMessageBox::Ok, QApplication::activeWindow());
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

}  // namespace qelt
