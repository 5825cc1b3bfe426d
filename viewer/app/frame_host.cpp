// The explorer frame's view of the viewer: each answer read from AppContext or handed to the
// window's and the commands' own steps.
#include "viewer/explorer/frame/frame_host.h"

#include "core/base/perf_log.h"
#include "viewer/app/app_context.h"
#include "platform/clipboard/clipboard.h"
#include "viewer/commands/command_target.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/path_utils.h"
#include "viewer/commands/view_commands.h"
#include "viewer/foundation/bookmarkdb.h"
#include "viewer/commands/file_lists.h"
#include "viewer/commands/window_commands.h"
#include "viewer/commands/window_fit_state.h"
#include "viewer/foundation/window_rules.h"
#include "viewer/region/region_state.h"
#include "viewer/region/region_tools.h"
#include "viewer/window/app_window.h"
#include "viewer/explorer/chrome/chrome_state.h"
#include "viewer/window/chrome/popups.h"
#include "viewer/views/menu_state.h"
#include "viewer/window/frame_flow.h"
#include "viewer/window/guide/mode_guide.h"
#include "viewer/window/opening/opening.h"

using browser::BrowserWindow;
using output::Slideshow;
using views::MenuState;
using views::Notification;
using views::WebtoonView;
using window::TitleBar;

