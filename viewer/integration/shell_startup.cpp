// The shell threads' bodies: the start-up sweep of stale thumbnail claims, the start-up job
// once per program version, and the classic-verb pass after it and after each options dialog.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "core/base/perf_log.h"
#include "core/base/regsettings.h"
#include "platform/shellreg/xdg_files.h"
#include "platform/sys/thread_priority.h"
#include "platform/text/text.h"
#include "viewer/foundation/user_write_guard.h"
#include "viewer/integration/app_registration.h"
#include "viewer/integration/menu_package.h"
#include "viewer/integration/shell_maintenance.h"
#include "viewer/integration/thumb_registration.h"

using foundation::UserWriteGuard;

namespace integration {

namespace {

constexpr const wchar_t* kStampValue = L"2.1.0.0";
constexpr auto kFirstPictureWait = std::chrono::seconds(3);
constexpr auto kExitLook = std::chrono::milliseconds(50);

struct FirstPictureGate {
  std::mutex mutex;
  std::condition_variable shown;
  bool held = false;
};

FirstPictureGate& Gate() {
  static FirstPictureGate gate;
  return gate;
}

// Waits while the gate is held, until the first picture is shown, the time is up or the
// program exits; false when it exits.
bool WaitForFirstPicture() {
  FirstPictureGate& g = Gate();
  std::unique_lock<std::mutex> lock(g.mutex);
  const auto until = std::chrono::steady_clock::now() + kFirstPictureWait;
  while (g.held && !integration::Exiting().load() && std::chrono::steady_clock::now() < until)
    g.shown.wait_for(lock, kExitLook);
  g.held = false;
  return !integration::Exiting().load();
}

void StartupShellRegistration() {
  // A process of another user (sudo keeps HOME) touches neither the stamp nor any file.
  if (!shellreg::WritesAllowed()) return;
  std::wstring stamp;
  if (regsettings::ReadString(L"ShellAutoRegVer", stamp) && stamp == kStampValue) return;
  if (!WaitForFirstPicture()) return;
  regsettings::WriteString(L"ShellAutoRegVer", kStampValue);
  plat::SetCurrentThreadPriority(plat::ThreadPriority::BelowNormal);
  if (!IsProviderClassRegisteredTo(ThumbnailDllPath())) {
    std::lock_guard<std::mutex> lock(integration::ShellRegistrationMutex());
    const std::wstring host = ThumbnailDllPath();
    if (!host.empty() && shellreg::IsExecutableFile(plat::WideToUtf8(host)) && RegisterProviderClass(host))
      for (const std::wstring& ext : EffectiveThumbnailExtensions()) RegisterThumbnailExtension(ext, nullptr);
  }
  {
    std::lock_guard<std::mutex> lock(integration::ShellRegistrationMutex());
    RefreshRegistrationIfRegistered();
  }
  if (!IsContextMenuPackageInstalled()) InstallContextMenuPackage();
}

}  // namespace

void HoldStartupJobForFirstPicture() {
  std::lock_guard<std::mutex> lock(Gate().mutex);
  Gate().held = true;
}

void FirstPictureShown() {
  FirstPictureGate& g = Gate();
  {
    std::lock_guard<std::mutex> lock(g.mutex);
    if (!g.held) return;
    g.held = false;
  }
  g.shown.notify_all();
}

std::mutex& ShellRegistrationMutex() {
  static std::mutex mutex;
  return mutex;
}

void SweepEmptyThumbnailKeys() {
  UserWriteGuard guard;
  plat::SetCurrentThreadPriority(plat::ThreadPriority::BelowNormal);
  std::lock_guard<std::mutex> lock(ShellRegistrationMutex());
  if (shellreg::WritesAllowed()) RemoveEmptyThumbnailKeys();
}

void StartupReregistration() {
  UserWriteGuard guard;
  StartupShellRegistration();
  RunClassicVerbPass("start");
}

void RunClassicVerbPass(const char* via) {
  plat::SetCurrentThreadPriority(plat::ThreadPriority::BelowNormal);
  std::lock_guard<std::mutex> lock(ShellRegistrationMutex());
  UpdateClassicVerbVisibility(via);
}

// The desktops have no machine-wide open verb beside the default application (the entry in
// the file managers' menus is the user's own action files), so no extension has a verb to
// hide: the pass counts none and logs its line, stopping at exit like a long pass would.
void UpdateClassicVerbVisibility(const char* via) {
  if (ThumbnailExtensionsFromEnvironment()) {
    perf::Log("shell", "classic-verb visibility: skipped (test seed) via=%s", via);
    return;
  }
  const double start = perf::NowMs();
  const bool aborted = integration::Exiting().load();
  perf::Log("shell", "classic-verb visibility: hklmVerbs=%d hidden=%d changed=%d via=%s%s %.2fms", 0, 0, 0, via,
            aborted ? " (aborted at exit)" : "", perf::NowMs() - start);
}

}  // namespace integration
