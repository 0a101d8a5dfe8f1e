#pragma once

#include <QListWidget>

namespace qelt {

// A list box whose items all have the same height, set in the form description.
class ListBox : public QListWidget {
  Q_OBJECT
  Q_PROPERTY(int itemHeight READ itemHeight WRITE setItemHeight)

 public:
  explicit ListBox(QWidget* parent = nullptr);

  int itemHeight() const { return item_height_; }
  void setItemHeight(int height);

 private:
  int item_height_ = 14;
};

}  // namespace qelt
