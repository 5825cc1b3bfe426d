#include "tests/support/qt_app.h"

#include <QApplication>

namespace testenv {
void EnsureQtApp() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "pellavo-tests";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);  // lives until the process ends
}
}  // namespace testenv
