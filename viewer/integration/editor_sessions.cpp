/*
 * Keeps the list of running editors and follows each from launch to the end of its process.
 * LaunchEditor spawns the process, opens its link, starts the exit watch and appends the session.
 * A reply goes through AcceptCopyData first and HandleReply later; both look the session up by id,
 * because it may have gone in between. HandleEditorExited reaps the process, removes the session
 * and counts abnormal ends toward the limit that sets the disabled flag. All of this shares one
 * State, in which a lock covers just the log lines, so the session calls belong on one thread.
 */
#include "viewer/integration/editor_sessions.h"

#include <sys/random.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <mutex>

#include "core/base/perf_log.h"
#include "platform/ipc/session_wire.h"
#include "platform/text/text.h"
#include "viewer/integration/editor_exif.h"
#include "viewer/integration/editor_spawn.h"

namespace integration {
namespace {

constexpr std::size_t kRecentLines = 200;

// logLock covers recent and next; the other fields are used without a lock.
struct State {
  std::vector<Session> sessions;
  SessionHooks hooks;
  bool disabled = false;
  int abnormalExits = 0;
  std::uint32_t fallbacks = 0;
  std::mutex logLock;
  // The last kRecentLines lines, oldest at `next` once full: a fixed ring whose strings are
  // reused, so a steady log holds its memory.
  std::vector<std::string> recent;
  // Stays 0 until the ring is full, then marks the oldest line, which is the one to be
  // overwritten.
  std::size_t next = 0;
};

State& S() {
  static State s;
  return s;
}

void Notice(const char* key, const std::wstring& extra, int ms) {
  if (S().hooks.notice) S().hooks.notice(key, extra, ms);
}

// A steady clock, so a change of the system time can't distort openMs. A request's requestTime has
// to come from the same clock for that difference to hold.
double NowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// For an entry inside an archive the container counts as the source too: with the source
// "/a/b.zip::c.jpg", a save to "/a/b.zip" matches. The split is at the first "::" and needs text
// on both sides of it.
bool IsSourceOfSession(const Session& s, const std::wstring& path) {
  if (s.sourcePath == path) return true;
  const std::size_t sep = s.sourcePath.find(L"::");
  return sep != std::wstring::npos && sep > 0 && sep + 2 < s.sourcePath.size() &&
         s.sourcePath.substr(0, sep) == path;
}

// savedPath is set first, because the duplicate check in HandleReply and ShowSavedAfterClose rely
// on it. When the source itself was overwritten no EXIF transplant is queued; otherwise it is
// queued after the saved hook has run.
void OnSaved(Session& s, const std::wstring& path, bool replayed) {
  s.savedPath = path;
  const bool over = IsSourceOfSession(s, path);
  if (over) {
    LauncherLog("saved OVER SOURCE %ls — original metadata lost (editor should have refused)%s", path.c_str(),
                replayed ? " [recovered from CLOSED]" : "");
    SetLastExifText(L"skip target-is-source " + path);
    Notice("Cmd.EditorOverwroteOriginal", L": " + FileNameOf(path), 5000);
  } else {
    Notice("Cmd.EditorSaved", L": " + FileNameOf(path), 2500);
  }
  if (S().hooks.saved) S().hooks.saved(s, path, over);
  if (!over) QueueExifTransplant(s, path);
}

void ShowSavedAfterClose(const Session& s) {
  if (s.saves == 0 || s.savedPath.empty()) return;
  if (S().hooks.showSaved) S().hooks.showSaved(s);
}

}  // namespace

// Formats before taking the lock and cuts the text at 2047 characters. The finished line goes to
// perf::Log through "%s", so a percent sign in a path isn't read as a format again.
void LauncherLog(const char* format, ...) {
  char line[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  perf::Log("editor", "%s", line);
  std::lock_guard<std::mutex> lock(S().logLock);
  std::vector<std::string>& ring = S().recent;
  if (ring.size() < kRecentLines) {
    if (ring.capacity() < kRecentLines) ring.reserve(kRecentLines);
    ring.emplace_back(line);
  } else {
    ring[S().next] = line;
    S().next = (S().next + 1) % kRecentLines;
  }
}

std::vector<std::string> RecentLauncherLog() {
  std::lock_guard<std::mutex> lock(S().logLock);
  const std::vector<std::string>& ring = S().recent;
  // The part from next on is older than the part before it. Until the ring is full next is 0, so
  // the second insert adds nothing.
  std::vector<std::string> out(ring.begin() + static_cast<std::ptrdiff_t>(S().next), ring.end());
  out.insert(out.end(), ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(S().next));
  return out;
}

void SetSessionHooks(SessionHooks hooks) { S().hooks = std::move(hooks); }

void NewSessionId(std::uint64_t sequence, std::uint8_t id[16]) {
  if (::getrandom(id, 16, 0) == 16) return;
  const std::uint64_t ticks = static_cast<std::uint64_t>(NowMs());
  const std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
  // In the fallback, two ids made by this process in the same millisecond differ through the
  // sequence alone, so callers have to vary it.
  const std::uint32_t seq = static_cast<std::uint32_t>(sequence);
  std::memcpy(id, &ticks, 8);
  std::memcpy(id + 8, &pid, 4);
  std::memcpy(id + 12, &seq, 4);
}

// A failure up to the spawn returns before anything is added to the list. Both ends of the pair
// are closed when the spawn fails.
int LaunchEditor(const LaunchRequest& r, int* error) {
  plat::ipc::SessionPair pair;
  if (!plat::ipc::CreateSessionPair(&pair)) {
    *error = errno;
    return -1;
  }
  Session s;
  NewSessionId(r.sequence, s.id);
  EditorArgs args;
  args.exe = r.exe;
  std::memcpy(args.id, s.id, 16);
  args.replyWindow = reinterpret_cast<std::uint64_t>(r.replyWindow);
  args.replyPid = static_cast<std::uint32_t>(::getpid());
  args.topmost = r.topmost;
  args.lang = r.lang;
  const int pid = SpawnEditor(BuildEditorArgv(args), r.sectionFd, pair.give, error);
  ::close(pair.give);
  if (pid < 0) {
    ::close(pair.keep);
    return -1;
  }
  s.pid = static_cast<DWORD>(pid);
  s.link = plat::ipc::OpenSessionLink(pair.keep, s.pid, r.replyWindow);
  // With no link opened, this end of the pair is closed here and the session carries on with link
  // 0.
  if (!s.link) ::close(pair.keep);
  s.key = SessionKey(r.sourcePath, r.region, r.left, r.top, r.right, r.bottom);
  s.sourcePath = r.sourcePath;
  s.region = r.region;
  s.requestTime = r.requestTime;
  s.sourceExif = r.sourceExif;
  s.exifReason = r.exifReason;
  // The watch may start before the session is listed: the exit arrives as a posted message, which
  // this thread handles after it is back in its message loop.
  WatchEditorExit(pid, r.replyWindow, r.exitMessage);
  S().sessions.push_back(std::move(s));
  LauncherLog("launch pid=%d topmost=%d lang=%s %ls", pid, r.topmost ? 1 : 0, r.lang.empty() ? "(none)" : r.lang.c_str(),
              r.sourcePath.c_str());
  return pid;
}

std::vector<Session>& Sessions() { return S().sessions; }

// The pointer leads into the vector, so it holds only until a session is added or removed.
Session* FindSession(const std::uint8_t id[16]) {
  for (auto& s : S().sessions)
    if (std::memcmp(s.id, id, 16) == 0) return &s;
  return nullptr;
}

// A session that reported CLOSED or ERROR stays listed until its process ends; skipping it keeps
// it from standing for an open editor of the same key.
Session* FindOpenSession(const std::wstring& key) {
  for (auto& s : S().sessions)
    if (s.key == key && !s.closed && !s.errored) return &s;
  return nullptr;
}

// *out may already be filled when a later check refuses the reply, so use it on true only.
bool AcceptCopyData(HWND sender, const COPYDATASTRUCT* cds, ReplyCopy* out) {
  if (!cds) return false;
  if (!ParseReply(static_cast<std::uintptr_t>(cds->dwData), cds->lpData, cds->cbData, out)) return false;
  Session* s = FindSession(out->sessionId);
  if (!s) return false;
  // Over a session link every record arrives with a stand-in for its sender, which names the
  // editor's process even when the editor named no window: such a record has no sender window.
  const std::uint32_t link = plat::ipc::SessionLinkOf(sender);
  if (link != 0 && link != s->link) {
    LauncherLog("reply refused: it came over link %u, not the session's link %u", link, s->link);
    return false;
  }
  const bool namesWindow = sender && (link == 0 || plat::ipc::SessionPeerWindowId(sender) != 0);
  if (sender) {
    DWORD pid = 0;
    GetWindowThreadProcessId(sender, &pid);
    if (pid != s->pid) {
      LauncherLog("reply refused: sender pid=%lu is not the session's pid=%lu", static_cast<unsigned long>(pid),
                  static_cast<unsigned long>(s->pid));
      return false;
    }
  }
  // OPENED, SAVED and CLOSED need a sender window. ERROR (type 4) is let through without one, as
  // an editor may fail before it has a window.
  if (!namesWindow && out->type != 4) return false;
  out->senderPid = s->pid;
  out->senderWindow = namesWindow ? reinterpret_cast<std::uint64_t>(sender) : 0;
  return true;
}

void HandleReply(const ReplyCopy& r) {
  Session* s = FindSession(r.sessionId);
  if (!s) return;
  // Recorded before the duplicate checks, so an ignored repeat still becomes the last event.
  SetLastEvent(r);
  switch (r.type) {
    case 1:
      if (s->opened) {
        LauncherLog("duplicate OPENED ignored pid=%lu", static_cast<unsigned long>(s->pid));
        break;
      }
      s->opened = true;
      if (r.hwnd) s->editorWindow = plat::ipc::SessionPeerWindow(s->link, r.hwnd);
      s->openMs = NowMs() - s->requestTime;
      LauncherLog("editor opened total=%.0fms editor=%ums %ux%u pid=%lu hwnd=0x%llX", s->openMs, r.elapsedMs, r.w, r.h,
                  static_cast<unsigned long>(s->pid), static_cast<unsigned long long>(r.hwnd));
      break;
    case 2:
      // Both count and path must match: with saves at 2, a second #2 for the same path is dropped,
      // while #2 with another path is handled as a save.
      if (s->saves >= r.saveCount && r.text == s->savedPath) {
        LauncherLog("duplicate SAVED #%u ignored pid=%lu", r.saveCount, static_cast<unsigned long>(s->pid));
        break;
      }
      s->saves = r.saveCount;
      if (!s->editorWindow && r.hwnd) s->editorWindow = plat::ipc::SessionPeerWindow(s->link, r.hwnd);
      LauncherLog("saved #%u %ls flags=%u pid=%lu", r.saveCount, r.text.c_str(), r.flags, static_cast<unsigned long>(s->pid));
      OnSaved(*s, r.text, false);
      break;
    case 3:
      if (s->closed) {
        LauncherLog("duplicate CLOSED ignored pid=%lu", static_cast<unsigned long>(s->pid));
        break;
      }
      // CLOSED repeats the save count, which reveals lost SAVED replies. With saves at 1 and a
      // count of 3, saves becomes 3 and OnSaved runs once, for the path CLOSED carries. This comes
      // before ShowSavedAfterClose, which needs savedPath.
      if (s->saves < r.saveCount) {
        LauncherLog("SAVED reply lost (%u>%u) — recovered from CLOSED %ls", r.saveCount, s->saves,
                    r.text.empty() ? L"(no path)" : r.text.c_str());
        s->saves = r.saveCount;
        if (!r.text.empty()) OnSaved(*s, r.text, true);
      }
      s->closed = true;
      LauncherLog("closed saves=%u flags=%u pid=%lu", s->saves, r.flags, static_cast<unsigned long>(s->pid));
      ShowSavedAfterClose(*s);
      if (S().hooks.comeForward) S().hooks.comeForward();
      break;
    case 4:
      // The session stays in the list; HandleEditorExited reads errored and errorCode when the
      // process ends.
      s->errored = true;
      s->errorCode = r.errorCode;
      LauncherLog("editor ERROR code=%u pid=%lu", r.errorCode, static_cast<unsigned long>(s->pid));
      if (r.errorCode == 5)
        Notice("Cmd.EditorOutOfMemory", std::wstring(), 4000);
      else
        Notice("Cmd.EditorFailed", L" (" + std::to_wstring(r.errorCode) + L")", 3500);
      break;
  }
}

void HandleEditorExited(DWORD pid) {
  auto& list = S().sessions;
  auto it = list.begin();
  while (it != list.end() && it->pid != pid) ++it;
  if (it == list.end()) return;
  const int reaped = ReapEditor(static_cast<int>(pid));
  // An exit status that can't be read (-1) becomes 0, so it doesn't count as abnormal.
  const unsigned long code = reaped < 0 ? 0ul : static_cast<unsigned long>(reaped);
  // An editor that reported error 5 has had its notice, and its nonzero exit isn't counted toward
  // the limit.
  const bool oom = it->errored && it->errorCode == 5;
  const bool abnormal = code != 0 && !oom;
  const bool lostClose = code == 0 && !it->closed;
  LauncherLog("exited pid=%lu code=%lu closed=%d saves=%u abnormal=%d%s", static_cast<unsigned long>(pid), code,
              it->closed ? 1 : 0, it->saves, abnormal ? 1 : 0, lostClose ? " (CLOSED reply lost — treated as closed)" : "");
  if (lostClose) ShowSavedAfterClose(*it);
  // Copied out because erase invalidates the iterator.
  const bool hadError = it->errored;
  plat::ipc::CloseSessionLink(it->link);
  list.erase(it);
  if (!abnormal) return;
  ++S().abnormalExits;
  // The third abnormal end shows the disabled notice in place of the crash notice. Below the
  // limit, an editor that had already reported an error gets no second notice.
  if (!S().disabled && S().abnormalExits >= kAbnormalExitLimit) {
    S().disabled = true;
    LauncherLog("disabled for this run (abnormal exits=%d)", S().abnormalExits);
    Notice("Cmd.EditorDisabled", std::wstring(), 4000);
  } else if (!hadError) {
    Notice("Cmd.EditorCrashed", std::wstring(), 3000);
  }
}

void ForgetSessions() {
  int live = 0;
  for (const auto& s : S().sessions)
    if (s.opened && !s.closed && !s.errored && !s.sourceExif.empty()) ++live;
  if (live) LauncherLog("shutdown with %d live session(s) holding source EXIF — saves after this get no transplant", live);
  // With no window set, the watcher drops later exits instead of posting them.
  SetExitWindow(nullptr);
  for (const auto& s : S().sessions) plat::ipc::CloseSessionLink(s.link);
  S().sessions.clear();
}

bool EditorDisabled() { return S().disabled; }
int AbnormalExits() { return S().abnormalExits; }
std::uint32_t FallbackCount() { return S().fallbacks; }
void NoteFallback() { ++S().fallbacks; }

void ResetCounters() {
  S().abnormalExits = 0;
  S().disabled = false;
  S().fallbacks = 0;
  LauncherLog("ctrl reset counters");
}

}  // namespace integration
