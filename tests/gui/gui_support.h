#pragma once

// Helpers of the window tests: a recorder behind the error interface, and
// an operator that answers a real modal box.

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "form/qt/mod_qelt_u1.h"
#include "platform/qt/qt_error_box.h"
#include "support/recording_errors.h"
#include "support/recording_messages.h"

// Readable failures for Qt values.
inline void PrintTo(const QRect& r, std::ostream* out) {
  *out << "(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
}
inline void PrintTo(const QSize& s, std::ostream* out) { *out << s.width() << " x " << s.height(); }
inline void PrintTo(const QString& s, std::ostream* out) { *out << '"' << s.toStdString() << '"'; }

namespace qelt::test {

// What the operator saw in a message box.
struct SeenBox {
  bool seen = false;
  QString title;
  QString text;
  Qt::TextFormat text_format = Qt::AutoText;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  Qt::WindowModality modality = Qt::NonModal;
  QMessageBox::StandardButtons standard_buttons;
  int button_count = 0;
  bool on_window_thread = false;  // the box belongs to, and is answered on, the GUI thread
};

// Waits (inside the box's own event loop) for the next message box to open, lets
// `while_open` look at it, records it and presses its OK button with a real click.
// A box that does not turn up within five seconds is left to `seen` staying false, and
// any box still open then is closed so that the test ends.
void AnswerNextMessageBox(SeenBox& seen, std::function<void(QMessageBox&)> while_open = {});

// While it lives, answers every message box that opens: records it and presses OK with a
// real click. For boxes that open inside the code under test.
class MessageBoxAnswerer {
 public:
  MessageBoxAnswerer();
  ~MessageBoxAnswerer();
  MessageBoxAnswerer(const MessageBoxAnswerer&) = delete;
  MessageBoxAnswerer& operator=(const MessageBoxAnswerer&) = delete;

  const std::vector<SeenBox>& boxes() const { return boxes_; }

 private:
  QTimer* timer_;
  std::vector<SeenBox> boxes_;
};

// Handles events until the form's batch is over; false when a minute passes first.
bool WaitForBatch(const qelt::TForm1& form);

// The child of `parent` with this object name and class; fails the test when missing.
template <typename Widget>
Widget* Find(const QWidget& parent, const char* name) {
  auto* widget = parent.findChild<Widget*>(QString::fromLatin1(name));
  if (widget == nullptr) ADD_FAILURE() << "no " << name;
  return widget;
}

}  // namespace qelt::test
