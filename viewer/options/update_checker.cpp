/*
 * Runs an update check on one worker thread and leads the answer through its steps. StartCheck
 * launches RunCheck, which settles the local version, lets Fetch fill answer_, calls UpdateFiles
 * and then, for an update that is forced or accepted by the user, DownloadAndRun. The mutex guards
 * only busy_; channel_, answer_ and localVersion_ are used without it, so StartCheck must wait for
 * and join the earlier worker before it starts another. A silent check skips the status boxes but
 * still asks before an update that is not forced.
 */
#include "viewer/options/update_checker.h"

#include <chrono>
#include <exception>

#include "core/base/perf_log.h"
#include "core/base/regsettings.h"
#include "platform/sys/message_box.h"
#include "platform/text/text.h"
#include "viewer/foundation/http.h"
#include "viewer/foundation/lang.h"
#include "viewer/options/update_answer.h"
#include "viewer/options/update_build.h"

namespace options {

using foundation::HttpGet;
using foundation::Lang;

namespace {

constexpr unsigned kStartWaitMs = 2000;
constexpr unsigned kExitWaitMs = 5000;

void ReplaceBackslashN(std::wstring& text) {
  // The search resumes behind the newline just written; each replacement turns two characters, a
  // backslash and an n, into one.
  for (size_t at = text.find(L"\\n"); at != std::wstring::npos; at = text.find(L"\\n", at + 1))
    text.replace(at, 2, L"\n");
}

}  // namespace

UpdateChecker::~UpdateChecker() {
  // A worker that has finished but was not joined is still joinable, and destroying a joinable
  // std::thread ends the program, so it is either joined or detached here.
  if (!worker_.joinable()) return;
  if (WaitIdle(kExitWaitMs)) worker_.join();
  else worker_.detach();  // the process ends under it
}

bool UpdateChecker::WaitIdle(unsigned ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return idle_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !busy_; });
}

void UpdateChecker::StartCheck(bool silent, const std::wstring& channel) {
  if (worker_.joinable()) {
    if (!WaitIdle(kStartWaitMs)) {
      perf::Log("update", "check skipped (busy)");
      return;
    }
    // Needed even though the check is over: assigning a new thread to a joinable std::thread would
    // call std::terminate.
    worker_.join();
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set before the thread exists, so a WaitIdle right after StartCheck cannot return before the
    // worker has begun.
    busy_ = true;
  }
  try {
    worker_ = std::thread([this, silent, channel] {
      channel_ = channel;
      try {
        // An exception leaving the thread function would end the process; catching it also makes
        // sure that busy_ is cleared below and waiters wake.
        RunCheck(silent);
      } catch (...) {
        perf::Log("update", "check ended by an exception");
      }
      std::lock_guard<std::mutex> lock(mutex_);
      busy_ = false;
      idle_.notify_all();
    });
  } catch (const std::exception&) {
    // No thread was created, so nobody else would clear busy_ and WaitIdle would wait its full
    // time.
    std::lock_guard<std::mutex> lock(mutex_);
    busy_ = false;
  }
}

std::string UpdateChecker::UserAgent() const {
  return "Pellavo/" + std::to_string(localVersion_ ? localVersion_ : options::VersionNumber());
}

bool UpdateChecker::RunCheck(bool silent) {
  DWORD stored = 0;
  // A stored version of 0 counts as missing, and the build's own number is used.
  const bool fromRegistry = regsettings::ReadDword(L"appver", stored) && stored != 0;
  localVersion_ = fromRegistry ? stored : options::VersionNumber();
  perf::Log("update", "check start silent=%d tp=%s appver=%lu src=%s", silent ? 1 : 0,
            plat::WideToUtf8(channel_).c_str(), static_cast<unsigned long>(localVersion_),
            fromRegistry ? "registry" : "Version");
  // A build without an update service has no server to reach: it says so, not that the
  // server was out of reach.
  if (options::BaseAddress().empty()) {
    perf::Log("update", "no update service configured");
    if (!silent)
      plat::MessageBoxFromWorker(owner_, Lang("Update.NotConfigured"), Lang("Update.Title"), MB_OK | MB_ICONINFORMATION);
    return false;
  }
  if (!Fetch()) {
    perf::Log("update", "fetch failed (network/parse)");
    if (!silent) {
      plat::MessageBoxFromWorker(owner_, Lang("Update.ServerUnreachable"), Lang("Update.Title"),
                                 MB_OK | MB_ICONWARNING);
    }
    return false;
  }
  perf::Log("update", "local=%lu latest=%lu available=%d", static_cast<unsigned long>(localVersion_),
            static_cast<unsigned long>(answer_.latestVersion), answer_.updateAvailable ? 1 : 0);
  // Component files are brought up to date even when the answer offers no new program version.
  UpdateFiles();
  if (!answer_.updateAvailable) {
    if (!silent) {
      plat::MessageBoxFromWorker(owner_, Lang("Update.UpToDate"), Lang("Update.Title"), MB_OK | MB_ICONINFORMATION);
    }
    return false;
  }
  if (answer_.forceUpdate) return DownloadAndRun();
  std::wstring text =
      answer_.releaseNotes.empty() ? std::wstring(Lang("Update.NewVersionPrompt")) : answer_.releaseNotes;
  ReplaceBackslashN(text);
  if (plat::MessageBoxFromWorker(owner_, text.c_str(), Lang("Update.Title"), MB_YESNO | MB_ICONQUESTION) != IDYES)
    return false;
  return DownloadAndRun();
}

bool UpdateChecker::Fetch() {
  const std::wstring base = options::BaseAddress();
  if (base.empty()) {
    perf::Log("update", "no update service configured");
    return false;
  }
  std::string url = plat::WideToUtf8(base) + "/api/pellavo/v1/checkUpdate?platform=linux&arch=x64&appver=" +
                    std::to_string(localVersion_);
  if (!channel_.empty()) url += "&tp=" + plat::WideToUtf8(channel_);
  DWORD status = 0;
  const std::string body = HttpGet(url, UserAgent(), &status);
  // An empty body counts as a failed fetch. A refused answer leaves answer_ as the previous check
  // filled it.
  if (body.empty()) return false;
  return options::Parse(body, answer_);
}

}  // namespace options
