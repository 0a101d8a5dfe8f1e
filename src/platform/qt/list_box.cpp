#include "platform/qt/list_box.h"

#include <QStyledItemDelegate>

namespace qelt {

namespace {

// Draws items as usual but gives every row the list box's item height.
class FixedHeightDelegate final : public QStyledItemDelegate {
 public:
  explicit FixedHeightDelegate(ListBox& list) : QStyledItemDelegate(&list), list_(list) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), list_.itemHeight()};
  }

 private:
  ListBox& list_;
};

}  // namespace

ListBox::ListBox(QWidget* parent) : QListWidget(parent) {
  setItemDelegate(new FixedHeightDelegate(*this));
  setUniformItemSizes(true);
}

void ListBox::setItemHeight(int height) {
  item_height_ = height;
  doItemsLayout();
}

}  // namespace qelt
