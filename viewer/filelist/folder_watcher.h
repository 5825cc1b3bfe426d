#pragma once
// The folder watcher follows changes of the shown folder on a thread of its own, started by
// the folder-watch setting. This record holds the thread and stops it; no entry starts it.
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