namespace explorer::host {

// Connects the explorer frame to the viewer it surrounds: it hands over attachment state, gathers
// facts for the frame's chrome and menus, and passes on fullscreen, device, slideshow and zoom
// requests. Link returns pointers into the context, so the frame writes straight to the viewer's
// fields and the pointers last only as long as the context does. The Read functions instead fill
// plain structs by value, which go stale as soon as the viewer moves on and have to be read again.
// Menu facts go through a captured MenuState that the frame must give back.
Attachment Link(app::AppContext& ctx) {
  Attachment a;
  a.framed = &ctx.attach.framed;
  a.topLevelWindow = &ctx.attach.frameHwnd;
  a.savedPlacement = &ctx.attach.attachPlacement;
  a.savedValid = &ctx.attach.attachPlacementValid;
  a.savedVisible = &ctx.attach.attachVisible;
  a.savedStyle = &ctx.attach.savedStyle;
  a.savedExStyle = &ctx.attach.savedExStyle;
  a.dpi = &ctx.dpi;
  return a;
}

HWND ViewerWindow(app::AppContext& ctx) { return ctx.hwnd; }
std::wstring TitleText(app::AppContext& ctx) { return ctx.window.caption; }

FrameSettings Settings(app::AppContext& ctx) {
  FrameSettings s;
  s.rememberWindowPos = ctx.settings.values.RememberWindowPos;
  s.alwaysOnTop = ctx.settings.values.AlwaysOnTop;
  return s;
}

bool Fullscreen(app::AppContext& ctx) { return ctx.window.fullscreen; }
void LeaveFullscreen(app::AppContext& ctx) {
  // The command is a toggle, so without this test a windowed viewer would enter fullscreen.
  if (ctx.window.fullscreen) commands::ToggleFullscreen(ctx);
}

bool FullscreenPlacement(app::AppContext& ctx, WINDOWPLACEMENT& out) {
  // A length that does not match means no placement has been stored; out is then left untouched.
  if (ctx.window.fullscreenPlacement.length != sizeof(WINDOWPLACEMENT)) return false;
  out = ctx.window.fullscreenPlacement;
  return true;
}

void ResnapFullscreen(app::AppContext& ctx) { commands::ResnapFullscreen(ctx, true); }

void CloseBrowserWindow(app::AppContext& ctx) {
  // The stored handle can outlast its window, hence the IsWindow test as well.
  if (ctx.browser.frameWnd && IsWindow(ctx.browser.frameWnd)) BrowserWindow::Close(ctx);
}

// Stores the window's present rectangle as the webtoon one and puts the rectangle from before
// webtoon view into placement, so that the caller's normal placement is not overwritten by the
// strip's shape. On false, neither settings nor placement have changed.
bool FlushWebtoonRect(app::AppContext& ctx, WINDOWPLACEMENT& placement) {
  WebtoonView& w = ctx.webtoonView;
  vrellcore::SettingsValues& v = ctx.settings.values;
  // A maximized or minimized window is passed over, because its rectangle is not the size the user
  // gave it.
  if (!w.active || !w.savedRectValid || !v.WebtoonWindowMemory || IsZoomed(ctx.hwnd) || IsIconic(ctx.hwnd))
    return false;
  RECT now{};
  if (!GetWindowRect(ctx.hwnd, &now)) return false;
  v.WebtoonWindowX = now.left;
  v.WebtoonWindowY = now.top;
  // Position and extent are stored, not edges: left 100 and right 900 give a width of 800.
  v.WebtoonWindowW = now.right - now.left;
  v.WebtoonWindowH = now.bottom - now.top;
  ctx.settings.Save();
  // GetWindowRect works in screen coordinates, rcNormalPosition in workspace coordinates that
  // start at the primary work area. With a 40 pixel taskbar at the top, a saved top of 140 becomes
  // 100.
  const POINT offset = foundation::PrimaryWorkAreaOffset();
  RECT before = w.savedRect;
  before.left -= offset.x, before.right -= offset.x;
  before.top -= offset.y, before.bottom -= offset.y;
  placement.rcNormalPosition = before;
  // The saved rectangle is used up, so a second call returns false until another one is saved.
  w.savedRectValid = false;
  return true;
}

void ReapplyWebtoonRect(app::AppContext& ctx) {
  if (ctx.webtoonView.active) WebtoonView::ApplyWindowRectOnEnter(ctx);
}

void SetToastRedirect(app::AppContext& ctx, ToastHook hook) {
  if (!hook) {
    ctx.notification.redirect = nullptr;
    return;
  }
  // The hook is captured by value, so it outlives this call. The category crosses as an int, which
  // spares the hook's side the Notification type.
  ctx.notification.redirect = [hook](const wchar_t* text, unsigned long ms, Notification::Category category) {
    return hook(text, ms, static_cast<int>(category));
  };
}

void ShowToast(app::AppContext& ctx, const wchar_t* text, unsigned long durationMs) {
  Notification::Show(ctx.hwnd, text, durationMs, Notification::Ordinary);
}

void SetTitleBarSuppressed(app::AppContext& ctx, bool suppressed) {
  TitleBar& bar = ctx.titleBar;
  // Hover, press and reveal state is cleared only on the change into suppression; repeated calls
  // leave it alone. When suppression ends the bar starts from this cleared state, as nothing is
  // restored.
  if (suppressed && !bar.suppressed) {
    bar.hoveredButton = 0;
    bar.pressedButton = 0;
    bar.revealed = bar.summoned = bar.tooltipShown = bar.iconHovered = false;
    bar.tooltipButton = 0;
    bar.opacity = 0;
  }
  bar.suppressed = suppressed;
}

bool HasDevice(app::AppContext& ctx) { return ctx.gfx.context != nullptr; }
bool ReinitDevice(app::AppContext& ctx) { return ctx.gfx.Reinit(); }
bool RebindCompositionTarget(app::AppContext& ctx) { return ctx.gfx.RebindCompositionTarget(); }
void UpdateDecodeTargetSize(app::AppContext& ctx) { window::UpdateDecodeTargetSize(ctx); }
void Render(app::AppContext& ctx) { window::Render(ctx); }
std::uint32_t DeviceGeneration(app::AppContext& ctx) { return ctx.gfx.deviceGeneration; }
std::uint32_t TargetGeneration(app::AppContext& ctx) { return ctx.gfx.targetGeneration; }

bool EngineExists(app::AppContext& ctx) { return ctx.engine != nullptr; }

ChromeFacts ReadChromeFacts(app::AppContext& ctx) {
  ChromeFacts f;
  f.count = ctx.fileList.Count();
  f.listNonEmpty = f.count > 0;
  f.index = ctx.nav.currentIndex;
  // An index outside the list leaves path and size unset here, and the path then falls back to the
  // one on show.
  if (f.index >= 0 && static_cast<std::uint64_t>(f.index) < f.count) {
    f.path = ctx.fileList.PathAt(static_cast<std::uint64_t>(f.index));
    f.entrySize = ctx.fileList.EntrySize(static_cast<std::uint64_t>(f.index));
  }
  if (f.path.empty()) f.path = ctx.shownPath;
  f.sourceFolder = ctx.fileList.SourceFolder();
  f.archiveList = ctx.fileList.ReadListFacts().archive;
  f.imageShown = ctx.shown.shownBitmap != nullptr;
  // "::" separates a container from the entry inside it, as in C:\a.zip::b.jpg.
  const bool entry = f.path.find(L"::") != std::wstring::npos;
  // The archive file itself also counts as a container, except when it is the target of a grid
  // command, where it is handled as an ordinary file.
  f.inContainer = entry || (!f.path.empty() && commands::IsArchiveFilePath(f.path) && !commands::IsGridCommandTarget(ctx));
  f.exifPanel = ctx.exifPanel.visible;
  f.textLayer = region::ocr::DismissLayerIfStale(ctx);
  // The database is asked only when the path changes.
  std::wstring& bookmarkPath = explorer::Chrome().bookmarkPath;
  bool& bookmarkAnswer = explorer::Chrome().bookmarkAnswer;
  if (f.path.empty() || !f.listNonEmpty) {
    f.bookmarked = false;
  } else {
    // While the path stays the same the last answer is reused, so a bookmark added or removed for
    // it shows up only once the cached pair is updated elsewhere.
    if (f.path != bookmarkPath) {
      bookmarkPath = f.path;
      bookmarkAnswer = foundation::bookmarkdb::Contains(f.path);
    }
    f.bookmarked = bookmarkAnswer;
  }
  f.slideshowRunning = ctx.slideshow.running;
  f.gridShown = ctx.gridView.active;
  f.webtoonShown = ctx.webtoonView.active;
  f.externalEditor = ctx.settings.values.EditorMode == 1;
  // GPS state belongs to one entry, so it counts only if its index is the one being reported.
  // Otherwise a file whose metadata can be edited is enough.
  f.gpsOrEditable = (ctx.opening.gpsState.index == f.index && ctx.opening.gpsState.hasGps) ||
                    (!f.path.empty() && commands::SupportsMetadataEdit(f.path));
  f.fullscreen = ctx.window.fullscreen;
  f.hdropOnClipboard = IsClipboardFormatAvailable(CF_HDROP) != FALSE;
  f.awaitingFirstImage = ctx.opening.listOpenPending || ctx.opening.anchorWait || window::IsErrorPageCurrent(ctx);
  const vrellcore::ImageData& img = ctx.shown.shownImage;
  const std::wstring& shownFile = ctx.shownPath;
  bool sizeOk = f.imageShown && !f.path.empty() && !shownFile.empty();
  // The picture on show may still be the previous file while the index has moved on; its size
  // would be wrong for the new path. A difference caused by a rename is accepted, but only for an
  // entry without group members.
  if (sizeOk && f.index >= 0 && shownFile != f.path) {
    sizeOk = !ctx.opening.shownPathAfterRename.empty() && ctx.opening.shownPathAfterRename == f.path &&
             ctx.fileList.GroupMemberCount(static_cast<std::uint64_t>(f.index)) == 0;
  }
  if (sizeOk) {
    // The source size wins over the decoded one: a 6000 pixel wide photo decoded at 1500 reports
    // 6000, and 1500 only if srcWidth is 0.
    f.width = static_cast<int>(img.srcWidth ? img.srcWidth : img.width);
    f.height = static_cast<int>(img.srcHeight ? img.srcHeight : img.height);
  }
  f.displayScale = commands::CurrentDisplayScale(ctx);
  return f;
}

bool IsArchiveFilePath(const std::wstring& path) { return commands::IsArchiveFilePath(path); }

bool FileListEmpty(app::AppContext& ctx) { return ctx.fileList.Count() == 0; }
int CurrentIndex(app::AppContext& ctx) { return ctx.nav.currentIndex; }

// Answers -1 without an engine, 1 if a finished image for the current entry is ready, and 0
// otherwise. The image lands in a local and is not shown.
int PredecodedProbe(app::AppContext& ctx) {
  if (!ctx.engine) return -1;
  engine::ReadyImage ready;
  if (!ctx.engine->TakeReadyImage(ready)) return 0;
  // A first-stage result does not count as ready, nor does one without pixels.
  const bool match = ready.image.pixels && !ready.firstStage &&
                     window::EntryMatches(ctx, ready.index, ready.path, ctx.nav.currentIndex);
  return match ? 1 : 0;
}

void ArmDwell(app::AppContext& ctx, double nowMs) { window::ArmDwell(ctx, nowMs); }

MenuState* CaptureMenuState(app::AppContext& ctx) {
  // Ownership passes to the caller, who returns the object through FreeMenuState.
  auto* state = new MenuState();
  window::CaptureMenuState(ctx, *state);
  return state;
}
void FreeMenuState(MenuState* state) { delete state; }
// Reads the snapshot alone, so changes made to the viewer after the capture do not appear.
MenuFacts ReadMenuFacts(const MenuState& s) {
  MenuFacts f;
  f.fullscreen = s.fullscreen;
  f.imageShown = s.hasImage;
  f.listNonEmpty = s.hasEntries;
  f.hostMode = s.hostMode;
  f.gridShown = s.gridActive;
  f.gridIsTarget = s.gridIsTarget;
  f.webtoonShown = s.webtoonActive;
  f.externalEditor = s.externalEditor;
  f.undoAvailable = s.canUndoDelete;
  f.adjustPanel = s.adjustPanelOpen;
  f.textLayer = s.textLayerOn;
  f.colorPicker = s.pickerOn;
  f.inContainer = s.targetIsArchive;
  f.animationLoaded = s.animationLoaded;
  f.exifPanel = s.exifPanelOpen;
  f.slideshowRunning = s.slideshowRunning;
  f.bookmarked = s.bookmarked;
  f.metadataEditable = s.metadataEditable;
  f.rating = s.rating;
  return f;
}
HMENU BuildGpsMenu(app::AppContext& ctx) { return window::BuildGpsMenu(ctx); }
bool TestPickFromMenu(HMENU menu, const char* source, POINT anchor, unsigned* pick) {
  return window::TestPickFromMenu(menu, source, anchor, pick);
}

void ArmModeMenuTestPick(int id) { window::Guide().testPickId = id; }

ModeGuideFacts ReadModeGuide(app::AppContext& ctx) {
  const window::GuideState& g = window::Guide();
  ModeGuideFacts facts;
  facts.done = window::IsModeGuideDone();
  facts.queued = ctx.windowShape.modeGuideQueued;
  // A stored handle whose dialog has been destroyed is reported as null, and the frame mode and
  // checkbox below are then not read.
  facts.window = g.guideDialog && IsWindow(g.guideDialog) ? g.guideDialog : nullptr;
  if (facts.window) {
    facts.framed = g.guideMode ? 1 : 0;
    facts.checkbox = IsDlgButtonChecked(facts.window, window::kGuideDontShow) == BST_CHECKED ? 1 : 0;
  }
  facts.shown = g.guideShownCount;
  facts.closed = g.guideClosedCount;
  facts.lastDontShow = g.lastDontShow;
  facts.testPick = g.testPickId;
  return facts;
}

// Tells the caller whether there was a slideshow to stop; a second call in a row returns false.
bool StopSlideshow(app::AppContext& ctx) {
  if (!ctx.slideshow.running) return false;
  Slideshow::Stop(ctx);
  return true;
}

bool AnimationLoaded(app::AppContext& ctx) { return ctx.animPlayer.frameCount > 0; }
bool AnimationPlaying(app::AppContext& ctx) { return ctx.animPlayer.playing; }
void ToggleAnimationPause(app::AppContext& ctx) { ctx.animPlayer.TogglePause(ctx.hwnd); }

void ClearRegionZoom(app::AppContext& ctx, const char* why) {
  region::search::Region().animHint = false;
  // A running zoom animation is settled before the stack it belongs to is emptied.
  if (region::search::ZoomAnimationRunning(ctx)) region::search::SettleZoom(ctx, false);
  auto& stack = region::search::ZoomStack();
  if (!stack.empty()) {
    // Logged before the clear, while the size still gives the depth. A null why becomes an empty
    // string, since %s must not receive null.
    perf::Log("region", "zoom clear depth=%d why=%s", static_cast<int>(stack.size()), why ? why : "");
    stack.clear();
  }
}

bool AnyAsyncDrop(const std::vector<IDataObject*>& objects) {
  for (IDataObject* data : objects)
    if (data && commands::IsAsyncDropInProgress(data)) return true;
  return false;
}

void NoteReentrantMessage(UINT msg, int depth) {
  // Messages are noted only inside at least one modal scope; at depth 0 the call does nothing.
  if (commands::ModalScopeDepth() > 0) commands::NoteReentrantMessage(msg, depth);
}

}  // namespace explorer::host
