#pragma once
// The update checker and the options dialog's workers, as the start-up and the shutdown
// call them.
#include <cstdint>
#include <string>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/win/types.h"

namespace options {

// One component file of an accepted answer.
struct UpdateFile {
  std::wstring name;
  DWORD version = 0;
  std::wstring downloadUrl;
  std::uint64_t downloadSize = 0;
  std::wstring saveAs;
  std::wstring runCmd;
  std::wstring runArg;
};

// The fields of an accepted answer of the update service.
struct UpdateAnswer {
  bool updateAvailable = false;
  bool forceUpdate = false;
  DWORD latestVersion = 0;
  DWORD minVersion = 0;
  std::wstring downloadUrl;
  std::uint64_t downloadSize = 0;
  std::wstring saveAs;
  std::wstring runCmd;
  std::wstring runArg;
  std::wstring releaseDate;
  std::wstring releaseNotes;
  std::vector<UpdateFile> files;
};

class UpdateChecker {
 public:
  static UpdateChecker& Instance() {
    static UpdateChecker checker;
    return checker;
  }
  ~UpdateChecker();
  void SetOwner(HWND owner) { owner_ = owner; }
  HWND Owner() const { return owner_; }
  // Starts a check on a thread of its own; returns after starting it. A check still running
  // after 2 s makes this one skip.
  void StartCheck(bool silent, const std::wstring& channel);
  // The check itself, on the calling thread: the installer step's result, else false.
  bool RunCheck(bool silent);
  // Asks the service; true when the answer was received, accepted and stored.
  bool Fetch();
  // Brings the answer's component files up to their versions (log only).
  void UpdateFiles();
  // Downloads, verifies and starts the installer; false after a failed download or check.
  bool DownloadAndRun();
  // "Pellavo/" and the local version.
  std::string UserAgent() const;
  // Waits up to `ms` for a running check; true when none runs afterwards.
  bool WaitIdle(unsigned ms);

  const UpdateAnswer& Answer() const { return answer_; }
  DWORD LocalVersion() const { return localVersion_; }
  void SetChannel(const std::wstring& channel) { channel_ = channel; }

 private:
  std::wstring channel_;
  UpdateAnswer answer_;
  DWORD localVersion_ = 0;
  HWND owner_ = nullptr;
  std::thread worker_;
  std::mutex mutex_;
  std::condition_variable idle_;
  bool busy_ = false;
};

// Joins the worker threads the options pages started.
void JoinWorkers();
}  // namespace options
