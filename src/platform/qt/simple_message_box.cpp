#include "platform/qt/simple_message_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QScreen>
#include <QSpacerItem>
#include <algorithm>

namespace qelt {

SimpleMessageBox::SimpleMessageBox(Icon icon, const QString& title, const QString& text, QWidget* parent)
    : QMessageBox(icon, title, text, QMessageBox::Ok, parent) {
  setTextFormat(Qt::PlainText);
  setWindowModality(Qt::ApplicationModal);
  for (QAbstractButton* button : buttons()) button->setIcon(QIcon());
}

void SimpleMessageBox::showEvent(QShowEvent* event) {
  // QMessageBox sizes itself here, breaking long lines; the text is fitted afterwards.
  QMessageBox::showEvent(event);
  FitText();
}

bool SimpleMessageBox::event(QEvent* event) {
  // QMessageBox sizes itself anew at every layout request.
  const bool handled = QMessageBox::event(event);
  if (event->type() == QEvent::LayoutRequest && isVisible()) FitText();
  return handled;
}

void SimpleMessageBox::FitText() {
  auto* grid = qobject_cast<QGridLayout*>(layout());
  auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  if (grid == nullptr || label == nullptr) return;

  // The indent that QMessageBox puts before the text stands for the icon; without one
  // it is an empty column, which goes with the gap after it. Only the button row, which
  // spans every column, has more than one column.
  if (icon() == QMessageBox::NoIcon) {
    for (int i = grid->count() - 1; i >= 0; --i) {
      int row = 0;
      int column = 0;
      int rows = 0;
      int columns = 0;
      grid->getItemPosition(i, &row, &column, &rows, &columns);
      if (QSpacerItem* spacer = grid->itemAt(i)->spacerItem();
          spacer != nullptr && column == 0 && columns == 1) {
        grid->removeItem(spacer);
        delete spacer;
      }
    }
    grid->setHorizontalSpacing(0);
  }

  const QScreen* on = screen();
  const int screen_width = on != nullptr ? on->availableGeometry().width() : 1024;
  label->setWordWrap(false);
  grid->invalidate();
  int width = grid->totalMinimumSize().width();
  if (width > screen_width) {
    label->setWordWrap(true);
    grid->invalidate();
    width = screen_width;
  }
  // Room for the caption, as QMessageBox leaves it.
  const QFontMetrics caption(QApplication::font("QMdiSubWindowTitleBar"));
  width = std::max(width, std::min(caption.horizontalAdvance(windowTitle()) + 50, screen_width));
  grid->activate();
  const int height =
      grid->hasHeightForWidth() ? grid->totalHeightForWidth(width) : grid->totalMinimumSize().height();
  setFixedSize(width, height);
  adjustPosition(parentWidget());
  // As QMessageBox does: the layout requests this fitting posted are answered by it.
  QCoreApplication::removePostedEvents(this, QEvent::LayoutRequest);
}

}  // namespace qelt
