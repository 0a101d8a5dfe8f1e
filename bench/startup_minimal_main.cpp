// The yardsticks of the start-up benchmark, of the tool window's size: the classic
// minimal Qt Widgets program, one label with one line of text, and (built with
// QELT_EMPTY_WINDOW) an empty window that never draws text, so never starts the font
// system.
#include <QApplication>
#include <QLabel>
#include <QWidget>

#include "startup_probe.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
#ifdef QELT_EMPTY_WINDOW
  QWidget window;
#else
  QLabel window(QStringLiteral("Sonderberechnungen in QELT32 eintragen"));
#endif
  window.setWindowTitle(QStringLiteral("Fenster"));
  window.resize(466, 173);
  qelt::bench::QuitAfterFirstWindowPaint();
  window.show();
  return QApplication::exec();
}
