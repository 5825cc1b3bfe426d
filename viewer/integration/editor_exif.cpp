/*
 * Copies the source picture's EXIF into saved JPEG copies on a single worker thread and tells the
 * editor that its file was rewritten. A request is checked and packed into a self-contained job,
 * which the worker takes in order of arrival. The worker posts a heap record to the reply window,
 * whose handler logs and frees it. Stopping cuts the waits short, lets the worker empty the queue
 * and joins it.
 */
#include "viewer/integration/editor_exif.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/ipc/session_wire.h"
#include "platform/text/text.h"
#include "platform/win/last_error.h"
#include "viewer/foundation/user_write_guard.h"
#include "viewer/integration/editor_sessions.h"
#include "viewer/metadata/exif_transplant.h"

#ifndef PELLAVO_VERSION_TEXT
#error "PELLAVO_VERSION_TEXT is set by the build"
#endif

namespace integration {
namespace {

// The mutex guards jobs, stop and worker. The two atomics are read by the worker without it. The
// remaining fields are used without a lock, and the worker touches none of them: it works with the
// copies in its job.
struct Queue {
  std::mutex m;
  std::condition_variable cv;
  std::deque<ExifJob> jobs;
  bool stop = false;
  std::thread worker;
  std::atomic<bool> quick{false};
  std::atomic<bool> posting{true};
  HWND replyWindow = nullptr;
  UINT replyMessage = 0;
  bool keepGps = false;
  std::wstring lastExif;
  ReplyCopy lastEvent;
};

Queue& Q() {
  static Queue* q = new Queue;  // the worker may outlive static destruction
  return *q;
}

double NowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool IsJpegName(const std::wstring& ext) { return ext == L"jpg" || ext == L"jpeg" || ext == L"jpe" || ext == L"jfif"; }

// The first visible "PellavoEditor_Editor" window of the editor: over the session link that is
// the window the editor put on its end.
HWND EditorWindowOf(const ExifJob& job) {
  // The handle was copied when the job was queued and the window may be gone by now, so it is
  // checked before use.
  if (job.editorWindow && IsWindow(job.editorWindow)) return job.editorWindow;
  return plat::ipc::SessionPeerWindow(job.link, 0);
}

void Worker() {
  for (;;) {
    ExifJob job;
    {
      std::unique_lock<std::mutex> lock(Q().m);
      Q().cv.wait(lock, [] { return Q().stop || !Q().jobs.empty(); });
      // The wait also ends on stop, yet the thread leaves only once the queue is empty, so jobs
      // queued before the stop are still worked off.
      if (Q().jobs.empty()) return;
      job = std::move(Q().jobs.front());
      Q().jobs.pop_front();
    }
    const double start = NowMs();
    metadata::TransplantOptions options;
    options.keepGps = job.keepGps;
    options.software = job.software;
    options.cancel = &Q().quick;
    metadata::TransplantResult t;
    {
      // The copy is rewritten in place of the editor's file: the exit watchdog waits for it.
      foundation::UserWriteGuard guard;
      t = metadata::TransplantExif(job.exif, job.savedPath, options);
    }
    auto* result = new ExifTransplantResult;
    result->savedPath = job.savedPath;
    result->pid = job.pid;
    result->status = t.code;
    result->reason = t.detail ? t.detail : "";
    result->gpsKept = t.gpsKept;
    result->skipped = t.raced;
    result->width = t.width;
    result->height = t.height;
    result->tags = t.tags;
    // The editor hears only of a successful rewrite. The quick flag is read afresh, so a stop
    // during the transplant already shortens this wait.
    if (t.code == 0) result->notified = job.NotifyCopyRewritten(Q().quick.load());
    result->elapsedMs = NowMs() - start;
    // A posted record belongs to the window's handler; when posting is off, there is no window or
    // the post fails, it is freed here.
    if (!Q().posting.load() || !job.replyWindow ||
        !PostMessageW(job.replyWindow, job.replyMessage, 0, reinterpret_cast<LPARAM>(result)))
      delete result;
  }
}

}  // namespace

bool ExifJob::NotifyCopyRewritten(bool quickMode) const {
  const HWND target = EditorWindowOf(*this);
  if (!target) return false;
  const std::vector<std::uint8_t> record = BuildCopyRewrittenRecord(sessionId, savedPath);
  if (record.empty()) return false;
  COPYDATASTRUCT cds{kPephMagic, static_cast<DWORD>(record.size()), const_cast<std::uint8_t*>(record.data())};
  // Normally two tries of 1500 ms, so up to 3 s; in quick mode one try of 500 ms.
  const int attempts = quickMode ? 1 : 2;
  for (int i = 0; i < attempts; ++i) {
    DWORD_PTR answer = 0;
    // Cleared first, so that an old ERROR_TIMEOUT is not taken for this send's and does not cause
    // a second try.
    SetLastError(0);
    if (SendMessageTimeoutW(target, WM_COPYDATA, reinterpret_cast<WPARAM>(replyWindow), reinterpret_cast<LPARAM>(&cds),
                            SMTO_ABORTIFHUNG | SMTO_BLOCK, quickMode ? 500 : 1500, &answer))
      return answer != 0;
    // Only a timeout with the window still alive is worth another try.
    if (GetLastError() != ERROR_TIMEOUT || !IsWindow(target)) return false;
  }
  return false;
}

std::wstring SoftwareText() { return plat::Utf8ToWide(std::string("Pellavo ") + PELLAVO_VERSION_TEXT); }

void SetExifReplyWindow(HWND window, UINT message) {
  Q().replyWindow = window;
  Q().replyMessage = message;
}
void SetKeepGps(bool keep) { Q().keepGps = keep; }

void QueueExifTransplant(const Session& s, const std::wstring& savedPath) {
  const char* reason = nullptr;
  // The first reason that applies is the one logged. The last check keeps the source file itself
  // from being rewritten when the editor saved over it.
  if (!IsJpegName(ExtensionOf(savedPath)))
    reason = "not-jpeg";
  else if (s.sourceExif.empty())
    reason = s.exifReason && *s.exifReason ? s.exifReason : "no-source-exif";
  else if (savedPath == s.sourcePath)
    reason = "target-is-source";
  if (reason) {
    LauncherLog("exif transplant skip (%s) %ls", reason, savedPath.c_str());
    SetLastExifText(L"skip " + plat::Utf8ToWide(reason) + L" " + savedPath);
    return;
  }
  // The job holds copies of everything it needs from the session, so the session may end while the
  // job waits.
  ExifJob job;
  job.replyWindow = Q().replyWindow;
  job.replyMessage = Q().replyMessage;
  std::memcpy(job.sessionId, s.id, 16);
  job.pid = s.pid;
  job.link = s.link;
  job.editorWindow = s.editorWindow;
  job.savedPath = savedPath;
  job.exif = s.sourceExif;
  job.keepGps = Q().keepGps;
  job.software = SoftwareText();
  LauncherLog("exif transplant queued gps=%d blob=%zuB %ls", job.keepGps ? 1 : 0, job.exif.size(), savedPath.c_str());
  std::lock_guard<std::mutex> lock(Q().m);
  Q().posting = true;
  // With stop still set, the worker would return at the first empty queue, and its finished thread
  // stays joinable, so no new one would be started below.
  Q().stop = false;
  Q().jobs.push_back(std::move(job));
  if (!Q().worker.joinable()) Q().worker = std::thread(&Worker);
  Q().cv.notify_one();
}

// Takes ownership of the record, which must not be null or used afterwards.
void HandleExifTransplantDone(ExifTransplantResult* r) {
  const char* word = r->status == 0 ? "ok" : r->skipped ? "skip" : "fail";
  LauncherLog("exif transplant %s (%s) gps=%s tags=%u %ux%u notify=%d %.1fms pid=%lu %ls", word, r->reason.c_str(),
              r->gpsKept ? "kept" : "removed", r->tags, r->width, r->height, r->notified ? 1 : 0, r->elapsedMs,
              static_cast<unsigned long>(r->pid), r->savedPath.c_str());
  SetLastExifText(plat::Utf8ToWide(word) + L" " + plat::Utf8ToWide(r->reason) + (r->gpsKept ? L" gps=kept " : L" gps=removed ") +
                  r->savedPath);
  delete r;
}

void StopExifWorker() {
  Q().quick = true;
  Q().posting = false;
  std::thread worker;
  {
    std::lock_guard<std::mutex> lock(Q().m);
    Q().stop = true;
    Q().cv.notify_all();
    // The thread is moved out under the lock and joined outside it, since the worker needs the
    // same mutex to finish its queue. A second call finds nothing to join.
    worker = std::move(Q().worker);
  }
  if (worker.joinable()) worker.join();
}

void SetLastExifText(const std::wstring& text) { Q().lastExif = text; }
std::wstring LastExifText() { return Q().lastExif; }
void SetLastEvent(const ReplyCopy& reply) { Q().lastEvent = reply; }
ReplyCopy LastEvent() { return Q().lastEvent; }

}  // namespace integration
