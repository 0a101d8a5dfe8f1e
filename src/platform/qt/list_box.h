#pragma once

#include <QListWidget>

namespace qelt {

// A list box whose items all have the same height, set in the form description. With
// the focus and no items it shows a focus frame where the first item would be, as
// Windows does, so that Tab onto an empty list box shows where the focus went. Its
// border is drawn as filled strips, which stay whole at any scaling (the style's lines
// of one pixel fall between device pixels at 150 % and vanish).
class ListBox : public QListWidget {
  Q_OBJECT
  Q_PROPERTY(int itemHeight READ itemHeight WRITE setItemHeight)

 public:
  explicit ListBox(QWidget* parent = nullptr);

  int itemHeight() const { return item_height_; }
  void setItemHeight(int height);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  int item_height_ = 14;
};

}  // namespace qelt
