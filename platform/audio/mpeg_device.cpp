/*
 * Plays one MP3 file per device on a thread of its own. Open prepares the file, decoder and
 * output; Play rewinds and starts the thread, whose loop in Run reads decoded blocks and hands
 * them to Write. Stop, a new Play and the destructor all go through StopOwing, which ends and
 * joins that thread before anything else touches the decoder. The window still waiting for a
 * notification is kept in pendingNotify_, and whoever clears it sends the message, so the end of
 * the file and a stop do not both report.
 */
#include "platform/audio/mpeg_device.h"

#include <fcntl.h>
#include <mpg123.h>
#include <out123.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "platform/log/layer_log.h"
#include "platform/sys/hooks.h"
#include "platform/window/window.h"

namespace plat::audio {

namespace {

// "null" keeps the pace of the samples; "null-unpaced" decodes as fast as it can (benchmarks).
bool NullOutput(bool* paced) {
  // Any other text, or none, selects the real output and leaves paced false.
  const char* v = plat::HookText(plat::Hook::AudioOut);
  *paced = v && std::strcmp(v, "null") == 0;
  return *paced || (v && std::strcmp(v, "null-unpaced") == 0);
}

// libmpg123 keeps a process-wide table that must be set up once (no-op from 1.27 on).
void InitDecoderLibrary() {
  static const int once = [] {
    mpg123_init();
    return 0;
  }();
  (void)once;
}

}  // namespace

MCIERROR MpegDevice::Open(const std::string& pathUtf8, std::uint32_t id, std::unique_ptr<MpegDevice>& out) {
  InitDecoderLibrary();
  // From here on an early return destroys the half-built device, and the destructor releases just
  // what has been set so far.
  std::unique_ptr<MpegDevice> d(new MpegDevice());
  d->id_ = id;
  d->fd_ = ::open(pathUtf8.c_str(), O_RDONLY | O_CLOEXEC);
  if (d->fd_ < 0) return MCIERR_FILE_NOT_FOUND;
  int err = MPG123_OK;
  d->decoder_ = mpg123_new(nullptr, &err);
  if (!d->decoder_) return MCIERR_DEVICE_NOT_READY;
  mpg123_param(d->decoder_, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  if (mpg123_open_fd(d->decoder_, d->fd_) != MPG123_OK) return MCIERR_INVALID_FILE;
  // The first frame tells the format; a file without one is no MP3.
  if (mpg123_getformat(d->decoder_, &d->rate_, &d->channels_, &d->encoding_) != MPG123_OK || d->rate_ <= 0 ||
      d->channels_ <= 0)
    return MCIERR_INVALID_FILE;
  // Clears the accepted formats and then allows only the file's own rate and channels in 16-bit
  // samples. That fixes a frame at 2 bytes per channel, 4 for stereo, which Run relies on to count
  // frames.
  mpg123_format_none(d->decoder_);
  mpg123_format(d->decoder_, d->rate_, d->channels_, MPG123_ENC_SIGNED_16);
  d->encoding_ = MPG123_ENC_SIGNED_16;
  d->frameBytes_ = 2 * d->channels_;
  if (!NullOutput(&d->paced_)) {
    d->output_ = out123_new();
    if (!d->output_ || out123_open(d->output_, nullptr, nullptr) != OUT123_OK ||
        out123_start(d->output_, d->rate_, d->channels_, d->encoding_) != OUT123_OK) {
      detail::LayerLog("audio", "mci output unusable (%s)", d->output_ ? out123_strerror(d->output_) : "no memory");
      return MCIERR_DEVICE_NOT_READY;
    }
  }
  out = std::move(d);
  return 0;
}

MpegDevice::~MpegDevice() {
  // The thread must have ended before the handles it uses are freed. The descriptor goes last:
  // libmpg123 does not close one it was given, and reads from it until its handle is closed.
  Stop();
  if (output_) {
    out123_close(output_);
    out123_del(output_);
  }
  if (decoder_) {
    mpg123_close(decoder_);
    mpg123_delete(decoder_);
  }
  if (fd_ >= 0) ::close(fd_);
}

void MpegDevice::Notify(HWND window, WPARAM flags) const {
  if (window) PostMessageW(window, MM_MCINOTIFY, flags, static_cast<LPARAM>(id_));
}

MCIERROR MpegDevice::Play(HWND notify) {
  // Joins the previous thread, so the seek below has the decoder to itself and stop_ can be reset
  // without reviving the old loop.
  StopOwing(MCI_NOTIFY_SUPERSEDED);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pendingNotify_ = notify;
  }
  if (mpg123_seek(decoder_, 0, SEEK_SET) < 0) return MCIERR_INVALID_FILE;
  stop_ = false;
  thread_ = std::thread([this, notify] { Run(notify); });
  return 0;
}

void MpegDevice::Stop() { StopOwing(MCI_NOTIFY_ABORTED); }

void MpegDevice::StopOwing(WPARAM flags) {
  stop_ = true;
  wake_.notify_all();
  // Joining before the owed window is read settles who reports: if Run reached the end first, it
  // has cleared pendingNotify_ and nothing is sent here. Joining also covers a thread that
  // finished long ago.
  if (thread_.joinable()) thread_.join();
  HWND owed = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    owed = pendingNotify_;
    pendingNotify_ = nullptr;
  }
  Notify(owed, flags);
}

