// The editor request and its launch: OpenEditor's refusals, availability and size question,
// the job with its animation snapshot, the preparation worker, and OnPrepared starting the
// editor with the prepared section.
#include "viewer/integration/editor_launch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "platform/ipc/session_wire.h"
#include "platform/sys/message_box.h"
#include "platform/sys/process.h"
#include "platform/text/text.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"
#include "viewer/integration/editor_host.h"
#include "viewer/integration/editor_launcher.h"
#include "viewer/integration/editor_sessions.h"
#include "viewer/integration/editor_spawn.h"

using app::AppContext;
using foundation::Lang;

namespace integration {
namespace {

// The reason the built-in editor cannot be used, null when it can.
const char* Unavailable() {
  // The text returned ends up in the log through FallBack. The file is looked for on each request,
  // so an editor added or removed while the viewer runs is noticed.
  if (EditorDisabled()) return "disabled";
  if (!IsOsSupported()) return "os-too-old";
  const std::wstring exe = EditorExePath();
  if (!ExecutableExists(exe)) {
    LauncherLog("builtin missing %ls", exe.c_str());
    return "missing";
  }
  return nullptr;
}

// Only records, logs and shows the fallback. OpenEditor then returns false to its caller, while
// OnPrepared opens the external editor itself.
void FallBack(AppContext& ctx, const char* reason) {
  NoteFallback();
  LauncherLog("builtin unavailable (%s) -> external fallback", reason);
  KeyNotice(ctx, "Cmd.EditorFallbackExternal", std::wstring(), 3000);
}

// The deleter that goes with the posted message. A plain delete would leave the record's section
// descriptor open.
void DeletePreparedMessage(UINT, WPARAM, LPARAM record) { DiscardPrepared(reinterpret_cast<PreparedImage*>(record)); }

// The area is multiplied only when both sides are within the side limit. Sizes exactly at a limit
// pass.
bool TooLarge(std::uint64_t w, std::uint64_t h) { return w > kEditorMaxSide || h > kEditorMaxSide || w * h > kEditorMaxArea; }

// An animation hands over the frame on display, when the target is still the job's.
void TakeSnapshot(AppContext& ctx, Job& job) {
  // The size question is a modal dialog, and the viewer may have moved on while it was open. The
  // frame on display then belongs to another picture, so both index and path must still match.
  const bool stayed = integration::host::CurrentIndex(ctx) == job.listIndex &&
                      integration::host::CurrentPath(ctx) == job.sourcePath;
  if (!stayed) {
    // The job stays with the picture it was made for; only its index is looked up again. Without
    // snapshot pixels PrepareWorker reads the file.
    job.listIndex = integration::host::IndexOf(ctx, job.sourcePath);
    LauncherLog("target moved during modal: path-idx=%d cur=%d (no frame snapshot) %ls", job.listIndex,
                integration::host::CurrentIndex(ctx), job.sourcePath.c_str());
    return;
  }
  if (!integration::host::AnimationLoaded(ctx)) return;
  const vrellcore::ImageData& shown = integration::host::ShownImage(ctx);
  std::uint32_t w = 0, h = 0;
  if (integration::host::AnimationFrame(ctx, job.snapshotPixels, w, h)) {
    job.snapshotWidth = job.snapshotSourceWidth = w;
    job.snapshotHeight = job.snapshotSourceHeight = h;
  } else {
    // The player gave no pixels, as with a streamed animation, so the shown picture's own are
    // copied without row padding. If that fails too, the snapshot stays empty and the file is read
    // instead.
    PixelBuffer copy;
    if (!CopyPixelsTight(shown.pixels.get(), shown.width, shown.height, shown.stride, copy)) return;
    job.snapshotPixels = std::move(copy.bytes);
    job.snapshotWidth = shown.width;
    job.snapshotHeight = shown.height;
    // A source size of 0 means it is not known separately, and the decoded size stands in.
    job.snapshotSourceWidth = shown.srcWidth ? shown.srcWidth : shown.width;
    job.snapshotSourceHeight = shown.srcHeight ? shown.srcHeight : shown.height;
  }
  // Only the EXIF orientations 1 to 8 are passed on: 6 stays 6, while 0 or 9 becomes 1, the
  // upright one.
  job.snapshotOrientation = shown.orientation >= 1 && shown.orientation <= 8 ? static_cast<int>(shown.orientation) : 1;
}

// The request's path and view as either preparation takes them.
template <class Preparation>
void TakeView(const Job& job, Preparation& out) {
  // FileJob and PrepareInput share these field names. A new view setting has to be added here to
  // reach both the file and the snapshot route.
  out.sourcePath = job.sourcePath;
  out.rotation = job.rotation;
  out.flipHorizontal = job.flipHorizontal;
  out.flipVertical = job.flipVertical;
  out.region = job.region;
  out.left = job.left, out.top = job.top, out.right = job.right, out.bottom = job.bottom;
  out.downscaleApproved = job.downscaleApproved;
  out.ignoreTempPolicy = job.ignoreTempPolicy;
  out.hdr = job.hdr;
}

// The refusals with a notice: nothing shown, a grid or strip over it, the load-error page,
// a picture still loading, no path. True when the request was refused; otherwise `path` is
// the shown picture's.
bool RefusedWithNotice(AppContext& ctx, bool region, const vrellcore::ImageData& shown, std::wstring& path) {
  // Null pixels or a zero side must be refused first, as the later steps take the size and pixels
  // as given.
  if (!shown.pixels || shown.width == 0 || shown.height == 0 || !integration::host::HasShownBitmap(ctx)) {
    KeyNotice(ctx, "Region.ErrNoImage", std::wstring(), 2500);
    return true;
  }
  if (integration::host::GridOrStripActive(ctx)) {
    KeyNotice(ctx, "Cmd.EditorModeBlocked", std::wstring(), 2500);
    return true;
  }
  if (integration::host::IsErrorPageCurrent(ctx)) {
    KeyNotice(ctx, "Region.ErrNoImage", std::wstring(), 2500);
    LauncherLog("refused (load-error page) msg=Region.ErrNoImage region=%d %ls", region ? 1 : 0,
                integration::host::CurrentPath(ctx).c_str());
    return true;
  }
  std::wstring shownPath;
  // While the next picture loads, the current path already names it but the pixels are still the
  // previous one's. Going on would pair one picture's path with the other's size and view.
  if (integration::host::CurrentViewPending(ctx, &shownPath)) {
    KeyNotice(ctx, "Common.Loading", std::wstring(), 1000);
    LauncherLog("refused (image pending) msg=Common.Loading region=%d cur=%ls shown=%ls", region ? 1 : 0,
                integration::host::CurrentPath(ctx).c_str(), shownPath.c_str());
    return true;
  }
  path = integration::host::CurrentPath(ctx);
  if (path.empty()) {
    KeyNotice(ctx, "Region.ErrNoImage", std::wstring(), 2500);
    return true;
  }
  return false;
}

// An editor already open on the same picture and region comes forward (or, without a window
// to raise, the busy notice shows); true when there was one. A session whose process has
// ended meanwhile ends now, so the picture does not stay "busy" for the rest of the run.
bool BringOpenEditorForward(AppContext& ctx, const std::wstring& key) {
  Session* open = FindOpenSession(key);
  // OnEditorExited may remove the session, so the old pointer is not used again and the key is
  // looked up anew.
  if (open && EditorEnded(static_cast<int>(open->pid))) {
    OnEditorExited(ctx, open->pid);
    open = FindOpenSession(key);
  }
  if (!open) return false;
  // The session may have no window yet or a stale one. The window found over the link is stored,
  // so later requests need no new search.
  if (!open->editorWindow || !IsWindow(open->editorWindow)) {
    if (HWND found = plat::ipc::SessionPeerWindow(open->link, 0)) {
      open->editorWindow = found;
      LauncherLog("already open pid=%lu — hwnd recovered by pid 0x%llX", static_cast<unsigned long>(open->pid),
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(found)));
    }
  }
  LauncherLog("already open pid=%lu hwnd=0x%llX -> front", static_cast<unsigned long>(open->pid),
              static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(open->editorWindow)));
  if (open->editorWindow && IsWindow(open->editorWindow)) {
    // A minimized window has to be restored first, since bringing it to the foreground alone
    // leaves it minimized.
    if (IsIconic(open->editorWindow)) ShowWindow(open->editorWindow, SW_RESTORE);
    SetForegroundWindow(open->editorWindow);
  } else {
    KeyNotice(ctx, "Cmd.EditorBusy", std::wstring(), 2000);
  }
  return true;
}

