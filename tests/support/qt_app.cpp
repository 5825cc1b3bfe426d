/*
 * Creates the process's QApplication and answers dialogs from a repeating timer. The timer needs a
 * running event loop on its thread, which a dialog's own exec() provides, so a test can block in a
 * dialog and still have it answered.
 */
#include "tests/support/qt_app.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <string>

namespace testenv {
void EnsureQtApp() {
  if (QCoreApplication::instance()) return;
  // QApplication keeps references to argc and argv, so they must outlive it.
  static int argc = 1;
  static char name[] = "pellavo-tests";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);  // lives until the process ends
}

struct QtDialogAnswer::Impl {
  QTimer timer;
  std::string className;
  bool accept = true;
  int shown = 0;
};

QtDialogAnswer::QtDialogAnswer(const char* className, bool accept) : impl_(std::make_unique<Impl>()) {
  impl_->className = className;
  impl_->accept = accept;
  Impl* impl = impl_.get();
  QObject::connect(&impl->timer, &QTimer::timeout, [impl] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QDialog*>(w);
      // inherits() also matches subclasses; a dialog already closed is no longer visible and is
      // not counted again.
      if (!dialog || !dialog->isVisible() || !dialog->inherits(impl->className.c_str())) continue;
      ++impl->shown;
      if (impl->accept)
        dialog->accept();
      else
        dialog->reject();
    }
  });
  impl->timer.start(20);
}

// Defined here because unique_ptr needs the complete Impl to delete it.
QtDialogAnswer::~QtDialogAnswer() = default;

int QtDialogAnswer::Shown() const { return impl_->shown; }
}  // namespace testenv
