#pragma once
#include <memory>

namespace testenv {
// Creates the process's QApplication on first use (offscreen platform); call from the main thread.
void EnsureQtApp();

// While alive, answers the toolkit dialogs of a Qt class (QPageSetupDialog …) that show on
// this thread: accepted or rejected as soon as they are seen.
class QtDialogAnswer {
 public:
  QtDialogAnswer(const char* className, bool accept);
  ~QtDialogAnswer();
  int Shown() const;  // how many were answered

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
}  // namespace testenv
