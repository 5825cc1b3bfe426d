/*
 * Renders SVG documents in a separate helper process and manages those processes. A session's Open
 * takes an idle helper or starts one and sends it the document; Render, which needs a successful
 * Open, passes a memory file for the pixels and maps it after the reply. The helper then goes back
 * to the idle list, which all sessions of the process share under a mutex, or ends if the list is
 * full. Refusals, errors and cancellation end the helper instead.
 */
#include "core/decode/svg_helper.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <utility>
#include <vector>

#include "core/base/perf_log.h"
#include "core/decode/svg_render/svg_render_wire.h"
#include "platform/sys/process.h"

namespace vrellcore {

namespace {

// Idle helpers kept for later sessions.
constexpr size_t kIdleHelpers = 2;

// A forked process inherits the list: the helpers are its parent's, never to be used or
// ended there.
struct IdleHelper {
  plat::HelperProcess helper;
  // The process that put the helper on the list, compared with getpid() to spot entries inherited
  // through fork.
  pid_t owner;
};

// Guards gIdle; starting a helper happens outside it, so other sessions do not wait for that.
std::mutex gIdleMutex;
std::vector<IdleHelper> gIdle;
// The process that last started a helper (idle or for a session); a forked child sees its
// parent's and so counts as having started none.
std::atomic<pid_t> gStartedBy{0};

// Takes the newest idle helper of this process; forgets those of a parent.
bool TakeIdle(plat::HelperProcess& into) {
  std::lock_guard<std::mutex> lock(gIdleMutex);
  const pid_t self = getpid();
  while (!gIdle.empty()) {
    IdleHelper idle = std::move(gIdle.back());
    gIdle.pop_back();
    if (idle.owner == self) {
      into = std::move(idle.helper);
      return true;
    }
    // Let go without ending it, as the parent still uses that process.
    idle.helper.Forget();
  }
  return false;
}

double NowMs() { return perf::QpcToMs(perf::QpcNow()); }

// Gives the cancel token the untyped form that Send and Receive take as their stop callback.
bool Stop(const void* cancel) { return IsCancelled(static_cast<const CancelToken*>(cancel)); }

// Looks beside the program first, then in a sibling bin directory: for a program in /opt/app/lib
// that is /opt/app/lib/../bin. Empty if neither holds an executable file of that name.
std::string FindHelper() {
  const std::string& exe = plat::StartExecutable();
  const size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return {};
  const std::string dir = exe.substr(0, slash);
  for (const std::string& candidate :
       {dir + "/" + kSvgRenderHelperName, dir + "/../bin/" + kSvgRenderHelperName}) {
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

}  // namespace

const std::string& SvgRenderHelperPath() {
  // Searched once per process, with thread-safe initialisation. An empty result is kept too, so a
  // helper installed later is not noticed.
  static const std::string path = FindHelper();
  return path;
}

// Starts a helper ahead of need. True only if one was started and put on the idle list.
bool PrestartSvgRenderHelper() {
  const pid_t self = getpid();
  if (gStartedBy.load() == self) return false;
  const std::string& path = SvgRenderHelperPath();
  if (path.empty()) return false;
  // Set before the start, so a failed attempt is not repeated by later calls.
  gStartedBy.store(self);
  plat::HelperProcess helper;
  int error = 0;
  if (!helper.Start(path, {std::to_string(getpid())}, error)) {
    perf::Log("decode", "svg helper spawn-failed errno=%d %s", error, path.c_str());
    return false;
  }
  std::lock_guard<std::mutex> lock(gIdleMutex);
  if (gIdle.size() >= kIdleHelpers) return false;  // the helper ends with its record
  gIdle.push_back({std::move(helper), getpid()});
  return true;
}

void EndIdleSvgRenderHelpers() {
  // One handle serves for all: each round takes a helper off the list and ends it, until none of
  // this process is left.
  plat::HelperProcess helper;
  while (TakeIdle(helper)) helper.End();
}

SvgRenderSession::~SvgRenderSession() { End(nullptr); }

bool SvgRenderSession::Spawn() {
  const std::string& path = SvgRenderHelperPath();
  if (path.empty()) {
    perf::Log("decode", "svg helper missing name=%s beside=%s", kSvgRenderHelperName, plat::StartExecutable().c_str());
    return false;
  }
  // A session's own start counts too, so a later prestart in this process does nothing.
  gStartedBy.store(getpid());
  int error = 0;
  if (!helper_.Start(path, {std::to_string(getpid())}, error)) {
    perf::Log("decode", "svg helper spawn-failed errno=%d %s", error, path.c_str());
    return false;
  }
  return true;
}

void SvgRenderSession::End(const char* why) {
  // Makes repeated calls harmless, which the destructor and the error paths rely on.
  if (!helper_.Running()) return;
  // Read before the helper ends, for the log line below.
  const int pid = static_cast<int>(helper_.Pid());
  const plat::HelperProcess::Ending ending = helper_.End();
  // With a null reason the helper ends without a log line.
  if (why)
    perf::Log("decode", "svg helper %s pid=%d exit=%d signal=%d %.2fms", why, pid, ending.exitCode, ending.signal,
              NowMs() - t0_);
}

namespace {

SvgHelperStep StepOf(plat::HelperProcess::Step s) {
  switch (s) {
    case plat::HelperProcess::Step::Ok: return SvgHelperStep::Ok;
    case plat::HelperProcess::Step::Stopped: return SvgHelperStep::Cancelled;
    case plat::HelperProcess::Step::Failed: break;
  }
  return SvgHelperStep::Failed;
}

}  // namespace

SvgHelperStep SvgRenderSession::Ask(const uint8_t* text, uint64_t textSize, bool hasText, const std::string& rules,
                                    uint64_t dataLimit, const CancelToken* cancel, double& docW, double& docH,
                                    bool& answered) {
  // The request goes first because it carries the lengths of the text and rules that follow; the
  // order of the sends must match it.
  SvgRenderRequest req;
  req.textBytes = textSize;
  // Rules are sent only along with a document that has text.
  req.rulesBytes = hasText ? rules.size() : 0;
  req.dataLimit = dataLimit;
  req.hasText = hasText ? 1 : 0;
  SvgDocumentReply reply;
  using Step = plat::HelperProcess::Step;
  Step step = helper_.Send(&req, sizeof req, -1, Stop, cancel);
  if (step == Step::Ok) step = helper_.Send(text, textSize, -1, Stop, cancel);
  if (step == Step::Ok && req.rulesBytes > 0) step = helper_.Send(rules.data(), rules.size(), -1, Stop, cancel);
  // answered tells Open whether the helper had begun to reply, which decides if another may be
  // tried.
  if (step == Step::Ok) step = helper_.Receive(&reply, sizeof reply, Stop, cancel, &answered);
  if (step == Step::Ok && reply.status != static_cast<uint32_t>(SvgRenderStatus::Ok)) {
    perf::Log("decode", "svg helper refused reason=%s pid=%d", SvgRenderStatusName(reply.status),
              static_cast<int>(helper_.Pid()));
    // Ending the helper here lets Open recognise a refusal by Running() being false and return
    // without a retry.
    End(nullptr);
    return SvgHelperStep::Failed;
  }
  docW = reply.docW;
  docH = reply.docH;
  return StepOf(step);
}

SvgHelperStep SvgRenderSession::Open(const uint8_t* text, uint64_t textSize, bool hasText, const std::string& rules,
                                     uint64_t dataLimit, const CancelToken* cancel, double& docW, double& docH) {
  // Start of the time that End logs.
  t0_ = NowMs();
  // Repeats only after a reused helper failed without answering. A newly started one never leads
  // to another round, so the loop ends once the idle list is used up.
  for (;;) {
    const bool reused = TakeIdle(helper_);
    if (!reused && !Spawn()) return SvgHelperStep::Failed;
    bool answered = false;
    const SvgHelperStep step = Ask(text, textSize, hasText, rules, dataLimit, cancel, docW, docH, answered);
    if (step == SvgHelperStep::Ok || !helper_.Running()) return step;  // done, or refused and ended
    if (step == SvgHelperStep::Failed && reused && !answered) {
      End(nullptr);  // an idle helper that ended meanwhile (its thread ended): start another
      continue;
    }
    End(step == SvgHelperStep::Cancelled ? "cancelled" : "failed");
    return step;
  }
}

SvgHelperStep SvgRenderSession::Render(uint32_t outW, uint32_t outH, float scale, double docW, double docH,
                                       const CancelToken* cancel, std::shared_ptr<uint8_t[]>& pixels) {
  if (!helper_.Running()) return SvgHelperStep::Failed;
  // Four bytes a pixel, widened before multiplying: 40000 by 40000 needs 6400000000 bytes, more
  // than 32 bits hold.
  const uint64_t bytes = uint64_t(outW) * outH * 4;
  const int file = plat::CreateSealedMemoryFile("pellavo-svg-pixels", bytes);
  if (file < 0) {
    perf::Log("decode", "svg helper pixels-failed errno=%d %llu bytes", errno, static_cast<unsigned long long>(bytes));
    End(nullptr);
    return SvgHelperStep::Failed;
  }
  SvgRenderGo go;
  go.outW = outW;
  go.outH = outH;
  go.scale = scale;
  go.docW = docW;
  go.docH = docH;
  SvgRenderDone done;
  using Step = plat::HelperProcess::Step;
  // The file descriptor travels with the message, so the helper works on the same memory.
  Step step = helper_.Send(&go, sizeof go, file, Stop, cancel);
  if (step == Step::Ok) step = helper_.Receive(&done, sizeof done, Stop, cancel, nullptr);
  if (step == Step::Ok && done.status != static_cast<uint32_t>(SvgRenderStatus::Ok)) {
    perf::Log("decode", "svg helper refused reason=%s pid=%d", SvgRenderStatusName(done.status),
              static_cast<int>(helper_.Pid()));
    close(file);
    End(nullptr);
    return SvgHelperStep::Failed;
  }
  if (step != Step::Ok) {
    // The descriptor is closed on each way out; only the mapping made below is kept.
    close(file);
    End(step == Step::Stopped ? "cancelled" : "failed");
    return StepOf(step);
  }
  // Mapped only after the helper reports success. The mapping stays valid once the descriptor is
  // closed.
  pixels = plat::MapMemoryFile(file, bytes);
  close(file);
  {
    std::lock_guard<std::mutex> lock(gIdleMutex);
    // Only a helper that completed its render is kept for reuse, tagged with the current process.
    if (gIdle.size() < kIdleHelpers) gIdle.push_back({std::move(helper_), getpid()});
  }
  End(nullptr);  // a helper the idle list has no room for
  // A failed mapping fails the call, though the helper itself may already be back on the list.
  return pixels ? SvgHelperStep::Ok : SvgHelperStep::Failed;
}

}  // namespace vrellcore
