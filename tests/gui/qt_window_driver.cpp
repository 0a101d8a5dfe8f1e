// The window scenarios' driver for the Qt form: real mouse and key events through
// QTest, the real error box answered by a click on its OK button.

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "form/qt/mod_qelt_u1.h"
#include "gui_support.h"
#include "platform/qt/qt_error_box.h"
#include "window/window_driver.h"

namespace qelt::test {

namespace {

using Clock = std::chrono::steady_clock;

// Answers the probe event that TimeToAnswer posts to the form: tells the thread that waits.
class ProbeAnswer final : public QObject {
 public:
  explicit ProbeAnswer(QEvent::Type type) : type_(type) {}

  // Runs on the thread of the form it is installed on. Returning true ends the probe's way here,
  // so the form never handles it; other events pass through.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != type_) return QObject::eventFilter(watched, event);
    {
      const std::lock_guard lock(mutex_);
      answered_ = true;
    }
    changed_.notify_all();
    return true;
  }
  // The condition is tested before sleeping, so an answer that came before this call is not
  // missed.
  void Wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return answered_; });
  }

 private:
  QEvent::Type type_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // Written on the window's thread and read on the waiting one, both under mutex_.
  bool answered_ = false;
};

// Takes the marker that HandleWaitingEvents posts.
class Marker final : public QObject {
 public:
  // Each registration hands out a new number, so the static keeps one for the whole run; post and
  // event() must agree on it.
  static QEvent::Type Type() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
  }
  bool event(QEvent* event) override {
    if (event->type() != Type()) return QObject::event(event);
    arrived = true;
    return true;
  }
  // Needs no lock: HandleWaitingEvents posts the marker and receives it on the same thread.
  bool arrived = false;
};

// Start builds the form, which the other methods then act on until Destroy. StartBatch and
// FinishBatch belong together: the first sets up the box answerer, the second reads what it
// recorded and takes it down. Waiting always goes through HandleEventsUntil, since the test runs
// on the window's own thread and nothing would reach the form otherwise.
class QtWindowDriver final : public WindowDriver {
 public:
  void Start(const std::filesystem::path& directory, MessageDialog& messages, const std::string& title,
             FileSystem& file_system) override {
    // A window closed by a test must not end the event loops that later tests open.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    errors_.emplace(title);
    form_ =
        std::make_unique<TForm1>(messages, *errors_, (directory / "mod_qelt").string(), nullptr, file_system);
    form_->show();
    form_->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  }

  void StartBatch() override {
    auto* button = Find<QPushButton>(*form_, "btOpen");
    if (button == nullptr) return;
    EXPECT_TRUE(button->isEnabled());
    // Set up before the click, so that a box opened at any point of the batch finds it ticking. A
    // second StartBatch replaces the answerer and drops its records.
    answerer_.emplace();
    QTest::mouseClick(button, Qt::LeftButton);
  }

  std::vector<SeenErrorBox> FinishBatch() override {
    EXPECT_TRUE(HandleEventsUntil([&] { return !form_->BatchRunning(); })) << "the batch does not end";
    std::vector<SeenErrorBox> boxes;
    // A batch started by ClickOpen, PressKeyOnOpen or QueueClickOnOpen sets up no answerer, so
    // there may be no boxes to report.
    if (!answerer_) return boxes;
    for (const SeenBox& box : answerer_->boxes()) {
      boxes.push_back({box.title.toStdString(), box.text.toStdString(), box.icon == QMessageBox::Critical,
                       box.on_window_thread});
    }
    // The records live in the answerer, so it goes only after they are copied; from here on boxes
    // are no longer answered.
    answerer_.reset();
    return boxes;
  }

  // Tests `done` before the deadline, so a condition that already holds returns true without
  // handling an event. The sleep leaves the processor to the batch's thread between rounds.
  bool HandleEventsUntil(const std::function<bool()>& done) override {
    const Clock::time_point until = Clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (Clock::now() > until) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  bool HandleWaitingEvents() override {
    // Posted events of one priority come in the order posted (QCoreApplication::postEvent).
    Marker marker;
    // Once the marker arrives, events of its priority posted earlier to this thread have been
    // delivered. Should the wait time out, the marker's destructor removes its event from the
    // queue.
    QCoreApplication::postEvent(&marker, new QEvent(Marker::Type()));
    return HandleEventsUntil([&] { return marker.arrived; });
  }

  // Measures how long the window's thread takes to reach an event posted from another thread. If a
  // handler holds the thread for 200 ms after the probe is posted, the result is at least 200000
  // microseconds. The 1 ms sleep in HandleEventsUntil can count towards it too.
  std::chrono::microseconds TimeToAnswer() override {
    static const auto probe_type = static_cast<QEvent::Type>(QEvent::registerEventType());
    ProbeAnswer answer(probe_type);
    form_->installEventFilter(&answer);
    std::atomic<bool> answered{false};
    std::chrono::microseconds took{};
    QObject* form = form_.get();
    // Made here and posted there: Qt takes it over.
    QEvent* probe = new QEvent(probe_type);
    std::thread sender([&] {
      const Clock::time_point sent = Clock::now();
      QCoreApplication::postEvent(form, probe);
      answer.Wait();
      took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - sent);
      // Set after `took`, so the loop below cannot end before the time is stored.
      answered = true;
    });
    // Events must be handled before the join: the sender waits for the probe, which only this
    // thread can deliver.
    EXPECT_TRUE(HandleEventsUntil([&] { return answered.load(); }));
    sender.join();
    form_->removeEventFilter(&answer);
    return took;
  }

