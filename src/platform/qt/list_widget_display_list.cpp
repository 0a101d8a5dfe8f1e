/*
 * Forwards clearing and appending to a borrowed QListWidget, reading each item as UTF-8.
 */
#include "platform/qt/list_widget_display_list.h"

#include <QListWidget>
#include <QString>

namespace qelt {

void ListWidgetDisplayList::Clear() { list_.clear(); }

void ListWidgetDisplayList::Append(std::string item) { list_.addItem(QString::fromStdString(item)); }

}  // namespace qelt
