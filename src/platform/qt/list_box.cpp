#include "platform/qt/list_box.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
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

bool ListBox::event(QEvent* event) {
  // The frame's own paint event (the viewport paints the items).
  if (event->type() != QEvent::Paint || frameWidth() <= 0) return QListWidget::event(event);
  QPainter painter(this);
  const QRect r = rect();
  const int width = frameWidth();
  // One ring of the frame: top and left in the first colour, bottom and right in the second.
  const auto ring = [&](int inset, const QColor& top_left, const QColor& bottom_right) {
    const QRect edge = r.adjusted(inset, inset, -inset, -inset);
    painter.fillRect(QRect(edge.left(), edge.top(), edge.width(), 1), top_left);
    painter.fillRect(QRect(edge.left(), edge.top(), 1, edge.height()), top_left);
    painter.fillRect(QRect(edge.left(), edge.bottom(), edge.width(), 1), bottom_right);
    painter.fillRect(QRect(edge.right(), edge.top(), 1, edge.height()), bottom_right);
  };
  // An outline in the frame's shade, and the list's own background inside it.
  const QPalette& colours = palette();
  ring(0, colours.color(QPalette::Mid), colours.color(QPalette::Mid));
  for (int inset = 1; inset < width; ++inset)
    ring(inset, colours.color(QPalette::Base), colours.color(QPalette::Base));
  return true;
}

void ListBox::paintEvent(QPaintEvent* event) {
  QListWidget::paintEvent(event);
  if (count() != 0 || !hasFocus()) return;
  QPainter painter(viewport());
  QStyleOptionFocusRect option;
  option.initFrom(this);
  option.rect = QRect(0, 0, viewport()->width(), item_height_);
  option.backgroundColor = palette().color(QPalette::Base);
  style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}

void ListBox::focusInEvent(QFocusEvent* event) {
  QListWidget::focusInEvent(event);
  viewport()->update();
}

void ListBox::focusOutEvent(QFocusEvent* event) {
  QListWidget::focusOutEvent(event);
  viewport()->update();
}

}  // namespace qelt
