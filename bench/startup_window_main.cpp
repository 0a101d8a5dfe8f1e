// The window tool's start-up, exactly as the program runs it, ending as soon as the
// window has been painted with its plants listed.
#include <QApplication>

#include "form/mod_qelt.h"
#include "startup_probe.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  qelt::bench::QuitAfterFirstWindowPaint();
  return qelt::ShowMainWindow();
}
