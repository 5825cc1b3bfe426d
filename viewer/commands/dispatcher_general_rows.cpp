// The general commands 40001-40217 and the cut and paste of the explorer's menus: files,
// navigation, zoom and rotation, slideshow options, stores, dialogs and the UI mode.
#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/base/perf_log.h"
#include "core/base/regsettings.h"
#include "core/base/settings.h"
#include "platform/folders/folders.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/browser/browser_window.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/commands_host.h"
#include "viewer/commands/dispatcher.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/commands/dispatcher_state.h"
#include "viewer/commands/navigation.h"
#include "viewer/commands/view_commands.h"
#include "viewer/commands/window_commands.h"
#include "viewer/engine/engine.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/foundation/bookmarkdb.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/recentdb.h"
#include "viewer/integration/editor_launch.h"
#include "viewer/metadata/exif_panel.h"
#include "viewer/options/update_checker.h"
#include "viewer/output/slideshow.h"
#include "viewer/region/region_tools.h"
#include "viewer/views/dual_view.h"
#include "viewer/views/grid_view.h"
#include "viewer/views/quad_view.h"
#include "viewer/views/views_host.h"
#include "viewer/views/webtoon_view.h"
#include "viewer/views/window_entries.h"

using app::AppContext;
using output::Slideshow;

