#include "startup_probe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

namespace qelt::bench {

namespace {

class FirstPaintWatcher final : public QObject {
 public:
  explicit FirstPaintWatcher(QCoreApplication& application) : QObject(&application) {
    application.installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !seen_ && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow()) {
      seen_ = true;
      // Queued, so that this paint, the children's and the flush to the screen finish first.
      QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  bool seen_ = false;
};

}  // namespace

void QuitAfterFirstWindowPaint() { new FirstPaintWatcher(*QCoreApplication::instance()); }

}  // namespace qelt::bench
