/*
 * Answers modal message boxes for the window tests from a timer that ticks every 10 ms, because a
 * box opened with a blocking call lets nothing but its own event loop run. Each tick looks for a
 * visible modal box; once one is found, its properties are copied into a SeenBox and its OK button
 * is clicked. The one-shot and the scoped answerer share these two steps and differ in when their
 * timer ends. WaitForBatch needs no timer, as it handles events itself.
 */
#include "gui_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <QTimer>

namespace qelt::test {

namespace {

// Records what `box` shows and presses its OK button.
void RecordAndConfirm(QMessageBox& box, SeenBox& seen, const std::function<void(QMessageBox&)>& while_open) {
  seen.seen = true;
  seen.title = box.windowTitle();
  seen.text = box.text();
  seen.text_format = box.textFormat();
  seen.icon = box.icon();
  seen.modality = box.windowModality();
  seen.standard_buttons = box.standardButtons();
  seen.button_count = static_cast<int>(box.buttons().size());
  seen.on_window_thread =
      box.thread() == QCoreApplication::instance()->thread() && QThread::currentThread() == box.thread();
  // This has to run before the click, which closes the box.
  if (while_open) while_open(box);
  if (QAbstractButton* ok = box.button(QMessageBox::Ok); ok != nullptr) {
    QTest::mouseClick(ok, Qt::LeftButton);
  } else {
    ADD_FAILURE() << "the box has no OK button";
    // Without a button to press, the box must still be closed, or its event loop would keep the
    // test waiting.
    box.reject();
  }
}

QMessageBox* OpenMessageBox() {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  return box != nullptr && box->isVisible() ? box : nullptr;
}

}  // namespace

MessageBoxAnswerer::MessageBoxAnswerer() : timer_(new QTimer(QApplication::instance())) {
  QObject::connect(timer_, &QTimer::timeout, [this] {
    if (QMessageBox* box = OpenMessageBox()) RecordAndConfirm(*box, boxes_.emplace_back(), {});
  });
  timer_->start(10);
}

// The timer's lambda holds this, so the timer must not outlive the object.
MessageBoxAnswerer::~MessageBoxAnswerer() { delete timer_; }

bool WaitForBatch(const qelt::TForm1& form) {
  QElapsedTimer waited;
  waited.start();
  while (form.BatchRunning()) {
    if (waited.elapsed() > 60000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
  return true;
}

// Returns at once, so call it before the box opens; `seen` is written later and must live until
// then.
void AnswerNextMessageBox(SeenBox& seen, std::function<void(QMessageBox&)> while_open) {
  auto* timer = new QTimer(QApplication::instance());
  auto* waited = new QElapsedTimer;
  waited->start();
  QObject::connect(timer, &QTimer::timeout, [timer, waited, &seen, while_open] {
    QMessageBox* box = OpenMessageBox();
    if (box == nullptr) {
      if (waited->elapsed() < 5000) return;
      ADD_FAILURE() << "no message box opened";
      for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* stray = qobject_cast<QMessageBox*>(top); stray != nullptr && stray->isVisible())
          stray->reject();
      }
    } else {
      RecordAndConfirm(*box, seen, while_open);
    }
    timer->stop();
    // The timer is still emitting timeout here, so it is deleted from the event loop later.
    timer->deleteLater();
    delete waited;
  });
  timer->start(10);
}

}  // namespace qelt::test
