// The editor sessions as the main window follows them: replies admitted and handled, the end
// of an editor process, the re-listing that shows a saved copy, the refresh after an EXIF
// transplant, the test controls with their state dump, and the shutdown.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/sys/hooks.h"
#include "platform/text/text.h"
#include "viewer/foundation/hooks.h"
#include "viewer/foundation/lang.h"
#include "viewer/integration/editor_host.h"
#include "viewer/integration/editor_launch.h"
#include "viewer/integration/editor_launcher.h"
#include "viewer/integration/editor_sessions.h"
#include "viewer/integration/editor_spawn.h"

using app::AppContext;

namespace integration {
namespace {

// The record travels as the message's LPARAM, so it is cast back to ReplyCopy here, the type
// OnCopyData created with new. Both must name the same type.
void DeleteReplyMessage(UINT, WPARAM, LPARAM record) { delete reinterpret_cast<ReplyCopy*>(record); }

// A saved copy the viewer may have to show: the current picture again, or the folder re-listed.
void OnSavedInWindow(AppContext& ctx, const std::wstring& path) {
  // The cache goes first because RequestReenumerate may re-list within the same call, and the old
  // pixels could then be shown again. The paths are compared exactly, with no folding of case.
  if (path == integration::host::CurrentPath(ctx)) {
    integration::host::InvalidateDecodedCache(ctx);
    LauncherLog("saved over current -> cache invalidated");
    RequestReenumerate(ctx);
  } else if (IsInListedFolder(ctx, path)) {
    RequestReenumerate(ctx);
  }
}

// Sets the pending state itself instead of calling RequestReenumerate, which clears the path to
// keep when nothing is pending. The saved copy's path would be lost that way.
void ShowSavedAfterClose(AppContext& ctx, const Session& s) {
  if (!integration::host::ReadSettings(ctx).showSaved) return;
  if (IsInListedFolder(ctx, s.savedPath)) {
    L().reenumKeep = s.savedPath;
    L().reenumPending = true;
    // Taking the current sequence lets the flush below pass at once if the viewer is idle.
    L().reenumSeq = integration::host::EngineRequestSequence(ctx);
    FlushPendingReenumerate(ctx);
  } else {
    // A copy saved outside the listed folder can't be reached by re-listing, so the user is told
    // its path instead.
    KeyNotice(ctx, "Cmd.EditorSaved", L": " + s.savedPath, 3500);
  }
}

// A hidden main window is not brought up; the host Explorer window takes the foreground then, if
// it still exists. A minimized top-level window is restored first, since the foreground call alone
// would leave it iconic.
void ComeForward(AppContext& ctx) {
  const HWND main = integration::host::Window(ctx);
  if (main && IsWindowVisible(main)) {
    const HWND top = integration::host::TopLevelWindow(ctx);
    if (IsIconic(top)) ShowWindow(top, SW_RESTORE);
    SetForegroundWindow(top);
  } else if (HWND explorer = integration::host::HostExplorerWindow(ctx); explorer && IsWindow(explorer)) {
    SetForegroundWindow(explorer);
  }
}

// The test controls' switch, read at the first control.
bool TestHooksSet() {
  // A function-local static is set once, so a switch changed after the first control has no effect
  // until the next start.
  static const bool set = plat::TestHooksOn();
  return set;
}

void Line(std::string& out, const char* key, const std::string& value) {
  out += key;
  out += '=';
  out += value;
  out += '\n';
}
void Line(std::string& out, const char* key, const std::wstring& value) { Line(out, key, plat::WideToUtf8(value)); }
void Line(std::string& out, const char* key, unsigned long long value) { Line(out, key, std::to_string(value)); }

// The attribute needs a declaration of its own, as GCC does not take it in this place on a
// definition. It has the compiler check the arguments against the format.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  // Longer text is cut at 511 characters, still terminated. Paths are therefore appended to the
  // result by the callers and not passed through here.
  char buf[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  return buf;
}

}  // namespace

// The hooks hold a plain pointer to the context, which is valid only because the destructor
// removes them again. Keep the object on the stack around one call into the session layer.
BoundHooks::BoundHooks(AppContext& ctx) {
  AppContext* c = &ctx;
  SessionHooks hooks;
  hooks.notice = [c](const char* key, const std::wstring& extra, int ms) {
    KeyNotice(*c, key, extra, static_cast<unsigned long>(ms));
  };
  hooks.saved = [c](const Session&, const std::wstring& path, bool) { OnSavedInWindow(*c, path); };
  hooks.showSaved = [c](const Session& s) { ShowSavedAfterClose(*c, s); };
  hooks.comeForward = [c] { ComeForward(*c); };
  SetSessionHooks(std::move(hooks));
  // Read at each binding, so a changed setting applies from the next call on.
  SetKeepGps(integration::host::ReadSettings(ctx).keepGps);
  SetExifReplyWindow(integration::host::Window(ctx), integration::host::MessageIds().exif);
}

// Installs empty hooks and does not restore earlier ones: a binding nested in another would leave
// the outer one without hooks.
BoundHooks::~BoundHooks() { SetSessionHooks(SessionHooks{}); }

// The sender's data is valid only while WM_COPYDATA is being handled, so it is copied, and the
// work is done later from a posted message. The sender, blocked until this returns, does not wait
// for it.
bool OnCopyData(HWND mainWindow, HWND sender, const COPYDATASTRUCT* cds) {
  auto* copy = new ReplyCopy;
  if (!mainWindow || !AcceptCopyData(sender, cds, copy)) {
    delete copy;
    return false;
  }
  // From here the posted message owns the record, with the deleter handed along to free it; it
  // must not be touched or deleted here.
  return plat::PostMessageWithDeleter(mainWindow, integration::host::MessageIds().reply, 0,
                                      reinterpret_cast<LPARAM>(copy), &DeleteReplyMessage) != FALSE;
}

void OnReply(AppContext& ctx, ReplyCopy* copy) {
  if (!copy) return;
  {
    // The inner scope unbinds the hooks as soon as the reply is handled.
    BoundHooks bound(ctx);
    HandleReply(*copy);
  }
  // Looked up after HandleReply, so that the session's state already reflects this reply. The
  // session may be gone, hence the null test.
  if (copy->type == 1)
    if (const Session* s = FindSession(copy->sessionId); s && s->opened) L().lastOpenMs = s->openMs;
  delete copy;
}

void OnEditorExited(AppContext& ctx, DWORD pid) {
  BoundHooks bound(ctx);
  HandleEditorExited(pid);
}

void OnExifTransplantDone(AppContext& ctx, ExifTransplantResult* result) {
  if (!result) return;
  // Copied out now because the record no longer exists after HandleExifTransplantDone.
  const int status = result->status;
  const bool skipped = result->skipped;
  const std::string reason = result->reason;
  const std::wstring path = result->savedPath;
  HandleExifTransplantDone(result);  // logs, keeps the text for the dump, frees the record
  if (status == 0) {
    integration::host::RefreshAfterMetadataChange(ctx, path);
    if (integration::host::ReadList(ctx).sortType == 4 && IsInListedFolder(ctx, path)) RequestReenumerate(ctx);
    return;
  }
  // Skipped and cancelled transplants and statuses 1 and 2 stay silent. Status 3 with another
  // reason shows the notice for 4 seconds.
  if (!skipped && status != 1 && status != 2 && reason != "cancelled")
    KeyNotice(ctx, "Cmd.EditorExifFailed", std::wstring(), 4000);
}

bool IsInListedFolder(AppContext& ctx, const std::wstring& path) {
  if (path.empty()) return false;
  const integration::host::ListFacts list = integration::host::ReadList(ctx);
  if (list.archive || list.explicitList) return false;
  std::wstring folder = list.sourceFolder;
  // Without a source folder, the folder of the current picture stands in for it.
  if (folder.empty()) folder = DirectoryOf(integration::host::CurrentPath(ctx));
  if (folder.empty()) return false;
  if (DirectoryOf(path) == folder) return true;
  if (!list.recursive) return false;
  // The closing slash keeps siblings out: with folder "/a/b", "/a/b/c/x.png" matches and
  // "/a/bc/x.png" does not. The root already ends in a slash, and "//" would match nothing below
  // it.
  const std::wstring prefix = folder == L"/" ? folder : folder + L"/";
  return path.size() > prefix.size() && path.substr(0, prefix.size()) == prefix;
}

// Requests merge into one. A path to keep set by an earlier request still waiting survives; a
// leftover one is cleared.
void RequestReenumerate(AppContext& ctx) {
  if (!L().reenumPending) L().reenumKeep.clear();
  L().reenumPending = true;
  L().reenumSeq = integration::host::EngineRequestSequence(ctx);
  FlushPendingReenumerate(ctx);
}

// Re-lists now if the viewer is idle, otherwise tries again by timer. The engine's sequence must
// also be unchanged since the last look: with 7 stored and 8 found, 8 is stored, and a later call
// that still finds 8 may pass.
void FlushPendingReenumerate(AppContext& ctx) {
  if (!L().reenumPending) return;
  const integration::host::ListFacts list = integration::host::ReadList(ctx);
  const std::uint32_t seq = integration::host::EngineRequestSequence(ctx);
  const HWND main = integration::host::Window(ctx);
  const UINT_PTR timer = integration::host::MessageIds().reenumerateTimer;
  if (list.engine && !list.enumerating && integration::host::ViewerActive(ctx) &&
      !integration::host::SliderDragging(ctx) && !integration::host::StripActive(ctx) && seq == L().reenumSeq) {
    // State is cleared and the path moved to a local before the host is called, so a request made
    // during the re-listing counts as a new one.
    L().reenumPending = false;
    if (main) KillTimer(main, timer);
    const std::wstring keep = std::move(L().reenumKeep);
    // A moved-from string has no specified content, so it is emptied explicitly.
    L().reenumKeep.clear();
    LauncherLog("reenumerate keep=%ls", keep.c_str());
    integration::host::ReenumerateFolderKeeping(ctx, keep);
    return;
  }
  L().reenumSeq = seq;
  // The same timer id replaces a running timer, so repeated calls never stack up. It keeps firing
  // until the KillTimer above.
  if (main) SetTimer(main, timer, 500, nullptr);
}

void OnTestControl(AppContext& ctx, WPARAM control, LPARAM value) {
  if (!TestHooksSet()) {
    LauncherLog("ctrl %llu ignored (PELLAVO_TEST_HOOKS not set at start)", static_cast<unsigned long long>(control));
    return;
  }
  switch (control) {
    case 0: WriteStateDump(ctx); break;
    case 1:
      // Values other than 1 and 2 fall back to 0, which is to ask.
      L().downscaleAnswer = value == 1 || value == 2 ? static_cast<int>(value) : 0;
      LauncherLog("ctrl downscale answer=%d", L().downscaleAnswer);
      break;
    case 2: {
      const char* exe = foundation::HookText(foundation::Hook::EditorExe);
      const std::wstring text = exe ? plat::Utf8ToWide(exe) : std::wstring();
      // Value 1 removes the override, as does a missing, empty or overlong text.
      L().exeOverride = value == 1 || text.empty() || text.size() > 1023 ? std::wstring() : text;
      LauncherLog("ctrl exe override=%ls", L().exeOverride.empty() ? L"(none)" : L().exeOverride.c_str());
      break;
    }
    case 3: ResetCounters(); break;
    case 4:
      L().ignoreTempPolicy = value == 1;
      LauncherLog("ctrl ignoreTempPolicy=%d", L().ignoreTempPolicy ? 1 : 0);
      break;
    case 5:
      integration::host::SaveEditorMode(ctx, value == 1 ? 1 : 0);
      LauncherLog("ctrl editorMode=%d saved", value == 1 ? 1 : 0);
      break;
    case 6:
      integration::host::SetKeepGpsLive(ctx, value == 1);
      LauncherLog("ctrl editorKeepGps=%d (live only)", value == 1 ? 1 : 0);
      break;
    default: break;
  }
}

void WriteStateDump(AppContext& ctx) {
  const std::wstring file = integration::host::TestDumpPath(L"xq-editor-state.txt");
  if (file.empty()) return;
  const integration::host::EditorSettings settings = integration::host::ReadSettings(ctx);
  const integration::host::ListFacts list = integration::host::ReadList(ctx);
  const vrellcore::ImageData& shown = integration::host::ShownImage(ctx);
  const std::wstring exe = EditorExePath();
  std::string t;
  Line(t, "exe", exe);
  Line(t, "available", !EditorDisabled() && IsOsSupported() && ExecutableExists(exe) ? "1" : "0");
  Line(t, "osSupported", IsOsSupported() ? "1" : "0");
  Line(t, "disabled", EditorDisabled() ? "1" : "0");
  Line(t, "abnormalExits", static_cast<unsigned long long>(AbnormalExits()));
  Line(t, "fallbackCount", static_cast<unsigned long long>(FallbackCount()));
  Line(t, "editorMode", static_cast<unsigned long long>(settings.editorMode));
  Line(t, "editorShowSaved", settings.showSaved ? "1" : "0");
  Line(t, "editorKeepGps", settings.keepGps ? "1" : "0");
  Line(t, "pendingSeq", static_cast<unsigned long long>(L().pending));
  Line(t, "downscaleAnswer", static_cast<unsigned long long>(L().downscaleAnswer));
  Line(t, "exeOverride", L().exeOverride);
  Line(t, "ignoreTempPolicy", L().ignoreTempPolicy ? "1" : "0");
  Line(t, "pendingReenum", L().reenumPending ? "1" : "0");
  Line(t, "listCount", static_cast<unsigned long long>(list.count));
  // Goes through the string overload to keep a sign: -1 in the unsigned one would read
  // 18446744073709551615.
  Line(t, "navIndex", std::to_string(integration::host::CurrentIndex(ctx)));
  Line(t, "navPath", integration::host::CurrentPath(ctx));
  Line(t, "docValid", shown.pixels && shown.width && shown.height ? "1" : "0");
  Line(t, "docSize", Format("%ux%u", shown.width, shown.height));
  const std::vector<Session>& sessions = Sessions();
  Line(t, "sessions", static_cast<unsigned long long>(sessions.size()));
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    const Session& s = sessions[i];
    const std::string key = "session" + std::to_string(i);
    Line(t, key.c_str(),
         Format("pid=%lu opened=%d closed=%d errored=%d err=%u saves=%u hwnd=0x%llX region=%d openMs=%.0f",
                static_cast<unsigned long>(s.pid), s.opened ? 1 : 0, s.closed ? 1 : 0, s.errored ? 1 : 0, s.errorCode,
                s.saves, static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(s.editorWindow)),
                s.region ? 1 : 0, s.openMs) +
             " src=" + plat::WideToUtf8(s.sourcePath) + " saved=" + plat::WideToUtf8(s.savedPath));
  }
  const ReplyCopy e = LastEvent();
  Line(t, "lastEvent",
       Format("type=%u flags=%u w=%u h=%u saveCount=%u elapsedMs=%u errorCode=%u hwnd=0x%llX", e.type, e.flags, e.w, e.h,
              e.saveCount, e.elapsedMs, e.errorCode, static_cast<unsigned long long>(e.hwnd)));
  Line(t, "lastEventPath", e.text);
  Line(t, "lastPrepared",
       Format("w=%u h=%u srcW=%u srcH=%u flags=%u prepareMs=%.1f openTotalMs=%.1f", L().lastW, L().lastH, L().lastSrcW,
              L().lastSrcH, L().lastFlags, L().lastPrepareMs, L().lastOpenMs));
  Line(t, "lastOutDir", L().lastOutDir);
  Line(t, "lastLeaf", L().lastLeaf);
  Line(t, "lastFail", L().lastFail);
  Line(t, "lastExif", LastExifText());
  // Binary mode keeps line ends as single newlines, and each dump replaces the one before. The
  // text opens with the UTF-8 byte order mark.
  std::ofstream out(plat::WideToUtf8(file), std::ios::binary | std::ios::trunc);
  if (!out) return;
  out << "\xEF\xBB\xBF" << t;
}

// The order matters: posting is switched off and the context detached, then the worker is
// cancelled and woken, and only then joined. Sessions are forgotten after both workers have
// stopped.
void Shutdown() {
  const double start = LauncherNowMs();
  L().posting = false;
  AppContext* ctx = L().ctx;
  L().mainWindow = nullptr;
  L().ctx = nullptr;
  SetExitWindow(nullptr);
  L().cancel.fetch_add(1);
  // Must precede the join, which would otherwise wait on a worker still blocked on an archive.
  if (ctx) integration::host::WakeArchiveWaiters(*ctx);
  // Joining a thread that was never started would throw, and destroying one still joinable would
  // end the process.
  if (L().worker.joinable()) L().worker.join();
  StopExifWorker();
  ForgetSessions();
  L().pending = 0;
  const double joined = LauncherNowMs() - start;
  if (joined > 1.0) LauncherLog("shutdown join %.0fms", joined);
}

}  // namespace integration
