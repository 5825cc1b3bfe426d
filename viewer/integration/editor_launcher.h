#pragma once
// The launcher's process-wide state, shared by the request and launch (editor_launch.cpp) and
// the replies, re-listing, controls and shutdown (editor_lifecycle.cpp). UI thread only, but
// for the atomics the worker reads.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "platform/window/window.h"

namespace app {
struct AppContext;
}  // namespace app

namespace integration {

struct Launcher {
  std::uint64_t sequence = 0;
  std::uint64_t pending = 0;
  std::atomic<std::uint64_t> cancel{0};
  std::atomic<bool> posting{false};
  HWND mainWindow = nullptr;
  app::AppContext* ctx = nullptr;  // the window's context while a preparation may run
  std::thread worker;
  bool busyToastShown = false;
  // Test values.
  int downscaleAnswer = 0;  // 0 ask, 1 accept, 2 decline
  std::wstring exeOverride;
  bool ignoreTempPolicy = false;
  // The re-listing after a save.
  bool reenumPending = false;
  std::wstring reenumKeep;
  std::uint32_t reenumSeq = 0;
  // For the state dump.
  std::string lastFail;
  std::uint32_t lastW = 0, lastH = 0, lastSrcW = 0, lastSrcH = 0, lastFlags = 0;
  double lastPrepareMs = 0, lastOpenMs = 0;
  std::wstring lastOutDir, lastLeaf;
};

Launcher& L();
double LauncherNowMs();

// The session layer's hooks bound to this window for one call into it.
class BoundHooks {
 public:
  explicit BoundHooks(app::AppContext& ctx);
  ~BoundHooks();
  BoundHooks(const BoundHooks&) = delete;
  BoundHooks& operator=(const BoundHooks&) = delete;
};

// The file exists and is no folder.
bool ExecutableExists(const std::wstring& path);
// The notice of a language key with a text after it.
void KeyNotice(app::AppContext& ctx, const char* key, const std::wstring& extra, unsigned long ms, int category = 0);

}  // namespace integration
