#pragma once
// Asks whether a path that may answer slowly exists, each probe on a detached thread of its
// own, so that a dead share blocks that thread and never the UI. Only the last request is
// answered; at most eight probes run at once; one WM_APP+46 announces the answers until the
// UI takes them.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/fs/file_api.h"
#include "platform/win/types.h"

namespace explorer {

inline constexpr UINT kProbeResultsMessage = 0x8000 + 46;
inline constexpr size_t kMaxProbesInFlight = 8;

class PathProbeWorker {
 public:
  struct Result {
    std::uint64_t token = 0;
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
    double ms = 0;
  };
  struct Shared {
    std::mutex mutex;
    std::vector<Result> results;
    HWND notifyWindow = nullptr;
    std::uint64_t token = 0;
    std::wstring currentPath;
    std::vector<std::wstring> inflight;
    std::atomic<bool> posted{false};
  };
  struct Job {
    std::shared_ptr<Shared> shared;
    std::wstring path;
  };

  // Creates the shared state on first use and stores the window.
  void SetNotifyWindow(HWND window);
  // Requests a probe of `path` under `token`.
  void Start(std::uint64_t token, const std::wstring& path);
  // The answers stored since the last call; the next answer posts again.
  std::vector<Result> TakeResults();
  // The pane is gone: nothing is posted or stored any more, and what waits is dropped.
  void Detach();
  // Probes whose thread still runs (for the state dump and the tests).
  size_t InFlight() const;
  bool HasShared() const { return shared_ != nullptr; }

  static void Run(Job job);

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace explorer
