#pragma once
// The update checker and the options dialog's workers, as the start-up and the shutdown
// call them.
#include <string>

#include "platform/win/types.h"

class UpdateChecker {
 public:
  static UpdateChecker& Instance() {
    static UpdateChecker checker;
    return checker;
  }
  void SetOwner(HWND owner) { owner_ = owner; }
  HWND Owner() const { return owner_; }
  // Starts a check on a thread of its own; returns after starting it.
  void StartCheck(bool silent, const std::wstring& channel);

 private:
  HWND owner_ = nullptr;
};

namespace optionsdialog {
// Joins the worker threads the options pages started.
void JoinWorkers();
}  // namespace optionsdialog