bool MpegDevice::Write(const unsigned char* data, size_t bytes) {
  // A short write counts as a failure, which ends the playback with MCI_NOTIFY_FAILURE.
  if (output_) return out123_play(output_, const_cast<unsigned char*>(data), bytes) == bytes;
  return true;
}

void MpegDevice::Run(HWND notify) {
  using Clock = std::chrono::steady_clock;
  std::vector<unsigned char> buffer(16384);
  const Clock::time_point start = Clock::now();
  std::uint64_t frames = 0;
  WPARAM result = MCI_NOTIFY_SUCCESSFUL;
  while (!stop_) {
    size_t done = 0;
    const int r = mpg123_read(decoder_, buffer.data(), buffer.size(), &done);
    // Data is handled before the return code, because a read may deliver samples along with a code
    // other than MPG123_OK.
    if (done > 0) {
      if (!Write(buffer.data(), done)) {
        result = MCI_NOTIFY_FAILURE;
        break;
      }
      frames += done / static_cast<size_t>(frameBytes_);
      // The due time comes from the total of frames since the start, so small delays do not add
      // up. At 44100 Hz, 4096 frames are due after 92879 microseconds.
      if (!output_ && paced_) {
        // The null output keeps the samples' pace, and a stop cuts the wait short.
        const auto due = start + std::chrono::microseconds(frames * 1000000ull / static_cast<std::uint64_t>(rate_));
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait_until(lock, due, [this] { return stop_.load(); });
      }
    }
    if (r == MPG123_DONE) break;
    // A new format report is information and not an error, so reading goes on.
    if (r == MPG123_NEW_FORMAT || r == MPG123_OK) continue;
    result = MCI_NOTIFY_FAILURE;
    detail::LayerLog("audio", "mci decode error (%s)", mpg123_plain_strerror(r));
    break;
  }
  // The output is the playback thread's alone: a stop drops what it still holds here.
  if (output_) {
    // Draining waits until the buffered sound has been played, so the success message does not
    // come before the end is heard.
    if (stop_) out123_drop(output_);
    else out123_drain(output_);
  }
  if (stop_) return;  // the stop owes the aborted notification
  std::lock_guard<std::mutex> lock(mutex_);
  // Cleared under the mutex so that a StopOwing waiting in join finds nothing left to report.
  if (pendingNotify_ == notify) pendingNotify_ = nullptr;
  Notify(notify, result);
}

}  // namespace plat::audio
