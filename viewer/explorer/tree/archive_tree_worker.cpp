// The folder tree's archive lister: one thread per tree taking {token, archive path} jobs in
// order and answering with the archive's folders and nested archives. The thread never holds
// its lock while it reads an archive, and stopping never waits for it: a thread busy inside a
// large archive is detached and ends at its next stop check, its own reference keeping the
// shared state alive.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/window/window.h"
#include "viewer/explorer/tree/archive_tree.h"

namespace explorer {

struct ArchiveTreeWorker::Shared {
  struct Job {
    std::uint64_t token = 0;
    std::wstring archivePath;
  };
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Job> jobs;
  std::vector<ArchiveTreeResult> results;
  HWND notify = nullptr;
  bool stopping = false;
  std::atomic<bool> posted{false};
  bool exited = false;
  std::thread thread;
};

void ArchiveTreeWorker::ThreadMain(std::shared_ptr<ArchiveTreeWorker::Shared> shared) {
  std::unique_lock<std::mutex> lock(shared->mutex);
  for (;;) {
    shared->wake.wait(lock, [&] { return shared->stopping || !shared->jobs.empty(); });
    if (shared->stopping) break;
    const std::uint64_t token = shared->jobs.front().token;
    const std::wstring path = std::move(shared->jobs.front().archivePath);
    shared->jobs.pop_front();
    lock.unlock();
    ArchiveTreeResult answer = ListArchiveTree(path, [&] {
      std::lock_guard<std::mutex> guard(shared->mutex);
      return shared->stopping;
    });
    answer.token = token;
    lock.lock();
    if (!shared->stopping && shared->notify) {
      shared->results.push_back(std::move(answer));
      if (!shared->posted.exchange(true)) PostMessageW(shared->notify, kArchiveTreeResultsMessage, 0, 0);
    }
  }
  shared->exited = true;
}

void ArchiveTreeWorker::Start(HWND notify) {
  if (shared_) return;
  auto shared = std::make_shared<Shared>();
  shared->notify = notify;
  shared->thread = std::thread(ThreadMain, shared);
  shared_ = std::move(shared);
}

void ArchiveTreeWorker::Stop() {
  if (!shared_) return;
  bool exited = false;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->stopping = true;
    shared_->notify = nullptr;
    shared_->jobs.clear();
    exited = shared_->exited;
  }
  shared_->wake.notify_all();
  if (shared_->thread.joinable()) {
    if (exited) shared_->thread.join();
    else shared_->thread.detach();
  }
  shared_.reset();
}

void ArchiveTreeWorker::Post(std::uint64_t token, const std::wstring& archivePath) {
  if (!shared_) return;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    if (shared_->stopping) return;
    shared_->jobs.push_back({token, archivePath});
  }
  shared_->wake.notify_all();
}

std::vector<ArchiveTreeResult> ArchiveTreeWorker::TakeResults() {
  if (!shared_) return {};
  std::lock_guard<std::mutex> lock(shared_->mutex);
  std::vector<ArchiveTreeResult> out = std::move(shared_->results);
  shared_->results.clear();
  shared_->posted = false;
  return out;
}

}  // namespace explorer
