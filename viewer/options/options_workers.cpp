// The options pages' worker threads: one list under a mutex, reaped as workers end and
// joined before the program's static objects go.
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/base/perf_log.h"
#include "viewer/options/options_dialog.h"
#include "viewer/options/update_checker.h"

namespace options {
namespace {

struct Worker {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> done;
};

struct Workers {
  std::mutex mutex;
  std::vector<Worker> list;
  std::atomic<bool> closing{false};
};

Workers& TheWorkers() {
  static auto* workers = new Workers();  // never destroyed: JoinWorkers empties it at exit
  return *workers;
}

}  // namespace

bool StartWorker(std::function<void()> job) {
  Workers& w = TheWorkers();
  std::lock_guard<std::mutex> lock(w.mutex);
  for (auto it = w.list.begin(); it != w.list.end();) {
    if (it->done->load()) {
      if (it->thread.joinable()) it->thread.join();
      it = w.list.erase(it);
    } else {
      ++it;
    }
  }
  auto done = std::make_shared<std::atomic<bool>>(false);
  try {
    std::thread t([job = std::move(job), done] {
      job();
      done->store(true);
    });
    w.list.push_back(Worker{std::move(t), done});
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

bool WorkersClosing() { return TheWorkers().closing.load(); }

void JoinWorkers() {
  Workers& w = TheWorkers();
  w.closing.store(true);
  std::vector<Worker> list;
  {
    std::lock_guard<std::mutex> lock(w.mutex);
    list.swap(w.list);
  }
  for (Worker& worker : list)
    if (worker.thread.joinable()) worker.thread.join();
  perf::Log("options", "workers joined n=%zu", list.size());
}

}  // namespace options
