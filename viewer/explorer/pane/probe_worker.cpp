/*
 * Reads a path's attributes on a detached thread and returns the answer through state shared by
 * the worker and its running threads. Start records the newest request and spawns Run, which
 * stores a result and posts one message; TakeResults empties the store and re-arms that post.
 * SetNotifyWindow has to come first, since Start does nothing until the shared state exists. The
 * mutex is not held during the attribute query.
 */
#include "viewer/explorer/pane/probe_worker.h"

#include <chrono>
#include <system_error>
#include <thread>

#include "core/base/perf_log.h"
#include "platform/shell/shell_files.h"
#include "platform/window/window.h"

namespace explorer {
namespace {

bool Remove(std::vector<std::wstring>& list, const std::wstring& path) {
  for (auto it = list.begin(); it != list.end(); ++it)
    if (*it == path) {
      list.erase(it);
      return true;
    }
  return false;
}

bool Holds(const std::vector<std::wstring>& list, const std::wstring& path) {
  for (const std::wstring& p : list)
    if (p == path) return true;
  return false;
}

}  // namespace

void PathProbeWorker::SetNotifyWindow(HWND window) {
  if (!shared_) shared_ = std::make_shared<Shared>();
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->notifyWindow = window;
}

void PathProbeWorker::Start(std::uint64_t token, const std::wstring& path) {
  if (!shared_) return;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    // Recorded before the early returns, so a joined probe answers under the newest token: after
    // requests 1 for A, 2 for B and 3 for A, A's thread reports token 3 and B's answer is dropped.
    shared_->token = token;
    shared_->currentPath = path;
    if (Holds(shared_->inflight, path)) {
      perf::Log("uimode", "list probe joined inflight=%zu path=%ls", shared_->inflight.size(), path.c_str());
      return;
    }
    if (shared_->inflight.size() >= kMaxProbesInFlight) {
      perf::Log("uimode", "list probe skipped why=inflight-cap inflight=%zu path=%ls", shared_->inflight.size(),
                path.c_str());
      return;
    }
    shared_->inflight.push_back(path);
  }
  try {
    std::thread(&PathProbeWorker::Run, Job{shared_, path}).detach();
  } catch (const std::system_error& e) {
    // Without this removal the path would keep its place under the cap, and later requests for it
    // would join a probe that never ran.
    std::lock_guard<std::mutex> lock(shared_->mutex);
    Remove(shared_->inflight, path);
    perf::Log("uimode", "list probe spawn failed code=%d path=%ls", e.code().value(), path.c_str());
  }
}

void PathProbeWorker::Run(Job job) {
  const auto t0 = std::chrono::steady_clock::now();
  const DWORD attributes = plat::ShellPathAttributes(job.path);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  Shared& s = *job.shared;
  std::lock_guard<std::mutex> lock(s.mutex);
  Remove(s.inflight, job.path);
  if (!s.notifyWindow || job.path != s.currentPath) return;
  s.results.push_back(Result{s.token, attributes, ms});
  if (!s.posted.exchange(true)) PostMessageW(s.notifyWindow, kProbeResultsMessage, 0, 0);
}

std::vector<PathProbeWorker::Result> PathProbeWorker::TakeResults() {
  std::vector<Result> out;
  if (!shared_) return out;
  std::lock_guard<std::mutex> lock(shared_->mutex);
  out.swap(shared_->results);
  // Cleared under the lock Run holds while storing, so an answer is either in this batch or posts
  // a new message.
  shared_->posted.store(false);
  return out;
}

void PathProbeWorker::Detach() {
  if (!shared_) return;
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->notifyWindow = nullptr;
  shared_->results.clear();
  shared_->currentPath.clear();
  shared_->inflight.clear();
}

size_t PathProbeWorker::InFlight() const {
  if (!shared_) return 0;
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->inflight.size();
}

}  // namespace explorer