// The job of a request on the shown picture, as the view shows it.
Job MakeJob(AppContext& ctx, const std::wstring& path, bool region, int left, int top, int right, int bottom,
            const vrellcore::ImageData& shown, UINT replyMessage) {
  // Everything the worker needs is copied into the job here, because it must not read the viewer's
  // state from its own thread.
  const integration::host::ViewTurn turn = integration::host::Turn(ctx);
  Job job;
  job.replyWindow = integration::host::Window(ctx);
  job.replyMessage = replyMessage;
  job.listIndex = integration::host::CurrentIndex(ctx);
  job.sourcePath = path;
  job.region = region;
  job.left = left, job.top = top, job.right = right, job.bottom = bottom;
  job.rotation = turn.rotation;
  job.flipHorizontal = turn.flipH;
  job.flipVertical = turn.flipV;
  // The mark "::" separates an archive from its entry, so /a/b.cbz::01.jpg counts as an archive
  // entry.
  job.archiveEntry = path.find(L"::") != std::wstring::npos;
  job.hdr = shown.hdr != nullptr;
  job.ignoreTempPolicy = L().ignoreTempPolicy;
  // Travels through the prepared record into the launch request, so that the time since the user's
  // command can be measured across threads.
  job.requestTime = LauncherNowMs();
  return job;
}

