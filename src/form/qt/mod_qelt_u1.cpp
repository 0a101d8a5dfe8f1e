#include "form/qt/mod_qelt_u1.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFont>
#include <QImage>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>

#include "platform/qt/button_picture.h"
#include "ui_mod_qelt_u1.h"

// The compiled-in resources live in a static library; this pulls them into the program.
// Q_INIT_RESOURCE declares its function in the enclosing namespace: keep this global.
static void InitialiseResources() { Q_INIT_RESOURCE(mod_qelt); }

namespace qelt {

namespace {

// Posted to the form at a batch's end: the form takes input again (BatchEnded).
QEvent::Type InputHandledEvent() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

std::unique_ptr<Ui::TForm1> SetUpForm(QWidget& form) {
  InitialiseResources();
  // Arial at 8 points, 11 pixels high; where Arial is missing, the font configuration
  // gives its metric twin Liberation Sans. Set before the controls exist, so that they
  // are laid out in it once: the form description cannot hold a height in pixels.
  QFont font = form.font();
  font.setFamily(QStringLiteral("Arial"));
  font.setPixelSize(11);
  form.setFont(font);

  auto ui = std::make_unique<Ui::TForm1>();
  ui->setupUi(&form);
  return ui;
}

}  // namespace

TForm1::TForm1(MessageDialog& messages, ApplicationErrorHandler& errors, const std::string& executable_path,
               QWidget* parent, FileSystem& file_system)
    : QWidget(parent),
      ui_(SetUpForm(*this)),
      plant_list_(*ui_->lb_subanlage),
      parameter_list_(*ui_->lb_parms),
      unused_list_(*ui_->lb_unused),
      handlers_(messages, errors, plant_list_, parameter_list_, unused_list_, *this, file_system) {
  ui_->btOpen->setIcon(ButtonPictureIcon(ReadPaletteBitmap(QStringLiteral(":/mod_qelt/btOpen.bmp"))));

  // Tab runs PageControl1, lb_parms, lb_unused, PageControl2, btOpen, lb_subanlage and
  // round again: the widgets follow their order of creation, except that the form
  // description puts btOpen before lb_subanlage. (Ordering a page control against the
  // widgets on its own page breaks the focus chain in Qt 6.4, so the ring is left as
  // created.) Tab starts on PageControl1.
  ui_->PageControl1->setFocus();

  // Return and keypad Enter press the button that has the focus, as Space does.
  for (QAbstractButton* button : findChildren<QAbstractButton*>()) button->installEventFilter(this);

  connect(ui_->btOpen, &QPushButton::clicked, this, &TForm1::btOpenClick);
  // A selection by mouse or keyboard; not the current row alone, which the list box
  // also sets when it merely takes the focus.
  connect(ui_->lb_subanlage, &QListWidget::itemSelectionChanged, this, &TForm1::lb_subanlageClick);
  FormCreate(executable_path);
}

// A batch still running finishes its plant before the lists and the queue go.
TForm1::~TForm1() { handlers_.AbandonBatch(); }

void TForm1::FormCreate(const std::string& executable_path) { handlers_.FormCreate(executable_path); }

void TForm1::FormShow() { handlers_.FormShow(); }

void TForm1::btOpenClick() { handlers_.btOpenClick(); }

void TForm1::lb_subanlageClick() {
  const QModelIndexList selected = ui_->lb_subanlage->selectionModel()->selectedIndexes();
  handlers_.lb_subanlageClick(selected.isEmpty() ? -1 : selected.front().row());
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (shown_ || event->spontaneous()) return;
  shown_ = true;
  CentreOnScreen();
  FormShow();
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (handlers_.FormCloseQuery()) {
    QWidget::closeEvent(event);
  } else {
    event->ignore();
  }
}

bool TForm1::event(QEvent* event) {
  if (event->type() == InputHandledEvent()) {
    handlers_.AcceptInput();
    return true;
  }
  const bool handled = QWidget::event(event);
  // Under a window manager the frame arrives after the window was first shown and
  // centred without it, and the window does not move for it; centre again once, as soon
  // as any event finds the frame known.
  if (shown_ && !centred_with_frame_ && windowHandle() != nullptr &&
      !windowHandle()->frameMargins().isNull()) {
    centred_with_frame_ = true;
    CentreOnScreen();
  }
  return handled;
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers others = key->modifiers() & ~Qt::KeypadModifier;
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (button != nullptr && others == Qt::NoModifier &&
        (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
      if (!key->isAutoRepeat() && button->isEnabled()) button->click();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// A queued call by name, which carries nothing: what it stands for waits in the handlers'
// queue, whose lock orders it. (Qt makes and posts the call's event itself.)
void TForm1::WakeWindowThread() { QMetaObject::invokeMethod(this, "RunBatchWork", Qt::QueuedConnection); }

void TForm1::RunBatchWork() { handlers_.RunQueued(); }

void TForm1::BatchStarted(int /*plant_count*/) { setCursor(Qt::WaitCursor); }

void TForm1::SelectPlantRow(int row) {
  if (row < 0) {
    ui_->lb_subanlage->clearSelection();
  } else {
    ui_->lb_subanlage->setCurrentRow(row);
  }
}

// Linux has no progress on a taskbar button.
void TForm1::PlantsDone(int /*done*/, int /*plant_count*/) {}

void TForm1::BatchFailed() {}

void TForm1::BatchEnded() {
  unsetCursor();
  // Qt sends posted events by priority, and those of one priority in the order posted
  // (QCoreApplication::postEvent): this one, of low priority, comes after every event of
  // normal priority posted before it, so that a click waiting there is handled, and
  // ignored, first. (A zero-time timer's order against other events is unspecified.)
  QCoreApplication::postEvent(this, new QEvent(InputHandledEvent()), Qt::LowEventPriority);
}

void TForm1::CloseNow() { close(); }

void TForm1::CentreOnScreen() {
  const QScreen* on = screen();
  if (on == nullptr) return;
  QRect frame = frameGeometry();
  frame.moveCenter(on->geometry().center());
  move(frame.topLeft());
}

}  // namespace qelt
