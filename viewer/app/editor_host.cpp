// The editor bridge's view of the viewer: each answer read from AppContext or handed to the
// commands' and the window's own steps.
#include "viewer/integration/editor_host.h"

#include <cstring>
#include <mutex>

#include "viewer/app/app_context.h"
#include "viewer/commands/command_target.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/commands/path_utils.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/integration/editor_prepare.h"
#include "viewer/metadata/exif_panel.h"
#include "viewer/metadata/meta_info.h"
#include "viewer/window/app_window.h"
#include "viewer/window/opening/opening.h"

using metadata::ExifPanel;
using views::AnimPlayer;
using views::Notification;

namespace integration::host {

// Lets the editor bridge read what is on show and ask the viewer to reopen, refresh or notify,
// without touching AppContext itself. Window messages and the timer are handed over as a bundle of
// ids, so the bridge need not know the main window's numbering. Most functions here read one value
// or forward one call; AnimationFrame, ReadList and RefreshAfterMetadataChange do more, namely
// copy pixels, gather list facts and bring cached metadata up to date. The engine may be absent,
// and the functions that use it check for that first.
Messages MessageIds() {
  return Messages{window::kMsgEditorPrepared, window::kMsgEditorReply, window::kMsgEditorExited,
                  window::kMsgExifTransplant, window::kTimerEditorReenum};
}

HWND Window(app::AppContext& ctx) { return ctx.hwnd; }

HWND TopLevelWindow(app::AppContext& ctx) {
  // Both the flag and the handle are needed; with either missing the viewer's own window is the
  // top level.
  return ctx.attach.framed && ctx.attach.frameHwnd ? ctx.attach.frameHwnd : ctx.hwnd;
}

// Outside host mode the answer is null, even if a handle is still stored.
HWND HostExplorerWindow(app::AppContext& ctx) { return ctx.attach.hostMode ? ctx.attach.hostExplorerHwnd : nullptr; }

const vrellcore::ImageData& ShownImage(app::AppContext& ctx) { return ctx.shown.shownImage; }

bool HasShownBitmap(app::AppContext& ctx) { return ctx.shown.shownBitmap != nullptr; }

ViewTurn Turn(app::AppContext& ctx) { return ViewTurn{ctx.viewport.rotation, ctx.viewport.flipH, ctx.viewport.flipV}; }

bool GridOrStripActive(app::AppContext& ctx) { return ctx.gridView.active || ctx.webtoonView.active; }

bool StripActive(app::AppContext& ctx) { return ctx.webtoonView.active; }

bool SliderDragging(app::AppContext& ctx) { return ctx.controlBar.sliderDrag; }

bool AnimationLoaded(app::AppContext& ctx) { return ctx.animPlayer.frameCount > 0; }

// Copies the current frame out as tightly packed rows of four bytes per pixel. The outputs are
// meaningful only when it returns true, since width and height may already be written before a
// later check fails.
bool AnimationFrame(app::AppContext& ctx, std::vector<std::uint8_t>& pixels, std::uint32_t& width,
                    std::uint32_t& height) {
  AnimPlayer& player = ctx.animPlayer;
  // Streamed animations are refused, and so is a current frame beyond the decoded ones, because
  // the code below indexes set.frames directly.
  if (player.frameCount == 0 || player.set.stream || player.currentFrame >= player.set.frames.size()) return false;
  const std::uint8_t* src = nullptr;
  std::size_t stride = 0;
  if (player.fullFrames) {
    const vrellcore::ImageData& frame = player.set.frames[player.currentFrame].image;
    src = frame.pixels.get();
    width = frame.width;
    height = frame.height;
    // A stride of 0 means rows without padding. The 4ull keeps the product from being computed in
    // 32 bits.
    stride = frame.stride ? frame.stride : 4ull * frame.width;
  } else {
    // These frames are not complete pictures, so the current one is first composed onto the
    // player's canvas, which this call may redraw.
    if (!player.ComposeTo(player.currentFrame)) return false;
    width = player.set.canvasWidth;
    height = player.set.canvasHeight;
    stride = 4ull * width;
    // Guards the row copy below: a 100 by 50 canvas has a stride of 400 and must hold at least
    // 20000 bytes.
    if (player.canvas.size() < stride * height) return false;
    src = player.canvas.data();
  }
  if (!src || width == 0 || height == 0) return false;
  pixels.resize(4ull * width * height);
  // Copied row by row because the source may pad its rows: with width 3 and stride 16, 12 bytes
  // are taken from offsets 0, 16 and 32 and land at 0, 12 and 24.
  for (std::uint32_t y = 0; y < height; ++y)
    std::memcpy(pixels.data() + 4ull * width * y, src + stride * y, 4ull * width);
  return true;
}

std::wstring CommandTargetPath(app::AppContext& ctx) { return commands::ResolveCommandTarget(ctx).path; }

bool IsArchiveFilePath(const std::wstring& path) { return commands::IsArchiveFilePath(path); }

void RefuseContainerTarget(app::AppContext& ctx, int command, const std::wstring& path, const char* tag) {
  commands::RefuseContainerTarget(ctx, command, path, tag);
}

bool EnsureCommandTargetShown(app::AppContext& ctx, int command, const char* tag) {
  return commands::EnsureCommandTargetShown(ctx, command, tag);
}

bool IsErrorPageCurrent(app::AppContext& ctx) { return window::IsErrorPageCurrent(ctx); }

bool CurrentViewPending(app::AppContext& ctx, std::wstring* shownPath) {
  // The classifier requires somewhere to put the kind; it is dropped here, and only the answer and
  // shownPath reach the caller.
  const char* kind = nullptr;
  return window::ClassifyCurrentView(ctx, &kind, shownPath);
}

std::wstring CurrentPath(app::AppContext& ctx) { return commands::CurrentPath(ctx); }

int CurrentIndex(app::AppContext& ctx) { return ctx.nav.currentIndex; }

int IndexOf(app::AppContext& ctx, const std::wstring& path) { return ctx.fileList.IndexOf(path); }

void OpenPathInExternalEditor(app::AppContext& ctx, const std::wstring& path) {
  commands::OpenPathInExternalEditor(ctx, path);
}

void Notice(app::AppContext& ctx, const std::wstring& text, unsigned long ms, int category) {
  if (!ctx.hwnd) return;
  // Category 1 is transient and can be cleared by DismissTransientNotices; every other value is
  // shown as ordinary.
  Notification::Show(ctx.hwnd, text, ms, category == 1 ? Notification::Transient : Notification::Ordinary);
}

void DismissTransientNotices(app::AppContext& ctx) {
  if (ctx.hwnd) Notification::DismissTransient(ctx.hwnd);
}

EditorSettings ReadSettings(app::AppContext& ctx) {
  const auto& v = ctx.settings.values;
  return EditorSettings{v.EditorMode, v.EditorShowSaved, v.EditorKeepGps};
}

void SaveEditorMode(app::AppContext& ctx, int mode) {
  ctx.settings.values.EditorMode = mode;
  ctx.settings.Save();
}

// Changes the value in memory only, unlike SaveEditorMode, which also saves.
void SetKeepGpsLive(app::AppContext& ctx, bool keep) { ctx.settings.values.EditorKeepGps = keep; }

ListFacts ReadList(app::AppContext& ctx) {
  ListFacts f;
  filelist::FileList& list = ctx.fileList;
  f.engine = ctx.engine != nullptr;
  f.enumerating = list.IsEnumerating();
  f.sourceFolder = list.SourceFolder();
  f.count = list.Count();
  {
    // The three flags are copied under one lock so that they agree with each other. Enumeration
    // state, folder and count were read before it and may stem from a slightly earlier moment.
    std::lock_guard<std::mutex> lock(list.mutex);
    f.archive = list.isArchive;
    f.explicitList = list.isExplicit;
    f.recursive = list.recursive;
  }
  f.sortType = ctx.settings.values.SortType;
  return f;
}

// 0 stands for a missing engine, so it does not by itself prove that a sequence was read.
std::uint32_t EngineRequestSequence(app::AppContext& ctx) { return ctx.engine ? ctx.engine->sequence.load() : 0; }

bool ViewerActive(app::AppContext& ctx) {
  const HWND active = GetActiveWindow();
  // GetActiveWindow sees only windows of the calling thread's queue, so null, as when another
  // program is in front, counts as active. The answer is false only when another window of this
  // thread, such as a dialog, has the activation.
  return !active || active == TopLevelWindow(ctx);
}

void ReenumerateFolderKeeping(app::AppContext& ctx, const std::wstring& keepPath) {
  commands::ReenumerateFolderKeeping(ctx, keepPath, filelist::Recurse::Keep);
}

void InvalidateDecodedCache(app::AppContext& ctx) {
  if (ctx.engine) ctx.engine->InvalidateDecodedCache();
}

void WakeArchiveWaiters(app::AppContext& ctx) {
  // The ring can be missing while the engine exists, so both are tested.
  if (ctx.engine && ctx.engine->archiveRing) ctx.engine->archiveRing->WakeFetchWaiters();
}

void RefreshAfterMetadataChange(app::AppContext& ctx, const std::wstring& path) {
  const std::wstring current = commands::CurrentPath(ctx);
  const bool same = !path.empty() && path == current;
  int index = ctx.fileList.IndexOf(path);
  // The shown file may not be found in the list by its path; the current index then stands in, so
  // its cached EXIF is still dropped.
  if (index < 0 && same) index = ctx.nav.currentIndex;
  if (!ctx.engine) return;
  // Done ahead of the panel and GPS steps, so that they cannot be served the old cached entry.
  if (index >= 0) ctx.engine->DropCachedExif(index);
  // A file that is not on show needs no more than the cache drop.
  if (!same) return;
  if (ctx.exifPanel.visible) ExifPanel::Update(ctx);
  window::RefreshGpsState(ctx, ctx.nav.currentIndex, true);
  if (metadata::DialogWindow()) {
    // The old dump has to go before the dialog follows the current file, whose path has not
    // changed.
    metadata::ForgetDump();
    metadata::FollowNavigation(ctx);
  }
}

std::wstring TestDumpPath(const wchar_t* name) { return window::TestDumpPath(name); }

}  // namespace integration::host
