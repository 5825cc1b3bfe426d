#pragma once
// Notice of changes to the user's associations: inotify on $XDG_CONFIG_HOME (mimeapps.list)
// and $XDG_DATA_HOME/applications, read on a thread of its own, each burst posted to a window
// as one message (the receiver coalesces them).
#include <atomic>
#include <thread>

#include "platform/win/types.h"

namespace shellreg {

class ChangeWatch {
 public:
  ChangeWatch() = default;
  ~ChangeWatch() { Stop(); }
  ChangeWatch(const ChangeWatch&) = delete;
  ChangeWatch& operator=(const ChangeWatch&) = delete;
  // Posts `message` to `window` after changes; false when nothing can be watched.
  bool Start(HWND window, UINT message);
  void Stop();
  bool Running() const { return thread_.joinable(); }

 private:
  std::thread thread_;
  int inotify_ = -1, stop_ = -1;
};

}  // namespace shellreg
