#pragma once
// The folder watcher follows changes of the shown folder on a thread of its own. It is
// started by the folder-watch setting; until change notification is built it never runs.
#include <thread>

class FolderWatcher {
 public:
  ~FolderWatcher() { Stop(); }
  // Stops the watch and joins its thread.
  void Stop() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};