  bool BusyCursorOver(const char* component) override {
    // Find searches the form's children, so the form itself needs a case of its own.
    QWidget* widget = std::string_view(component) == "Form1" ? form_.get() : Find<QWidget>(*form_, component);
    if (widget == nullptr) return false;
    // Over a list box the pointer is over its viewport.
    if (auto* list = qobject_cast<QListWidget*>(widget)) widget = list->viewport();
    // A widget without a cursor of its own reports its parent's, so a cursor set on the form shows
    // for its children as well.
    return widget->cursor().shape() == Qt::WaitCursor;
  }

  // Unlike StartBatch, this neither expects the button to be enabled nor sets up an answerer.
  void ClickOpen() override {
    if (auto* button = Find<QPushButton>(*form_, "btOpen")) QTest::mouseClick(button, Qt::LeftButton);
  }

  void PressKeyOnOpen(ButtonKey key) override {
    auto* button = Find<QPushButton>(*form_, "btOpen");
    if (button == nullptr) return;
    Activate();
    button->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(button->hasFocus());
    QTest::keyClick(button, key == ButtonKey::kReturn ? Qt::Key_Return : Qt::Key_Space);
  }

  // Only queues the press and the release; the button sees them, in this order, when events are
  // next handled. Qt takes over both events.
  void QueueClickOnOpen() override {
    auto* button = Find<QPushButton>(*form_, "btOpen");
    if (button == nullptr) return;
    // The floating-point rectangle gives the exact middle: (37.5, 12.5) for a button of 75 x 25.
    const QPointF at = QRectF(button->rect()).center();
    const QPointF global = button->mapToGlobal(at);
    QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                                        Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonRelease, at, global,
                                                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
  }

  void Close() override { form_->close(); }

  void Destroy() override { form_.reset(); }

  // May be asked after Close but not after Destroy, which leaves form_ null.
  bool IsOpen() const override { return form_->isVisible(); }

  void ClickPlant(int row) override {
    QListWidget* list = PlantList();
    // item() gives null for a negative row as well as for one past the end.
    if (list == nullptr || list->item(row) == nullptr) {
      ADD_FAILURE() << "lb_subanlage has no row " << row;
      return;
    }
    // visualItemRect is in the viewport's coordinates, so the click goes to the viewport and not
    // to the list.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualItemRect(list->item(row)).center());
  }

  void FocusPlantList() override {
    QListWidget* list = PlantList();
    if (list == nullptr) return;
    Activate();
    list->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(list->hasFocus());
  }

  // The arrow moves on from the list's current row, so the result depends on what was chosen
  // before.
  void PressInPlantList(ArrowKey key) override {
    QListWidget* list = PlantList();
    if (list == nullptr) return;
    FocusPlantList();
    QTest::keyClick(list, key == ArrowKey::kDown ? Qt::Key_Down : Qt::Key_Up);
  }

  // Gives -1 both when nothing is selected and when the list is missing; the latter also fails the
  // test.
  int SelectedPlant() const override {
    const QListWidget* list = PlantList();
    if (list == nullptr) return -1;
    const QList<QListWidgetItem*> selected = list->selectedItems();
    return selected.isEmpty() ? -1 : list->row(selected.front());
  }

  std::vector<std::string> Items(const char* list_box) const override {
    std::vector<std::string> items;
    const auto* list = Find<QListWidget>(*form_, list_box);
    if (list == nullptr) return items;
    for (int row = 0; row < list->count(); ++row) items.push_back(list->item(row)->text().toStdString());
    return items;
  }

 private:
  QListWidget* PlantList() const { return Find<QListWidget>(*form_, "lb_subanlage"); }

  // An error box that was open took the activation with it.
  void Activate() {
    form_->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  }

  std::optional<QtErrorBox> errors_;
  std::unique_ptr<TForm1> form_;
  // Destroyed in reverse order: the answerer's timer stops first, then the form goes, and last the
  // error box that the form was given.
  std::optional<MessageBoxAnswerer> answerer_;
};

}  // namespace

std::unique_ptr<WindowDriver> MakeWindowDriver() { return std::make_unique<QtWindowDriver>(); }

}  // namespace qelt::test
