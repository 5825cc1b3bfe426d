#pragma once
// One MCI device over an MP3 file: libmpg123 decodes it on a playback thread that writes to
// libout123's default output or to the paced null output.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/audio/mci.h"

struct mpg123_handle_struct;
struct out123_struct;

namespace plat::audio {

class MpegDevice {
 public:
  // Opens the file and the output; 0 or the MCI error.
  static MCIERROR Open(const std::string& pathUtf8, std::uint32_t id, std::unique_ptr<MpegDevice>& out);
  ~MpegDevice();
  // From the start of the file; a playing notify request is superseded.
  MCIERROR Play(HWND notify);
  // Ends the playback; a pending notify request is aborted.
  void Stop();
  std::uint32_t id() const { return id_; }

 private:
  MpegDevice() = default;
  void StopOwing(WPARAM flags);
  void Run(HWND notify);
  bool Write(const unsigned char* data, size_t bytes);
  void Notify(HWND window, WPARAM flags) const;

  std::uint32_t id_ = 0;
  int fd_ = -1;
  mpg123_handle_struct* decoder_ = nullptr;
  out123_struct* output_ = nullptr;  // null: the null output
  bool paced_ = false;                // the null output keeps the samples' pace
  long rate_ = 0;
  int channels_ = 0;
  int encoding_ = 0;
  int frameBytes_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::atomic<bool> stop_{false};
  HWND pendingNotify_ = nullptr;  // the play whose notification is still owed (guarded by mutex_)
};

}  // namespace plat::audio