// The size question for a picture beyond the editor's limits: false when the user declined
// the downscale; an accepted one is marked on the job.
bool AcceptSize(AppContext& ctx, Job& job, std::uint64_t w, std::uint64_t h) {
  if (!TooLarge(w, h)) return true;
  bool accept = false;
  // A preset answer replaces the dialog: 1 accepts, any other value except 0 declines, and 0 asks
  // the user.
  if (L().downscaleAnswer != 0) {
    accept = L().downscaleAnswer == 1;
  } else {
    const std::wstring text = std::wstring(Lang("Cmd.EditorTooLargeAsk")) + L"\n\n" + std::to_wstring(w) + L" × " +
                              std::to_wstring(h);
    accept = MessageBoxW(integration::host::Window(ctx), text.c_str(), Lang("Cmd.EditorTooLargeTitle"),
                         MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
  }
  if (!accept) {
    LauncherLog("too large %llux%llu — cancelled", static_cast<unsigned long long>(w),
                static_cast<unsigned long long>(h));
    return false;
  }
  job.downscaleApproved = true;
  LauncherLog("too large %llux%llu — downscale accepted", static_cast<unsigned long long>(w),
              static_cast<unsigned long long>(h));
  return true;
}

// The notice of what the editor will not receive as shown; true when one showed.
bool NoticeWhatIsDropped(AppContext& ctx, const Job& job) {
  // At most one notice shows, and HDR goes before the angle, so an HDR picture turned by 30
  // degrees gets only the HDR text.
  if (job.hdr) {
    KeyNotice(ctx, "Cmd.EditorHdrSdr", std::wstring(), 2500);
    return true;
  }
  // Quarter turns leave no remainder, as with 90, 180 or -90; 37 leaves 37 and brings the notice.
  if (job.rotation % 90 != 0) {
    KeyNotice(ctx, "Cmd.EditorFineAngleDropped", std::wstring(), 3000);
    return true;
  }
  return false;
}

}  // namespace