namespace commands {

using browser::BrowserWindow;
using foundation::Lang;
using metadata::ExifPanel;
using options::UpdateChecker;
using output::SlideshowMusic;
using views::GridView;
using views::UiState;

using namespace cmdid;

namespace {

// The callees' boolean arguments, by name.
constexpr bool kPermanently = true, kToRecycleBin = false;  // DeleteTargetFile
constexpr bool kInward = true, kOutward = false;            // ZoomStep
constexpr bool kForceFit = true;                            // FitWindowToPicture
constexpr bool kReportResult = false;                       // UpdateChecker::StartCheck (not silent)
constexpr bool kExplorerMode = true, kViewerMode = false;   // SetUiMode

int ListCount(AppContext& ctx) { return static_cast<int>(views::host::FileListOf(ctx).Count()); }

// The panel's own flag decides the new state, and the setting, the engine and the slide animation
// are all given that same value, so a setting that had drifted from the panel is overwritten here.
void ToggleExifPanel(AppContext& ctx) {
  ExifPanel& panel = commands::host::ExifPanelOf(ctx);
  vrellcore::Settings& settings = views::host::SettingsOf(ctx);
  const bool shown = !panel.visible;
  panel.visible = shown;
  settings.values.ShowExifPanel = shown;
  settings.Save();
  // The engine pointer can be empty; the toggle then still changes the panel and the saved
  // setting.
  if (const std::unique_ptr<engine::Engine>& engine = views::host::EngineOf(ctx)) engine->exifPanelShown = shown;
  ExifPanel::StartSlide(ctx, shown);
  Invalidate(ctx);
  // The contents are refreshed only on the way in; a panel that is being hidden keeps what it last
  // held.
  if (shown) ExifPanel::Update(ctx);
}

// The playlist manager's window is destroyed first, then the main window of the current UI mode is
// closed: the frame in explorer mode, the viewer window otherwise.
void RequestExit(AppContext& ctx) {
  const bool framed = InExplorerUiMode(ctx);
  perf::Log("shell", "app-exit request framed=%d fs=%d", framed ? 1 : 0, views::host::Fullscreen(ctx) ? 1 : 0);
  // IsWindow is asked as well because a non-null handle may belong to a window that has already
  // been destroyed.
  if (HWND manager = static_cast<HWND>(output::playlistmgr::WindowHandle()); manager && IsWindow(manager))
    DestroyWindow(manager);
  // The two ways out differ in timing. PostMessageW only queues WM_CLOSE, so this command returns
  // before the frame starts to close, while DestroyWindow runs the window's destruction handlers
  // before it returns. Nothing in this function touches ctx after either call, and code added
  // below them would have to allow for a window that is gone.
  if (framed)
    PostMessageW(views::host::FrameHwnd(ctx), WM_CLOSE, 0, 0);
  else if (HWND hwnd = views::host::Hwnd(ctx))
    DestroyWindow(hwnd);
}

void CopyTargetPath(AppContext& ctx) {
  const std::wstring path = TargetPathOutsideArchive(ResolveCommandTarget(ctx).path);
  // With no path the command ends without a toast and leaves the clipboard as it was.
  if (path.empty()) return;
  // Only a copy that reached the clipboard is confirmed.
  if (CopyTextToClipboard(views::host::Hwnd(ctx), path))
    Toast(ctx, "Cmd.PathCopied", 1500);
  else Toast(ctx, "Cmd.ClipboardCopyFailed", 1500);
}

void ToggleAlwaysOnTop(AppContext& ctx) {
  int& value = views::host::SettingsOf(ctx).values.AlwaysOnTop;
  // Only 1 counts as on, so 0 and any other stored number turn into 1, and 1 turns into 0.
  value = value != 1 ? 1 : 0;
  HWND window = InExplorerUiMode(ctx) ? views::host::FrameHwnd(ctx) : views::host::Hwnd(ctx);
  // SWP_NOMOVE and SWP_NOSIZE make the four zeros ignored; without them the window would jump to
  // the screen's corner and shrink. SWP_NOACTIVATE keeps the focus where it is.
  if (window)
    SetWindowPos(window, value == 1 ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // This runs even when there was no window to change, so the choice is kept either way.
  views::host::SettingsOf(ctx).Save();
  Toast(ctx, value == 1 ? "Cmd.AlwaysOnTopOn" : "Cmd.AlwaysOnTopOff", 1500);
}

// One command both starts and stops the show. Dismissing the colour picker and entering from the
// list belong to a start only, so they are skipped when the toggle is about to stop a running
// show.
void StartSlideshowFromMenu(AppContext& ctx) {
  if (!commands::host::SlideshowOf(ctx).running) {
    region::colorpicker::Dismiss(ctx);
    EnterSlideshowFromList(ctx);
  }
  Slideshow::Toggle(ctx);
}

// The index counts from 0 and is shown from 1: index 4 in a list of 12 ends the text with "
// [5/12]".
std::wstring Position(const char* key, int index, int count) {
  return std::wstring(Lang(key)) + L" [" + std::to_wstring(index + 1) + L"/" + std::to_wstring(count) + L"]";
}

// The session mark: set it here, jump to it (remembering where the jump started), or clear
// it when pressed on the marked entry itself.
void SessionMark(AppContext& ctx) {
  const int count = ListCount(ctx);
  if (count <= 0) return;
  // A negative current index is treated as the first entry. This also keeps the comparison below
  // sound: an unset mark is -1 and can't equal a position that is at least 0.
  const int here = std::max(views::host::CurrentIndex(ctx), 0);
  // A reference into the dispatcher's state, so the assignments below outlast this call.
  int& mark = commands::host::DispatchOf(ctx).sessionMark;
  if (mark == here) {
    mark = -1;
    Toast(ctx, "Cmd.MarkCleared", 1200);
  } else if (mark < 0 || mark >= count) {
    // Reached when no mark is set or when the list has become too short for the old one. With a
    // mark at 30 and 20 entries left, the current position becomes the new mark and no jump is
    // tried.
    mark = here;
    ToastText(ctx, Position("Cmd.MarkSet", here, count), 1200);
  } else {
    // The old mark is saved before it is overwritten, as the two positions change places. With the
    // mark at 3 and the current entry at 10, the jump goes to 3 and the mark becomes 10, so
    // pressing again at 3 leads back to 10.
    const int target = mark;
    mark = here;
    NavigateTo(ctx, target);
    ToastText(ctx, Position("Cmd.MarkJump", target, count), 1200);
  }
}

// When the picker returns false, the current list stays untouched.
void OpenPickedFolder(AppContext& ctx) {
  std::wstring path;
  if (PickFolder(views::host::Hwnd(ctx), Lang("Cmd.FolderPickerTitle"), path))
    window::OpenFolder(ctx, path, filelist::Recurse::Off, window::OpenIntent::User);
}

void ToggleGrid(AppContext& ctx) {
  // Webtoon view blocks the grid toggle, and the test comes before the resets, so a refused toggle
  // leaves the region and the layers alone.
  if (views::host::WebtoonViewOf(ctx).active) return;
  // Region and layers are cleared in both directions, before the view changes under them.
  RegionReset(ctx, "grid");
  DismissLayers(ctx);
  if (views::host::GridViewOf(ctx).active)
    GridView::Exit(ctx);
  else GridView::Enter(ctx);
}

void ClearRecentFiles(AppContext& ctx) {
  foundation::recentdb::Clear();
  Toast(ctx, "Cmd.RecentCleared", 1500);
}

// The title bar asks the bookmark store again for the current file at its next paint.
void ForgetCachedBookmarkState(AppContext& ctx) {
  commands::host::BookmarkCachePath(ctx).clear();
  commands::host::BookmarkCached(ctx) = false;
}

// The store is emptied before the cached state is dropped, and the repaint is requested last. In
// another order a paint could ask the store while it still held the old bookmarks.
void ClearBookmarks(AppContext& ctx) {
  foundation::bookmarkdb::Clear();
  ForgetCachedBookmarkState(ctx);
  Toast(ctx, "Cmd.BookmarkClearedAll", 1500);
  perf::Log("bookmark", "clear-all");
  Invalidate(ctx);
}

// There are three outcomes: the whole list from the grid, the current picture from a plain view,
// or a refusal. A grid that is active while the explorer frame shows its list fits neither of the
// first two conditions and is refused, as is webtoon view.
void Print(AppContext& ctx) {
  const bool frameShowsList = InExplorerUiMode(ctx) && explorer::CurrentState(ctx) == UiState::List;
  if (views::host::GridViewOf(ctx).active && !frameShowsList) {
    output::printmgr::PrintWholeList(ctx);
  } else if (!views::host::GridViewOf(ctx).active && !views::host::WebtoonViewOf(ctx).active) {
    output::printmgr::PrintCurrent(ctx);
  } else {
    Toast(ctx, "Cmd.PrintModeBlocked", 2500);
    // The grid is named first, so the log says "grid" also when the refusal came from the frame's
    // list state.
    perf::Log("print", "blocked in %s mode", views::host::GridViewOf(ctx).active ? "grid" : "webtoon");
  }
}

void CopyExifTextCommand(AppContext& ctx) {
  // The shared copy routine gets the first try, and a true result ends the command here. The
  // panel's own text is the fallback, with its own log line and toasts.
  if (CopyExifText(ctx, "exif-copy")) return;
  std::wstring text;
  // A failed format and an empty text are handled alike, so the clipboard is never overwritten
  // with nothing.
  if (!commands::host::ExifPanelOf(ctx).FormatAsText(text) || text.empty()) {
    Toast(ctx, "Cmd.NoExifToCopy", 1500);
    return;
  }
  const bool ok = CopyTextToClipboard(views::host::Hwnd(ctx), text);
  perf::Log("exif-panel", "copy-text ok=%d chars=%zu", ok ? 1 : 0, text.size());
  Toast(ctx, ok ? "Cmd.ExifCopied" : "Cmd.ClipboardCopyFailed", 1500);
}

// In explorer mode this leads to the list state, leaving fullscreen first, and repeating it does
// not lead back. In viewer mode it toggles the separate browser window.
void ListView(AppContext& ctx) {
  if (InExplorerUiMode(ctx)) {
    if (views::host::Fullscreen(ctx)) ToggleFullscreen(ctx);
    explorer::SetState(ctx, UiState::List, "list-view");
    return;
  }
  BrowserWindow& browser = commands::host::BrowserOf(ctx);
  // The Pictures folder is opened only when the list is empty and no browser window exists; a list
  // that is already loaded is never replaced here.
  if (views::host::FileListOf(ctx).Count() == 0 && !browser.frameWnd) {
    const std::wstring pictures = plat::PicturesDir();
    std::error_code ec;
    // The error_code overload returns false for a missing or unreadable folder instead of
    // throwing, so the command goes on without a default folder.
    if (!pictures.empty() && std::filesystem::is_directory(plat::WideToUtf8(pictures), ec)) {
      perf::Log("shell", "browser open-default pictures");
      window::OpenFile(ctx, pictures, window::OpenIntent::User);
    }
  }
  // The handle is read again through the reference, after the folder above may have been opened.
  // An existing browser window is closed, otherwise one is opened.
  if (browser.frameWnd) DestroyWindow(browser.frameWnd);
  else BrowserWindow::Open(ctx);
}

// ToggleSetting hands back the new state, which drives both the player and the toast. Without a
// running slideshow only the stored option changes and no music starts.
void ToggleSlideshowMusic(AppContext& ctx) {
  const bool on = ToggleSetting(ctx, views::host::SettingsOf(ctx).values.SlideshowMusic);
  if (commands::host::SlideshowOf(ctx).running) {
    if (on) SlideshowMusic::Start(ctx);
    else SlideshowMusic::Stop(ctx);
  }
  ToastOnOff(ctx, on, "Cmd.SlideshowMusicOn", "Cmd.SlideshowMusicOff", 1200);
}

void ToggleKenBurns(AppContext& ctx) {
  const bool on = ToggleSetting(ctx, views::host::SettingsOf(ctx).values.SlideshowKenBurns);
  const bool running = commands::host::SlideshowOf(ctx).running;
  perf::Log("slideshow", "kenburns option=%d active=%d", on ? 1 : 0, running ? 1 : 0);
  // The gate is updated only during a running show and after the option has been flipped. The
  // rearm and the repaint below happen in either case.
  if (running) Slideshow::UpdateKenBurnsGate(ctx, false);
  window::Rearm(ctx, "kenburns", 1);
  ToastOnOff(ctx, on, "Cmd.SlideshowKenBurnsOn", "Cmd.SlideshowKenBurnsOff", 1200);
  Invalidate(ctx);
}

void BrowseRated(AppContext& ctx, int stars) {
  const BrowserWindow& browser = commands::host::BrowserOf(ctx);
  if (!browser.frameWnd) {
    explorer::CancelTreeLabelEdit(ctx, "modal");
    BrowserWindow::Open(ctx);
  }
  // Open returns nothing that is looked at here; the window handle, read again through the
  // reference, tells whether a browser exists. Without one the filter is not set.
  if (!browser.frameWnd) return;
  // The filter text is an asterisk followed by the number, so 3 stars give "*3".
  BrowserWindow::SetFilter(ctx, L"*" + std::to_wstring(stars));
}

void EnterExplorerList(AppContext& ctx) {
  if (InExplorerUiMode(ctx)) {
    if (views::host::Fullscreen(ctx)) ToggleFullscreen(ctx);
    explorer::SetState(ctx, UiState::List, "xq-explorer");
    perf::Log("shell", "xq-explorer -> explorer mode list");
    return;
  }
  const double start = perf::NowMs();
  // The short circuit matters: Attach runs only after CreateFrame has succeeded.
  const bool ok = explorer::CreateFrame(ctx) && explorer::Attach(ctx, 1, true, UiState::List);
  const double ms = perf::NowMs() - start;
  if (ok) {
    // The stored mode changes only after a successful switch, so a failed attempt doesn't alter
    // which mode is on record.
    regsettings::WriteDword(L"UiMode", 1);
    perf::Log("uimode", "toggle to=explorer ms=%.1f state=list why=%s", ms, "xq-explorer");
    perf::Log("shell", "xq-explorer -> explorer mode list");
  } else {
    perf::Log("uimode", "enter-list FAILED ms=%.1f", ms);
    perf::Log("shell", "xq-explorer enter-list refused");
  }
}

void EditImage(AppContext& ctx) {
  // EditorMode 1 skips OpenEditor altogether. With other values it is tried first, and a false
  // result falls through to the external editor, so the command still has an effect when
  // OpenEditor declines.
  if (views::host::SettingsOf(ctx).values.EditorMode != 1 && integration::OpenEditor(ctx, false, 0, 0, 0, 0)) return;
  OpenInExternalEditor(ctx);
}

// This turns the toggle into a command with a fixed goal: asking for the mode already in use only
// writes a log line, so repeating it can't flip back.
void SetUiMode(AppContext& ctx, bool explorer) {
  if (InExplorerUiMode(ctx) == explorer) {
    perf::Log("uimode", "set-mode %s already", explorer ? "explorer" : "viewer");
    return;
  }
  ToggleUiMode(ctx);
}

// Opening, deleting, renaming, saving and handing files on; exit.
bool RunFileRow(AppContext& ctx, unsigned id) {
  // In this and the following rows, true means that the identifier belongs to the row, not that
  // the action succeeded. A cancelled dialog or a refused target still returns true, which stops
  // the search through the later rows.
  switch (id) {
    case kFileOpen: ShowOpenFileDialog(ctx); return true;
    case kExit: RequestExit(ctx); return true;
    case kFileDelete: DeleteTargetFile(ctx, kToRecycleBin); return true;
    case kDeletePerm: DeleteTargetFile(ctx, kPermanently); return true;
    case kFileRename: RenameTarget(ctx); return true;
    case kOpenLocation: ShowInExplorer(ctx); return true;
    case kNewWindow: OpenNewWindow(ctx); return true;
    case kOpenExternal: OpenInExternalEditor(ctx); return true;
    case kSetWallpaper: SetTargetAsWallpaper(ctx); return true;
    case kFolderOpen: OpenPickedFolder(ctx); return true;
    case kPrint: Print(ctx); return true;
    case kConvertImage:
      output::convertdialog::Show(ctx, ResolveCommandTarget(ctx).path);
      return true;
    case kSaveAs: SaveAs(ctx); return true;
    case kGroupCycle: CycleCompanionGroup(ctx); return true;
    case kEditDate: EditDateTaken(ctx); return true;
    case kEditGps: EditGps(ctx); return true;
    case kUndoDelete: UndoLastDelete(ctx, nullptr, nullptr); return true;
    case kEditImage: EditImage(ctx); return true;
    default:
      return false;
  }
}

// Copy, cut and paste of pictures, paths, files and EXIF text.
bool RunClipboardRow(AppContext& ctx, unsigned id) {
  switch (id) {
    case kCopyImage: CopyImage(ctx); return true;
    case kCopyPath: CopyTargetPath(ctx); return true;
    case kExifCopy: CopyExifTextCommand(ctx); return true;
    case kClipboardPaste: PasteClipboardImage(ctx); return true;
    case kCopyFile: CopyFileToClipboard(ctx); return true;
    case kExplorerCut: CutFileToClipboard(ctx); return true;
    case kExplorerPasteFiles: PasteFiles(ctx); return true;
    default:
      return false;
  }
}

// Moving through the list, its rating order and the rated browser.
bool RunNavigationRow(AppContext& ctx, unsigned id) {
  switch (id) {
    case kNavPrev: NavigateBy(ctx, -1); return true;
    case kNavNext: NavigateBy(ctx, +1); return true;
    case kJumpFwd10: JumpByTen(ctx, +1); return true;
    case kJumpBack10: JumpByTen(ctx, -1); return true;
    case kRandomNext: NavigateRandom(ctx, +1); return true;
    case kNavFirst: NavigateTo(ctx, 0); return true;
    // On an empty list this passes -1, so NavigateTo has to cope with an index below 0; on a list
    // of 12 it passes 11.
    case kNavLast: NavigateTo(ctx, ListCount(ctx) - 1); return true;
    case kRandomPrev: NavigateRandom(ctx, -1); return true;
    case kSortRating: SetSortType(ctx, 7, Lang("Menu.Rating")); return true;
    case kBrowseRated1: case kBrowseRated2: case kBrowseRated3: case kBrowseRated4: case kBrowseRated5:
      // The star count comes from the distance to the first identifier, so the five must stay
      // consecutive and in order: kBrowseRated4 gives 3 + 1 = 4.
      BrowseRated(ctx, static_cast<int>(id - kBrowseRated1) + 1);
      return true;
    default:
      return false;
  }
}

// Zoom steps, rotation and flips.
bool RunZoomRotationRow(AppContext& ctx, unsigned id) {
  switch (id) {
    // The normal zoom commands pass a step of 10 and the fine ones further down a step of 1; the
    // direction is the separate boolean.
    case kZoomIn: ZoomStep(ctx, kInward, 10); return true;
    case kZoomOut: ZoomStep(ctx, kOutward, 10); return true;
    case kZoomReset: ZoomReset(ctx); return true;
    // RotateBy takes a turn relative to the present angle, whereas RotateTo below names the final
    // angle.
    case kRotateCcwKey: case kRotateCcw90: RotateBy(ctx, -90); return true;
    case kRotateCwKey: case kRotateCw90: RotateBy(ctx, +90); return true;
    case kRotateNone: RotateTo(ctx, 0); return true;
    case kRotate180: RotateTo(ctx, 180); return true;
    case kRotateRight10: RotateBy(ctx, +10); return true;
    case kRotateLeft10: RotateBy(ctx, -10); return true;
    case kFlipHorizontal: FlipHorizontal(ctx); return true;
    case kFlipVertical: FlipVertical(ctx); return true;
    case kZoomInFine: ZoomStep(ctx, kInward, 1); return true;
    case kZoomOutFine: ZoomStep(ctx, kOutward, 1); return true;
    case kZoom100: ZoomTo100(ctx); return true;
    case kRotateLeft: case kRotateRight: {
      // These two set an absolute angle, unlike the quarter turns above. For a picture already at
      // 90 degrees, kRotateLeft asks for 270, while kRotateCcw90 asks for a turn of -90 from where
      // it stands.
      const int deg = id == kRotateLeft ? 270 : 90;
      perf::Log("view", "rotate abs cmd id=%d deg=%d (menu first group)", static_cast<int>(id), deg);
      RotateTo(ctx, deg);
      return true;
    }
    default:
      return false;
  }
}

// Interpolation, view blur, HDR output and the window's size, fullscreen and topmost state.
bool RunDisplayRow(AppContext& ctx, unsigned id) {
  auto& v = views::host::SettingsOf(ctx).values;
  switch (id) {
    case kFullscreen: ToggleFullscreen(ctx); return true;
    case kAlwaysOnTop: ToggleAlwaysOnTop(ctx); return true;
    case kFitWindowToImage:
      // The toast appears only if the window was really fitted, yet the command counts as handled
      // either way.
      if (FitWindowToPicture(ctx, kForceFit)) Toast(ctx, "Cmd.FitWindowToImage", 1200);
      return true;
    // The mode numbers are 0 for off, 1 for auto and 2 for on, which isn't the order of the cases,
    // so they are written out.
    case kHdrOff: SetHdrOutputMode(ctx, 0); return true;
    case kHdrOn: SetHdrOutputMode(ctx, 2); return true;
    case kHdrAuto: SetHdrOutputMode(ctx, 1); return true;
    case kHdrCycle: CycleHdrOutputMode(ctx); return true;
    case kInterpNearest: case kInterpBilinear: case kInterpBicubic: case kInterpHqCubic: case kInterpHqCubicSharp:
      // The stored mode is the offset from the first identifier, 0 for nearest up to 4 for the
      // sharp cubic. Reordering the identifiers would change the meaning of settings already
      // saved.
      StoreSetting(ctx, v.InterpolationMode, static_cast<int>(id - kInterpNearest));
      perf::Log("view", "interp mode=%d", v.InterpolationMode);
      Invalidate(ctx);
      return true;
    case kViewBlurNone: case kViewBlurWeak: case kViewBlurMedium: case kViewBlurStrong:
      // The same scheme as for interpolation: none stores 0, weak 1, medium 2 and strong 3.
      StoreSetting(ctx, v.ViewBlurBgLevel, static_cast<int>(id - kViewBlurNone));
      perf::Log("view", "viewblur level=%d", v.ViewBlurBgLevel);
      Invalidate(ctx);
      return true;
    default:
      return false;
  }
}

// The slideshow and its options.
bool RunSlideshowRow(AppContext& ctx, unsigned id) {
  auto& v = views::host::SettingsOf(ctx).values;
  switch (id) {
    case kSlideshow: StartSlideshowFromMenu(ctx); return true;
    case kSlideshowProgress:
      ToastOnOff(ctx, ToggleSetting(ctx, v.ShowSlideshowProgress), "Cmd.SlideshowProgressOn",
                 "Cmd.SlideshowProgressOff", 1200);
      Invalidate(ctx);
      return true;
    case kSlideshowLoop:
      ToastOnOff(ctx, ToggleSetting(ctx, v.SlideshowLoop), "Cmd.SlideshowLoopOn", "Cmd.SlideshowLoopOff", 1200);
      return true;
    case kSlideshowRandom:
      ToastOnOff(ctx, ToggleSetting(ctx, v.SlideshowRandom), "Cmd.SlideshowRandomOn", "Cmd.SlideshowRandomOff", 1200);
      return true;
    case kSlideshowEffectNone: case kSlideshowEffectPage: case kSlideshowEffectSmooth: case kSlideshowEffectSlide: {
      // The table follows the order of the identifiers, because the stored offset is also its
      // index. A new effect needs its identifier, its case and its text at the same position, or
      // the index would name the wrong text or run past the end.
      constexpr const char* kEffects[] = {"Cmd.SlideshowEffectNone", "Cmd.SlideshowEffectPage",
                                          "Cmd.SlideshowEffectSmooth", "Cmd.SlideshowEffectSlide"};
      StoreSetting(ctx, v.SlideshowEffect, static_cast<int>(id - kSlideshowEffectNone));
      Toast(ctx, kEffects[v.SlideshowEffect], 1200);
      return true;
    }
    case kSlideshowStop:
      // Toggle would start a show that isn't running, so the stop command calls it only for a
      // running one and otherwise does nothing.
      if (commands::host::SlideshowOf(ctx).running) Slideshow::Toggle(ctx);
      return true;
    case kSlideshowBlurToggle: {
      // Any level above 0 switches to 0, and 0 switches to 2, the medium level of the menu. The
      // former level isn't remembered: strong, switched off and on again, comes back as medium.
      StoreSetting(ctx, v.BlurBgLevel, v.BlurBgLevel > 0 ? 0 : 2);
      ToastOnOff(ctx, v.BlurBgLevel > 0, "Cmd.SlideshowBlurOn", "Cmd.SlideshowBlurOff", 1200);
      Invalidate(ctx);
      return true;
    }
    case kSlideshowMusic: ToggleSlideshowMusic(ctx); return true;
    case kSlideshowKenBurns: ToggleKenBurns(ctx); return true;
    case kSlideshowBlurNone: case kSlideshowBlurWeak: case kSlideshowBlurMedium: case kSlideshowBlurStrong:
      StoreSetting(ctx, v.BlurBgLevel, static_cast<int>(id - kSlideshowBlurNone));
      perf::Log("slideshow", "blur level=%d", v.BlurBgLevel);
      Invalidate(ctx);
      return true;
    case kSlideshowInset:
      ToastOnOff(ctx, ToggleSetting(ctx, v.SlideshowInset), "Cmd.SlideshowInsetOn", "Cmd.SlideshowInsetOff", 1200);
      return true;
    default:
      return false;
  }
}

// Session marks, bookmarks, albums and the recent list.
bool RunStoreRow(AppContext& ctx, unsigned id) {
  switch (id) {
    case kBookmarkSession: SessionMark(ctx); return true;
    case kRecentClear: ClearRecentFiles(ctx); return true;
    case kBookmarkAdd: ToggleBookmark(ctx); return true;
    case kBookmarkClearAll: ClearBookmarks(ctx); return true;
    case kBookmarkEdit:
      options::ShowBookmarkEditor(views::host::Hwnd(ctx));
      // The cached state is dropped once the editor call has returned, since the current file's
      // bookmark may have been changed there.
      ForgetCachedBookmarkState(ctx);
      Invalidate(ctx);
      return true;
    case kAlbumSave1: SaveToAlbum(ctx, 1); return true;
    case kAlbumSave2: SaveToAlbum(ctx, 2); return true;
    default:
      return false;
  }
}

// Panels, dialogs and tools: EXIF, options, about, update check, maps, meta info, region search, text layer, colour picker, grid and list.
bool RunPanelToolRow(AppContext& ctx, unsigned id) {
  switch (id) {
    case kViewExif: ToggleExifPanel(ctx); return true;
    case kOptions: ShowOptions(ctx); return true;
    case kAbout:
      options::ShowAboutBox(views::host::Hwnd(ctx));
      return true;
    case kGridView: ToggleGrid(ctx); return true;
    case kRegionSearch:
      region::search::Enter(ctx);
      return true;
    case kCheckUpdate:
      // The owner window is set before the check starts, so it is in place when the check needs
      // it.
      UpdateChecker::Instance().SetOwner(views::host::Hwnd(ctx));
      UpdateChecker::Instance().StartCheck(kReportResult, L"U");
      return true;
    // All three map services share one call; the identifier itself is passed on to tell them
    // apart.
    case kGpsKakao: case kGpsGoogle: case kGpsNaver: OpenGpsMap(ctx, static_cast<int>(id)); return true;
    case kListView: ListView(ctx); return true;
    case kMetaInfo:
      metadata::Open(ctx);
      return true;
    case kTextLayer:
      // Text recognition isn't offered in the grid, webtoon, dual and quad views. Returning true
      // marks the command as handled, so it is dropped quietly and no later row sees it.
      if (views::host::GridViewOf(ctx).active || views::host::WebtoonViewOf(ctx).active ||
          views::host::DualViewOf(ctx).active || views::host::QuadViewOf(ctx).active)
        return true;
      region::colorpicker::Dismiss(ctx);
      region::ocr::RecognizeComicPage(ctx);
      return true;
    case kColorPicker:
      region::colorpicker::Enter(ctx);
      return true;
    default:
      return false;
  }
}

// The viewer and explorer UI modes.
bool RunUiModeRow(AppContext& ctx, unsigned id) {
  switch (id) {
    // Unlike kUiModeExplorer, which does nothing when explorer mode is already on, this one also
    // brings an open explorer frame back to its list.
    case kExplorerList: EnterExplorerList(ctx); return true;
    case kUiModeToggle: ToggleUiMode(ctx); return true;
    case kUiModeViewer: SetUiMode(ctx, kViewerMode); return true;
    case kUiModeExplorer: SetUiMode(ctx, kExplorerMode); return true;
    default:
      return false;
  }
}

}  // namespace

// The rows are asked in turn and the first true ends the search, so an identifier that two rows
// knew would be served by the earlier one. False means that no row here knows it and the caller
// may look elsewhere.
bool RunGeneralRow(AppContext& ctx, unsigned id) {
  return RunFileRow(ctx, id) ||
         RunClipboardRow(ctx, id) ||
         RunNavigationRow(ctx, id) ||
         RunZoomRotationRow(ctx, id) ||
         RunDisplayRow(ctx, id) ||
         RunSlideshowRow(ctx, id) ||
         RunStoreRow(ctx, id) ||
         RunPanelToolRow(ctx, id) ||
         RunUiModeRow(ctx, id);
}

}  // namespace commands
