/*
 * Passes Clear and Append on to the borrowed QListWidget, converting UTF-8 to QString.
 */
#include "platform/qt/qt_display_list.h"

#include <QListWidget>
#include <QString>

namespace qelt {

void QtDisplayList::Clear() { list_.clear(); }

void QtDisplayList::Append(std::string item) { list_.addItem(QString::fromStdString(item)); }

}  // namespace qelt
