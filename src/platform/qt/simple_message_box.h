#pragma once

#include <QMessageBox>
#include <QString>

namespace qelt {

// A message box that reads like the platform's simple one: a text that fits on the
// screen stays on one line (QMessageBox breaks anything wider than about 500 pixels),
// without an icon the text has the same margin on both sides (QMessageBox keeps an
// empty icon column), and the OK button shows no theme icon. Plain text, one OK button,
// application-modal.
class SimpleMessageBox final : public QMessageBox {
  Q_OBJECT

 public:
  SimpleMessageBox(Icon icon, const QString& title, const QString& text, QWidget* parent);

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void FitText();
};

}  // namespace qelt