// Links are followed and a directory does not count. The execute permission is not looked at; a
// program that cannot be started shows up as a failed launch in OnPrepared.
bool ExecutableExists(const std::wstring& path) {
  struct stat st {};
  return ::stat(plat::WideToUtf8(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// The state shared by request, worker and result. PrepareWorker touches only cancel and posting in
// it; whatever else it needs comes in the job.
Launcher& L() {
  static Launcher* l = new Launcher;  // a worker may outlive static destruction
  return *l;
}

// A steady clock, so that differences hold when the system time is changed. The values mean
// nothing as a time of day.
double LauncherNowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The extra text is appended as it is, untranslated, so it should hold only numbers or names.
void KeyNotice(AppContext& ctx, const char* key, const std::wstring& extra, unsigned long ms, int category) {
  integration::host::Notice(ctx, std::wstring(Lang(key)) + extra, ms, category);
}

// An override wins. Otherwise /opt/p/Pellavo gives /opt/p/PellavoEditor, and a program path
// without a slash gives the bare name.
std::wstring EditorExePath() {
  if (!L().exeOverride.empty()) return L().exeOverride;
  const std::string& self = plat::StartExecutable();
  const std::size_t slash = self.find_last_of('/');
  if (slash == std::string::npos) return L"PellavoEditor";
  return plat::Utf8ToWide(self.substr(0, slash)) + L"/PellavoEditor";
}

// Every kernel this program runs on takes the launch as it is made.
bool IsOsSupported() { return true; }

// Zero when no preparation is running; OpenEditor sets the number and OnPrepared clears it.
std::uint64_t PreparingSequence(AppContext&) { return L().pending; }

// True means the request was dealt with, refusals included. False comes back only when the
// built-in editor is unavailable. The steps run from refusals over the size question to the
// snapshot, and the request gets its number only when nothing can stop it any more.
bool OpenEditor(AppContext& ctx, bool region, int left, int top, int right, int bottom) {
  const char* tag = region ? "editor-region" : "editor";
  const int command = static_cast<int>(cmdid::kEditImage);
  // The command's target.
  const std::wstring target = integration::host::CommandTargetPath(ctx);
  if (!target.empty() && integration::host::IsArchiveFilePath(target)) {
    integration::host::RefuseContainerTarget(ctx, command, target, tag);
    return true;
  }
  if (integration::host::EnsureCommandTargetShown(ctx, command, tag)) return true;
  if (const char* reason = Unavailable()) {
    FallBack(ctx, reason);
    return false;
  }
  const vrellcore::ImageData& shown = integration::host::ShownImage(ctx);
  std::wstring path;
  if (RefusedWithNotice(ctx, region, shown, path)) return true;
  // Checked before the running preparation, so an open editor can be raised even while another
  // picture is being prepared.
  if (BringOpenEditorForward(ctx, SessionKey(path, region, left, top, right, bottom))) return true;
  // One preparation at a time.
  if (L().pending != 0) {
    LauncherLog("prepare in flight seq=%llu — busy toast", static_cast<unsigned long long>(L().pending));
    KeyNotice(ctx, "Cmd.EditorBusy", std::wstring(), 2000);
    return true;
  }
  const integration::host::Messages ids = integration::host::MessageIds();
  Job job = MakeJob(ctx, path, region, left, top, right, bottom, shown, ids.prepared);
  // The limits are compared with the source size where it is known, since the shown picture may
  // have been decoded smaller.
  std::uint64_t w = shown.srcWidth ? shown.srcWidth : shown.width;
  std::uint64_t h = shown.srcHeight ? shown.srcHeight : shown.height;
  if (region) {
    // An empty or inverted region gives 0. Without the test, left 30 and right 10 would turn -20
    // into a huge unsigned width.
    w = right > left ? static_cast<std::uint64_t>(right - left) : 0;
    h = bottom > top ? static_cast<std::uint64_t>(bottom - top) : 0;
  }
  if (!AcceptSize(ctx, job, w, h)) return true;
  // Must follow the size question, because the picture may change while that dialog is open.
  TakeSnapshot(ctx, job);
  // Noted now, as the job and its pixels are moved into the thread below.
  const bool snapshot = !job.snapshotPixels.empty();
  const bool noticed = NoticeWhatIsDropped(ctx, job);
  // Number the request and start its worker.
  L().mainWindow = integration::host::Window(ctx);
  L().ctx = &ctx;
  SetExitWindow(L().mainWindow);
  SetExifReplyWindow(L().mainWindow, ids.exif);
  // Counted up before use, so the first number is 1 and 0 stays free to mean that nothing is
  // pending.
  job.sequence = ++L().sequence;
  L().pending = job.sequence;
  L().lastFail.clear();
  // Assigning to a std::thread that is still joinable ends the program, so the previous worker is
  // joined even if it finished long ago.
  if (L().worker.joinable()) L().worker.join();
  L().posting = true;
  // The counter's present value goes along with its address, so that cancels counted before this
  // request can be told from later ones.
  job.cancelStart = L().cancel.load();
  LauncherLog("prepare seq=%llu %ls region=%d rot=%d flip=%d%d anim=%d hdr=%d",
              static_cast<unsigned long long>(job.sequence), path.c_str(), region ? 1 : 0, job.rotation,
              job.flipHorizontal ? 1 : 0, job.flipVertical ? 1 : 0, snapshot ? 1 : 0, job.hdr ? 1 : 0);
  // A snapshot needs no decoding and is never slow. Otherwise more than 24 million pixels count:
  // 6000 × 4000 is exactly 24,000,000 and does not, 6000 × 4001 does. For a region, w and h are
  // the region's size.
  const bool slow = !snapshot && (w * h > 24000000ull || IsSlowDecodeExtension(ExtensionOf(path)));
  L().worker = std::thread(&PrepareWorker, std::move(job));
  // The pending number has just changed, and the cursor should follow without waiting for the
  // mouse to move.
  RefreshCursor(ctx);
  // The busy notice gives way to one about dropped HDR or angle. The flag lets OnPrepared take it
  // down.
  if (slow && !noticed) {
    KeyNotice(ctx, "Cmd.EditorBusy", std::wstring(), 2500, 1);
    L().busyToastShown = true;
  }
  return true;
}

// Runs on the worker thread and owns its job. Either route ends in one record, which is posted or
// discarded exactly once.
void PrepareWorker(Job job) {
  const double t0 = LauncherNowMs();
  PreparedFromFile made;
  // Without a complete snapshot the picture is prepared from its file, and only this route is
  // given the cancel counter.
  if (job.snapshotPixels.empty() || job.snapshotWidth == 0 || job.snapshotHeight == 0) {
    FileJob file;
    TakeView(job, file);
    file.listIndex = job.listIndex;
    file.cancelCounter = &L().cancel;
    file.cancelStart = job.cancelStart;
    made = PrepareFromFile(file);
  } else {
    PrepareInput in;
    TakeView(job, in);
    in.pixels.bytes = std::move(job.snapshotPixels);
    in.pixels.width = job.snapshotWidth;
    in.pixels.height = job.snapshotHeight;
    in.sourceWidth = job.snapshotSourceWidth;
    in.sourceHeight = job.snapshotSourceHeight;
    in.orientation = job.snapshotOrientation;
    // Judged by the extension alone here, as no file bytes are at hand.
    in.lossy = IsLossySource(ExtensionOf(job.sourcePath), nullptr, 0);
    in.snapshot = true;
    made.decodeMs = LauncherNowMs() - t0;
    made.image = PrepareSection(std::move(in));
  }
  auto* record = new PreparedImage(std::move(made.image));
  record->sequence = job.sequence;
  record->downscaleApproved = job.downscaleApproved;
  record->decodeMs = made.decodeMs;
  record->requestTime = job.requestTime;
  record->region = job.region;
  record->left = job.left, record->top = job.top, record->right = job.right, record->bottom = job.bottom;
  record->sourceExif = std::move(made.sourceExif);
  record->exifReason = made.exifReason;
  // A failed preparation may leave the path empty, but the log in OnPrepared names the picture.
  if (record->sourcePath.empty()) record->sourcePath = job.sourcePath;
  record->totalMs = LauncherNowMs() - t0;
  // A failed post discards the record itself, through its deleter.
  if (L().posting.load() && job.replyWindow)
    plat::PostMessageWithDeleter(job.replyWindow, job.replyMessage, record->ok ? 1 : 0,
                                 reinterpret_cast<LPARAM>(record), &DeletePreparedMessage);
  else
    DiscardPrepared(record);
}

// The one way to release a record: the posted message's deleter, the worker and OnPrepared all use
// it. Null is accepted, and a negative descriptor means there is no section; 0 is a valid one.
void DiscardPrepared(PreparedImage* record) {
  if (!record) return;
  if (record->sectionFd >= 0) ::close(record->sectionFd);
  delete record;
}

// Takes ownership of the record and releases it on each way out.
void OnPrepared(AppContext& ctx, WPARAM ok, PreparedImage* record) {
  if (!record) return;
  // 1. The handler's copy of the section goes at the end in every case; the editor holds its
  // own inherited one.
  struct CloseSection {
    PreparedImage* r;
    ~CloseSection() { DiscardPrepared(r); }
  } closer{record};
  const PreparedImage& r = *record;
  // A result that is no longer awaited is dropped without touching pending, which may already
  // belong to a newer request.
  if (L().pending == 0 || r.sequence != L().pending) {
    LauncherLog("stale prepared seq=%llu (pending %llu) — dropped", static_cast<unsigned long long>(r.sequence),
                static_cast<unsigned long long>(L().pending));
    return;
  }
  // Cleared before success is known; otherwise a failed preparation would leave later requests
  // refused as busy.
  L().pending = 0;
  L().lastPrepareMs = r.totalMs;
  RefreshCursor(ctx);
  if (L().busyToastShown) {
    L().busyToastShown = false;
    // On failure the busy notice is left alone here, and the failure notice follows below.
    if (ok && r.ok) integration::host::DismissTransientNotices(ctx);
  }
  if (!ok || !r.ok) {
    L().lastFail = r.reason ? r.reason : "";
    LauncherLog("prepare FAIL %s %ls (%.1fms)", L().lastFail.c_str(), r.sourcePath.c_str(), r.totalMs);
    KeyNotice(ctx, "Cmd.EditorPrepareFailed", std::wstring(), 3000);
    return;
  }
  L().lastW = r.width, L().lastH = r.height, L().lastSrcW = r.srcWidth, L().lastSrcH = r.srcHeight;
  L().lastFlags = r.flags;
  L().lastOutDir = r.outDir;
  L().lastLeaf = r.suggestedLeaf;
  LauncherLog("prepared %ux%u src=%ux%u flags=0x%X bytes=%llu exif=%zuB decode=%.1fms total=%.1fms out=%ls/%ls", r.width,
              r.height, r.srcWidth, r.srcHeight, r.flags, static_cast<unsigned long long>(r.totalBytes),
              r.sourceExif.size(), r.decodeMs, r.totalMs, r.outDir.c_str(), r.suggestedLeaf.c_str());
  // Bit 0x02 marks a reduced picture. A user who accepted the downscale knows already; otherwise
  // the notice gives both sizes, such as (12000 × 9000 → 6000 × 4500).
  if ((r.flags & 0x02) && !r.downscaleApproved) {
    KeyNotice(ctx, "Cmd.EditorDownscaled",
              L" (" + std::to_wstring(r.srcWidth) + L" × " + std::to_wstring(r.srcHeight) + L" → " +
                  std::to_wstring(r.width) + L" × " + std::to_wstring(r.height) + L")",
              3500);
    LauncherLog("downscaled without asking (decoder budget) %ux%u -> %ux%u", r.srcWidth, r.srcHeight, r.width, r.height);
  }
  const integration::host::Messages ids = integration::host::MessageIds();
  const HWND main = integration::host::Window(ctx);
  LaunchRequest launch;
  launch.exe = plat::WideToUtf8(EditorExePath());
  launch.sectionFd = r.sectionFd;
  launch.replyWindow = main;
  launch.exitMessage = ids.exited;
  launch.lang = plat::WideToUtf8(foundation::UiLanguageId());
  // Passes on that the viewer stays on top, since an ordinary editor window would open behind it.
  launch.topmost = main && (GetWindowLongPtrW(main, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  launch.sequence = L().sequence;
  launch.sourcePath = r.sourcePath;
  launch.region = r.region;
  launch.left = r.left, launch.top = r.top, launch.right = r.right, launch.bottom = r.bottom;
  launch.requestTime = r.requestTime;
  // Moved through the non-const pointer, which empties r.sourceExif as well, so the log line with
  // its size has to come earlier.
  launch.sourceExif = std::move(record->sourceExif);
  launch.exifReason = r.exifReason;
  int error = 0;
  // A positive result means the editor runs. The viewer's descriptor is closed on return.
  if (LaunchEditor(launch, &error) > 0) return;
  // Launch failed: the external editor gets the file this request was made for, whatever
  // the viewer shows by now.
  L().lastFail = "create-process";
  LauncherLog("CreateProcess FAIL err=%lu %ls", static_cast<unsigned long>(error), EditorExePath().c_str());
  // These two errors mean the program was not found, although it was there when the request was
  // made; other errors are logged as create-process.
  FallBack(ctx, error == ENOENT || error == ENOTDIR ? "missing-at-launch" : "create-process");
  integration::host::OpenPathInExternalEditor(ctx, r.sourcePath);
}

// Has the window choose its cursor again at once, as WM_SETCURSOR otherwise comes with mouse
// input.
void RefreshCursor(AppContext& ctx) {
  const HWND main = integration::host::Window(ctx);
  POINT pt{};
  if (!main || !GetCursorPos(&pt)) return;
  // During a capture the mouse belongs to the window wherever it is, so the position is not tested
  // and the client area is reported.
  if (GetCapture() == main) {
    SendMessageW(main, WM_SETCURSOR, reinterpret_cast<WPARAM>(main), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    return;
  }
  RECT rc{};
  // The right and bottom edges are exclusive: in a window from 0 to 800, x = 799 is inside and x =
  // 800 is not.
  if (!GetWindowRect(main, &rc) || pt.x < rc.left || pt.x >= rc.right || pt.y < rc.top || pt.y >= rc.bottom) return;
  // The real hit code is passed on, so that over a border or caption the window can pick the
  // cursor for that part.
  const LRESULT hit = SendMessageW(main, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
  if (hit == HTNOWHERE || hit == HTTRANSPARENT || hit == HTERROR) return;
  SendMessageW(main, WM_SETCURSOR, reinterpret_cast<WPARAM>(main), MAKELPARAM(static_cast<WORD>(hit), WM_MOUSEMOVE));
}

}  // namespace integration
