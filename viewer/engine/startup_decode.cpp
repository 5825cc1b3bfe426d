/*
 * Reads and decodes the first JPEG on a worker thread of its own, so that the first request can
 * pick up finished work. BeginStartupRead starts the worker, AimStartupDecode gives it a target
 * size, and a single TakeStartupDecode gets the picture, only the bytes, or nothing.
 * EndStartupDecode joins the worker and clears everything for another start. All share one state
 * object under its mutex; its two atomic counters also serve as cancel signals that a running
 * decode can watch without the lock.
 */
#include "viewer/engine/startup_decode.h"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/base/perf_log.h"
#include "core/decode/color_target.h"
#include "core/decode/decode_context.h"
#include "core/decode/dispatch.h"
#include "core/decode/extension_kind.h"
#include "core/decode/jpeg_decoder.h"
#include "platform/sys/com.h"
#include "platform/text/text.h"
#include "viewer/engine/engine.h"

namespace engine {

using vrellcore::CancelToken;
using vrellcore::ColorTargetNamespace;
using vrellcore::DecodeStats;
using vrellcore::EnterWorkerThreadScope;
using vrellcore::ImageData;
using vrellcore::IsCancelled;
using vrellcore::LeaveWorkerThreadScope;
using vrellcore::LoadImageFromMemory;
using vrellcore::LowerExtensionOf;
using vrellcore::ReadSourceBytes;
using vrellcore::ScaleMode;
using vrellcore::SharedBytes;
using vrellcore::colorManagementOn;
using vrellcore::hdrDecodeBoost;
using vrellcore::hdrDecodeOn;
using vrellcore::pqAbsoluteBoost;
namespace {

// The caller's cancel token does not signal the condition variable, so TakeStartupDecode wakes
// this often to check it.
constexpr auto kWaitSlice = std::chrono::milliseconds(4);

struct FileIdentity {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = -1;
  std::int64_t mtimeNs = 0;
  bool operator==(const FileIdentity&) const = default;
};

bool IdentityOf(const std::wstring& path, FileIdentity& id) {
  struct stat st {};
  if (::stat(plat::PathToOs(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  id.dev = st.st_dev;
  id.ino = st.st_ino;
  id.size = st.st_size;
  // Seconds and nanoseconds are joined into one number: 2 s and 5 ns give 2000000005.
  id.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

// What the decoders read besides the bytes and the target: the colour target and the HDR
// switches. A picture decoded under other values is not the one a decode now would give.
struct DecodeState {
  bool colorOn = false;
  std::uint64_t colorWord = 0;
  bool hdrOn = false;
  float hdrBoost = 0;
  float pqBoost = 0;
  bool operator==(const DecodeState&) const = default;
};

DecodeState CurrentDecodeState() {
  DecodeState s;
  s.colorOn = colorManagementOn.load(std::memory_order_acquire);
  s.colorWord = ColorTargetNamespace();
  s.hdrOn = hdrDecodeOn.load(std::memory_order_acquire);
  s.hdrBoost = hdrDecodeBoost.load(std::memory_order_acquire);
  s.pqBoost = pqAbsoluteBoost.load(std::memory_order_acquire);
  return s;
}

struct Startup {
  std::mutex mutex;
  std::condition_variable cv;
  std::thread worker;
  std::atomic<std::uint64_t> stop{0};  // the worker's cancel counter: non-zero stops it
  CancelToken token;
  bool begun = false;
  // Set by the first take, whatever its outcome; later aims and takes are then turned away.
  bool taken = false;
  bool abandoned = false;  // no request will take anything: the worker keeps nothing
  std::wstring path;
  FileIdentity identity;
  // The read.
  bool readDone = false;
  // Stays false when the read failed, the file changed under it, or the work was abandoned.
  bool readOk = false;
  SharedBytes bytes;
  double readMs = 0;
  // The target and the decode.
  // Each aim at another target raises aimGen, which also cancels a decode for the old one;
  // doneGen is the aim the finished decode was made for (0: none yet).
  std::atomic<std::uint64_t> aimGen{0};
  std::uint64_t doneGen = 0;
  std::uint32_t maxW = 0, maxH = 0;
  ScaleMode mode = ScaleMode::Cover;
  bool decodeOk = false;
  ImageData image;
  DecodeStats stats;
  double spentMs = 0;
  DecodeState state;
};

Startup& State() {
  static Startup* s = new Startup();  // outlives every thread that may still touch it at exit
  return *s;
}

bool IsJpegName(const std::wstring& path) {
  const std::wstring ext = LowerExtensionOf(path);
  return ext == L"jpg" || ext == L"jpeg" || ext == L"jpe" || ext == L"jfif";
}

// Aims the decode (mutex held); an aim at the target already given changes nothing.
void AimLocked(Startup& s, std::uint32_t clientWidth, std::uint32_t clientHeight, bool fullJpeg) {
  const std::uint32_t w = fullJpeg ? 0 : CoverBucketSide(clientWidth);
  const std::uint32_t h = fullJpeg ? 0 : CoverBucketSide(clientHeight);
  // The sides start at 0, which is also the fullJpeg target, so the aimGen test is needed: without
  // it a first fullJpeg aim would pass for a repeat and start no decode.
  if (s.aimGen.load() != 0 && s.maxW == w && s.maxH == h && s.mode == ScaleMode::Cover) return;
  s.maxW = w;
  s.maxH = h;
  s.mode = ScaleMode::Cover;
  s.decodeOk = false;
  s.image = ImageData();
  s.aimGen.fetch_add(1);
  s.cv.notify_all();
}

void DecodeBytes(Startup& s) {
  SharedBytes bytes;
  std::uint32_t maxW = 0, maxH = 0;
  ScaleMode mode = ScaleMode::Cover;
  CancelToken token;
  token.hardCounter = &s.stop;
  token.hardStart = 0;
  token.supersedeCounter = &s.aimGen;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    // The decode runs without the mutex, so it works from its own copies; a take may move s.bytes
    // out meanwhile.
    bytes = s.bytes;
    maxW = s.maxW;
    maxH = s.maxH;
    mode = s.mode;
    // Read under the same lock as the target, so this number belongs to exactly these sides; a
    // later aim makes the counter differ and cancels the decode.
    token.supersedeStart = s.aimGen.load();
  }
  const std::uint64_t gen = token.supersedeStart;
  const bool com = CoInitializeEx(nullptr, COINIT_MULTITHREADED) >= 0;
  EnterWorkerThreadScope();
  const vrellcore::JpegEighthFromDcScope fromDc;  // as on the decode thread
  // The switches are sampled before and after; if one changed during the decode, it is unclear
  // which value the pixels were made with, and the picture is dropped.
  const DecodeState before = CurrentDecodeState();
  // The path needs no lock here: it is set before the worker starts and cleared only after the
  // join.
  const std::wstring ext = LowerExtensionOf(s.path);
  ImageData image;
  DecodeStats stats;
  const double t0 = perf::NowMs();
  const bool ok = LoadImageFromMemory(bytes.data.get(), bytes.size, maxW, maxH, mode, image, &stats, &token,
                                      ext.c_str()) &&
                  image.IsValid();
  const double spent = perf::NowMs() - t0;
  const DecodeState after = CurrentDecodeState();
  LeaveWorkerThreadScope();
  if (com) CoUninitialize();
  std::lock_guard<std::mutex> lock(s.mutex);
  // With aim 1 decoding when aim 2 arrives, gen is 1 and aimGen 2; doneGen stays behind, so the
  // worker's loop goes round again.
  if (gen != s.aimGen.load()) return;  // aimed elsewhere meanwhile: the worker decodes again
  s.decodeOk = ok && before == after && !IsCancelled(&token) && !s.abandoned;
  if (s.decodeOk) {
    s.image = std::move(image);
    s.stats = stats;
    s.spentMs = spent;
    s.state = after;
  }
  // Set for a failed decode too: it ends the wait in TakeStartupDecode and keeps the worker from
  // repeating the same failure.
  s.doneGen = gen;
  s.cv.notify_all();
}

void WorkerMain() {
  Startup& s = State();
  const double t0 = perf::NowMs();
  SharedBytes bytes;
  bool ok = ReadSourceBytes(s.path, -1, bytes, nullptr, nullptr, &s.token, nullptr);
  FileIdentity after;
  // The identity was taken before the read began; a match afterwards shows that the file was not
  // visibly replaced or rewritten meanwhile.
  ok = ok && IdentityOf(s.path, after) && after == s.identity;
  {
    std::unique_lock<std::mutex> lock(s.mutex);
    s.readOk = ok && !s.abandoned;
    if (s.readOk) {
      s.bytes = std::move(bytes);
      s.readMs = perf::NowMs() - t0;
    }
    // Announced on failure as well, since a take waits for this flag and only then looks at
    // readOk.
    s.readDone = true;
    s.cv.notify_all();
    if (!s.readOk) return;
  }
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(s.mutex);
      // An aim given during the read is not lost: aimGen is already non-zero and differs from
      // doneGen, so this wait returns at once.
      s.cv.wait(lock, [&] { return s.stop.load() != 0 || (s.aimGen.load() != 0 && s.aimGen.load() != s.doneGen); });
      if (s.stop.load() != 0) return;
    }
    DecodeBytes(s);
  }
}

// Nothing will be taken: the worker stops at its next checkpoint and what it holds goes.
// Called with the mutex held.
void Abandon(Startup& s) {
  s.abandoned = true;
  s.stop.store(1);
  s.bytes = SharedBytes();
  s.image = ImageData();
  s.cv.notify_all();
}

}  // namespace

bool BeginStartupRead(const std::wstring& path) {
  Startup& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.begun) return false;
  if (path.size() < 2 || path.find(L"::") != std::wstring::npos || !IsJpegName(path)) return false;
  FileIdentity id;
  if (!IdentityOf(path, id)) return false;
  // Set only after the checks, so a refused path leaves the way open for another call.
  s.begun = true;
  s.path = path;
  s.identity = id;
  s.token.hardCounter = &s.stop;
  s.token.hardStart = 0;
  // The worker reads path, identity and token without the lock, so they must be filled in before
  // it starts.
  s.worker = std::thread(WorkerMain);
  return true;
}

void AimStartupDecode(std::uint32_t clientWidth, std::uint32_t clientHeight, bool fullJpeg) {
  Startup& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.begun || s.taken) return;
  AimLocked(s, clientWidth, clientHeight, fullJpeg);
}

StartupTake TakeStartupDecode(const std::wstring& path, std::uint32_t maxW, std::uint32_t maxH, ScaleMode mode,
                              const CancelToken* cancel, SharedBytes& bytes, double* readMs, ImageData& image,
                              DecodeStats& stats, double* spentMs) {
  Startup& s = State();
  std::unique_lock<std::mutex> lock(s.mutex);
  if (!s.begun || s.taken) return StartupTake::Nothing;
  // Set before any waiting, which releases the mutex: from here on no aim can change the target
  // this take compares with.
  s.taken = true;
  if (path != s.path) {
    Abandon(s);
    return StartupTake::Nothing;
  }
  while (!s.readDone) {
    if (IsCancelled(cancel)) {
      Abandon(s);
      return StartupTake::Nothing;
    }
    s.cv.wait_for(lock, kWaitSlice);
  }
  FileIdentity now;
  // The file is checked once more at the take, since it may have changed after the read finished.
  if (!s.readOk || !IdentityOf(path, now) || !(now == s.identity)) {
    Abandon(s);
    return StartupTake::Nothing;
  }
  // For any other target there is no point in waiting for the decode; the caller gets the bytes
  // and decodes them itself.
  const bool sameTarget = s.aimGen.load() != 0 && s.maxW == maxW && s.maxH == maxH && s.mode == mode;
  if (sameTarget) {
    while (s.doneGen != s.aimGen.load()) {
      if (IsCancelled(cancel)) {
        Abandon(s);
        return StartupTake::Nothing;
      }
      s.cv.wait_for(lock, kWaitSlice);
    }
  }
  bytes = std::move(s.bytes);
  if (readMs) *readMs = s.readMs;
  // A picture made under colour or HDR settings that have changed since is withheld, and the bytes
  // alone are returned.
  const bool picture = sameTarget && s.decodeOk && s.state == CurrentDecodeState();
  if (picture) image = std::move(s.image);
  // Bytes and image must be moved out before this call, which empties both; the statistics and
  // times are left in place and read below.
  Abandon(s);  // a decode for another target is of no use either
  if (!picture) return StartupTake::Bytes;
  stats = s.stats;
  if (spentMs) *spentMs = s.spentMs;
  return StartupTake::Picture;
}

void EndStartupDecode() {
  Startup& s = State();
  std::thread worker;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.stop.store(1);
    s.taken = true;
    s.cv.notify_all();
    // The thread is moved out and joined without the mutex, because the worker needs that mutex to
    // finish; joining under it would deadlock.
    worker = std::move(s.worker);
  }
  if (worker.joinable()) worker.join();
  // Back to the state before any start: what was not taken goes, and a new read may begin.
  std::lock_guard<std::mutex> lock(s.mutex);
  s.begun = s.taken = s.abandoned = s.readDone = s.readOk = s.decodeOk = false;
  s.aimGen.store(0);
  s.doneGen = 0;
  s.path.clear();
  s.identity = FileIdentity();
  s.bytes = SharedBytes();
  s.readMs = 0;
  s.maxW = s.maxH = 0;
  s.mode = ScaleMode::Cover;
  s.image = ImageData();
  s.stats = DecodeStats();
  s.spentMs = 0;
  s.state = DecodeState();
  // Back to 0, the value the cancel tokens start from; otherwise the next worker would count as
  // cancelled from its first check.
  s.stop.store(0);
}

}  // namespace engine
