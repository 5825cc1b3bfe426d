// Opening a file, an archive, an archive entry, a folder or an explicit list: leaving the
// previous source, setting the open state, and starting the decode and the listing.
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/archive/archive_types.h"
#include "core/base/archive_path.h"
#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "core/base/extensions.h"
#include "viewer/engine/engine.h"
#include "viewer/explorer/explorer_host.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/recentdb.h"
#include "viewer/render/gpu_upload.h"
#include "viewer/render/viewport.h"
#include "viewer/views/anim_player.h"
#include "viewer/views/dual_view.h"
#include "viewer/views/film_strip.h"
#include "viewer/views/grid_view.h"
#include "viewer/views/notification.h"
#include "viewer/views/webtoon_view.h"
#include "viewer/window/opening/opening.h"
#include "viewer/window/opening/opening_state.h"
#include "viewer/window/window_host.h"

using app::AppContext;
using foundation::Lang;
using render::Viewport;

namespace window {

using views::DualView;
using views::FilmStrip;
using views::GridView;
using views::Notification;
using views::OpenPosition;
using views::WebtoonView;

namespace {

std::string Utf8(const std::wstring& w) { return plat::WideToUtf8(w); }

enum class PathKind { Missing, Directory, Other };

// The kind is read through symlinks, so a link to a folder counts as Directory. Any failure of
// stat gives Missing, so a path that may not be searched looks the same as one that does not
// exist.
PathKind KindOf(const std::wstring& path) {
  struct stat st {};
  if (stat(plat::PathToOs(path).c_str(), &st) != 0) return PathKind::Missing;
  return S_ISDIR(st.st_mode) ? PathKind::Directory : PathKind::Other;
}

// The folder part of a path: "/p/a.jpg" gives "/p", and a path without a slash gives an empty
// string. The slash at position 0 needs its own case, because cutting "/a.jpg" there would leave
// nothing instead of the root.
std::wstring FolderOf(const std::wstring& path) {
  const size_t sep = path.find_last_of(L"/");
  if (sep == std::wstring::npos) return {};
  return NormalizeDirPath(sep == 0 ? std::wstring(L"/") : path.substr(0, sep));
}

void ClearPlaylistLabel(AppContext& ctx) {
  window::host::PlaylistActive(ctx) = false;
  window::host::PlaylistName(ctx).clear();
}

// Copies the dual and webtoon state into the settings, but leaves them untouched while
// RestoreViewMode is set. The webtoon width is compared and stored only while that view is active,
// so a differing width in an inactive view causes no write.
void RememberViewMethod(AppContext& ctx) {
  DualView& dualView = window::host::DualViewOf(ctx);
  WebtoonView& webtoonView = window::host::WebtoonViewOf(ctx);
  if (window::host::RestoreViewMode(ctx)) return;
  vrellcore::SettingsValues& v = window::host::SettingsOf(ctx).values;
  const bool changed = v.DualView != dualView.active || v.DualMode != static_cast<int>(dualView.mode) ||
                       v.WebtoonMode != webtoonView.active ||
                       (webtoonView.active && v.WebtoonWidth != webtoonView.width);
  if (!changed) return;  // the settings are written whole: an unchanged view method writes nothing
  v.DualView = dualView.active;
  v.DualMode = static_cast<int>(dualView.mode);
  v.WebtoonMode = webtoonView.active;
  if (webtoonView.active) v.WebtoonWidth = webtoonView.width;
  window::host::SettingsOf(ctx).Save();
}

// Steps 3 to 7 of leaving the previous source.
void LeaveSource(AppContext& ctx, const std::wstring& recentPath, bool addRecent) {
  // The resume position is saved first, while the current index and document path still belong to
  // the old source. SetNewSourceState overwrites both, so callers must run this function before
  // it.
  SaveResumePosition(ctx);
  if (addRecent && window::host::SettingsOf(ctx).values.RecentFilesEnabled && !recentPath.empty())
    foundation::recentdb::Touch(recentPath);
  if (window::host::GridViewOf(ctx).active) GridView::Exit(ctx);
  RememberViewMethod(ctx);
  Notification::DismissTransient(window::host::Hwnd(ctx));
}

// Puts the window into the state between two sources. Until the listing lands there is no current
// index, and docPath is what ClassifyCurrentView falls back on. A file or archive open passes its
// path, while folders and explicit lists pass an empty one. The virtual anchor is cleared here, so
// an anchor for the new source must be set after this call.
void SetNewSourceState(AppContext& ctx, bool listOpen, const std::wstring& docPath) {
  window::OpeningState& opening = window::host::OpeningOf(ctx);
  FilmStrip::ResetForSource(ctx, true);
  window::host::CurrentIndex(ctx) = -1;
  opening.anchorWait = true;
  opening.virtualAnchor.clear();
  opening.openPosition = OpenPosition::AnchorOrResume;
  opening.gpsState = window::OpeningState::GpsState{};
  window::host::OpenInFlight(ctx) = true;
  window::host::MiniTitlePath(ctx).clear();
  opening.listOpenPending = listOpen;
  window::host::DocPath(ctx) = docPath;
}

void ResetViewport(AppContext& ctx, const char* suffix) {
  Viewport& vp = window::host::ViewportOf(ctx);
  vp.ResetPanAndTurns();
  // Fit mode and zoom are logged as they stand after the reset. The suffix tells folder and
  // explicit-list opens apart from file opens, which pass an empty one.
  perf::Log("open", "open-keep fit=%d zoom=%.3f%s", static_cast<int>(vp.fitMode), static_cast<double>(vp.zoom), suffix);
}

// Judged by the extension alone; the file is not opened. An extension on the Exclude list is
// refused even when its class would be accepted.
bool IsSupportedImage(const std::wstring& path) {
  const std::wstring ext = vrellcore::LowerExtension(path);
  const int kind = static_cast<int>(vrellcore::ClassifyExtension(ext));
  return kind != 0 && kind != 16 && !vrellcore::ExtensionListContains(vrellcore::ExtensionListId::Exclude, ext);
}

// The supported images a multi-selection names: files kept, folders listed (with their
// subfolders when asked), duplicates dropped, sorted by path.
std::vector<std::wstring> ExpandSelection(const std::vector<std::wstring>& paths, bool recurse) {
  std::vector<std::wstring> out;
  std::vector<std::wstring> folders;
  for (const std::wstring& p : paths) {
    const PathKind k = KindOf(p);
    if (k == PathKind::Directory) folders.push_back(p);
    else if (k == PathKind::Other && IsSupportedImage(p)) out.push_back(p);
  }
  while (!folders.empty()) {
    const std::wstring dir = folders.back();
    folders.pop_back();
    filelist::FileList probe;
    probe.SetIncludeSubfolders(recurse);
    // SetFolderSource also takes the path of a file, as in OpenFile, so a folder is named through
    // an entry inside it: "/pics" is passed as "/pics/.".
    probe.SetFolderSource(dir + L"/.", recurse ? filelist::Recurse::UseSetting : filelist::Recurse::Off);
    probe.StartEnumeration(nullptr);
    // The listing is waited for, because the paths are copied out and the probe destroyed in this
    // same round. The caller is held until the folder has been read, which can take a while for a
    // large tree.
    probe.JoinThreads();
    std::lock_guard<std::mutex> lock(probe.Mutex());
    out.insert(out.end(), probe.paths.begin(), probe.paths.end());
  }
  // std::unique drops only neighbours that are equal, so the sort has to come first. A file
  // selected both by itself and through its folder then appears once.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// An explicit list of paths starting at `start` (clamped); an empty list opens nothing.
void StartListOfPaths(AppContext& ctx, std::vector<std::wstring> items, int start, const std::wstring& label) {
  if (items.empty()) return;
  const int n = static_cast<int>(items.size());
  // The anchor is a copy, not a reference, because the vector is moved away in the next statement.
  // With three items a start of 7 becomes index 2, and a start of -2 becomes index 0.
  const std::wstring anchor = items[static_cast<size_t>(std::clamp(start, 0, n - 1))];
  StartExplicitCore(ctx, std::move(items), {}, anchor, label, filelist::ExplicitKind::PathList, false);
}

}  // namespace

// The callback holds a plain engine pointer and not the context, so the engine must outlive any
// enumeration started with it. Without an engine the callback does nothing.
filelist::FileList::DoneCallback ListSwappedCallback(AppContext& ctx) {
  engine::Engine* engine = window::host::EngineOf(ctx).get();
  return [engine] {
    if (engine) engine->OnListSwapped();
  };
}

// Sorts the given path into one of four roads: an entry inside an archive, a folder, an archive,
// or a single file. The first two hand over to another open and return; the last two leave the old
// source here and start the listing at the end.
void OpenFile(AppContext& ctx, const std::wstring& given, OpenIntent intent) {
  std::unique_ptr<engine::Engine>& engine = window::host::EngineOf(ctx);
  filelist::FileList& fileList = window::host::FileListOf(ctx);
  window::OpeningState& opening = window::host::OpeningOf(ctx);
  if (!engine) return;
  std::wstring archive, inner;
  if (given.size() > 1 && archivepath::SplitEntryPath(given, &archive, &inner)) {
    archive = FullPath(archive);
    std::replace(inner.begin(), inner.end(), L'/', L'\\');
    // The archive is opened as a source of its own first, and the entry is attached afterwards.
    // Set before this call, the anchor would be lost, since SetNewSourceState clears it.
    OpenFile(ctx, archive, intent);
    const std::wstring listed = fileList.ArchivePath();
    // The list's own spelling of the archive path is preferred, and the full path serves when the
    // list has none. The inner part uses backslashes by now, so "a/b.jpg" is joined as "a\b.jpg".
    opening.virtualAnchor = archivepath::JoinEntryPath(listed.empty() ? archive : listed, inner);
    perf::Log("open", "virtual-path anchor %s", Utf8(opening.virtualAnchor).c_str());
    return;
  }
  std::wstring path = FullPath(given);
  CloseTransientTools(ctx, "open-file");
  ClearPlaylistLabel(ctx);
  const PathKind kind = KindOf(path);
  // A folder is handed over before LeaveSource runs, so the old source is left once, by
  // OpenFolder.
  if (kind == PathKind::Directory) {
    OpenFolder(ctx, path, filelist::Recurse::UseSetting, intent);
    return;
  }
  // A missing path is not turned away: it keeps its full form and goes on to the decode or the
  // archive listing like any other.
  if (kind != PathKind::Missing) path = NormalizeOpenPath(path);

  explorer::OnViewerSourceSwap(ctx);
  LeaveSource(ctx, path, true);
  SetNewSourceState(ctx, false, path);
  window::host::AnimPlayerOf(ctx).Stop(window::host::Hwnd(ctx), engine.get());
  ResetViewport(ctx, "");
  UpdateWindowTitle(ctx, -1);

  if (vrellarc::IsArchiveExtension(vrellcore::LowerExtension(path))) {
    BeginSource(ctx, NormalizeDirPath(path), true);
    engine->PrepareArchiveOpen();
    // The pool stays with the engine; the list is only given a pointer to it.
    fileList.SetArchiveSource(path, engine->archivePool.get());
  } else {
    BeginSource(ctx, FolderOf(path), false);
    // The decode goes out before the folder is listed: the first picture never waits.
    engine->NavigatePath(path);
    // Opening one file lists its folder without subfolders, whatever the setting says, unlike a
    // folder open, which passes on the caller's choice.
    fileList.SetFolderSource(path, filelist::Recurse::Off);
  }
  fileList.StartEnumeration(ListSwappedCallback(ctx));
}

// The intent is accepted but has no effect on a folder. No file is known yet, so the document path
// stays empty until the listing supplies an entry.
void OpenFolder(AppContext& ctx, const std::wstring& given, filelist::Recurse recurse, OpenIntent) {
  std::unique_ptr<engine::Engine>& engine = window::host::EngineOf(ctx);
  filelist::FileList& fileList = window::host::FileListOf(ctx);
  if (!engine || given.empty()) return;
  const std::wstring folder = NormalizeDirPath(given);
  CloseTransientTools(ctx, "open-folder");
  ClearPlaylistLabel(ctx);
  explorer::OnViewerSourceSwap(ctx);
  LeaveSource(ctx, folder, true);
  SetNewSourceState(ctx, true, L"");
  BeginSource(ctx, folder, true);
  window::host::AnimPlayerOf(ctx).Stop(window::host::Hwnd(ctx), engine.get());
  ResetViewport(ctx, " (folder)");
  engine->PrepareArchiveOpen();
  // The root already ends in a slash, so appending "/." to it would give "//."; every other folder
  // has had its trailing slash removed and takes the plain form.
  fileList.SetFolderSource(folder == L"/" ? std::wstring(L"/.") : folder + L"/.", recurse);
  fileList.StartEnumeration(ListSwappedCallback(ctx));
}

void StartExplicitCore(AppContext& ctx, std::vector<std::wstring> files, std::vector<std::uint64_t> sizes,
                       const std::wstring& anchor, const std::wstring& label, filelist::ExplicitKind kind,
                       bool sameSource) {
  std::unique_ptr<engine::Engine>& engine = window::host::EngineOf(ctx);
  filelist::FileList& fileList = window::host::FileListOf(ctx);
  if (!engine) return;  // the vectors go with this frame
  // With sameSource the tools, the grid, the stored view method and the viewport are left alone.
  // The open state and the list are still replaced in full, so the resume position is saved on
  // both roads.
  if (sameSource) {
    SaveResumePosition(ctx);
  } else {
    CloseTransientTools(ctx, "open-explicit");
    SaveResumePosition(ctx);
    if (window::host::GridViewOf(ctx).active) GridView::Exit(ctx);
    RememberViewMethod(ctx);
    Notification::DismissTransient(window::host::Hwnd(ctx));
  }
  // An empty label means no playlist, so shell folder lists and multi-selections also clear a
  // playlist name left from before.
  window::host::PlaylistActive(ctx) = !label.empty();
  window::host::PlaylistName(ctx) = label;
  SetNewSourceState(ctx, true, L"");
  BeginSource(ctx, L"", false);
  window::host::AnimPlayerOf(ctx).Stop(window::host::Hwnd(ctx), engine.get());
  if (!sameSource) ResetViewport(ctx, " (playlist)");
  engine->PrepareArchiveOpen();
  fileList.SetExplicitSource(std::move(files), anchor, kind, sizes);
  fileList.StartEnumeration(ListSwappedCallback(ctx));
}

void OpenShellFolderList(AppContext& ctx, std::vector<std::wstring> files, std::vector<std::uint64_t> sizes,
                         const std::wstring& anchor, bool sameSource) {
  perf::Log("open", "shell-folder-list files=%zu anchor=%s same=%d", files.size(),
            anchor.empty() ? "-" : Utf8(anchor).c_str(), sameSource ? 1 : 0);
  StartExplicitCore(ctx, std::move(files), std::move(sizes), anchor, L"", filelist::ExplicitKind::ShellFolder,
                    sameSource);
}

void OpenPaths(AppContext& ctx, const std::vector<std::wstring>& paths) {
  if (paths.empty()) return;
  if (paths.size() == 1) {
    OpenFile(ctx, paths.front(), OpenIntent::User);
    return;
  }
  std::vector<std::wstring> normalized;
  normalized.reserve(paths.size());
  // Paths are made absolute before they are sorted and compared. In the folder /p, "./a.jpg" and
  // "a.jpg" both become "/p/a.jpg" and are opened as one file.
  for (const std::wstring& p : paths) normalized.push_back(NormalizeOpenPath(FullPath(p)));
  std::vector<std::wstring> entries =
      ExpandSelection(normalized, window::host::SettingsOf(ctx).values.IncludeSubfolders);
  // Nothing has been left or reset at this point, so a selection without images keeps the current
  // source on screen and only shows the notice.
  if (entries.empty()) {
    window::host::OpeningOf(ctx).startOpenPending = false;
    Notification::Show(window::host::Hwnd(ctx), Lang("Cmd.MultiOpenNoImages"), 1800, Notification::Ordinary);
    return;
  }
  // Counted before the move, since the vector's content is gone by the time of the log line.
  const size_t n = entries.size();
  StartListOfPaths(ctx, std::move(entries), 0, L"");
  perf::Log("open", "multi-open args=%zu files=%zu", paths.size(), n);
}

bool ClassifyCurrentView(AppContext& ctx, const char** kindOut, std::wstring* pathOut) {
  const char* kind = nullptr;
  std::wstring target;
  if (window::host::WebtoonViewOf(ctx).active) {
    kind = "webtoon";
  } else if (window::host::GridViewOf(ctx).active) {
    kind = "grid";
  } else {
    // The target is what should be on screen: the listed entry if there is one, otherwise the
    // document path. The tests below run in order, so a picture already shown gives "same" before
    // the error page or an archive is considered. For example, with index -1, document "/p/a.jpg"
    // and another valid picture still shown, the kind is "open" and the result is true.
    if (window::host::CurrentIndex(ctx) >= 0)
      target = window::host::FileListOf(ctx).PathAt(static_cast<std::uint64_t>(window::host::CurrentIndex(ctx)));
    if (target.empty()) target = window::host::DocPath(ctx);
    if (target.empty()) kind = "empty";
    else if (target == window::host::ShownPath(ctx))
      kind = "same";
    else if (IsErrorPageCurrent(&ctx)) kind = "errpage";
    else if (!archivepath::HasSeparator(target) && vrellarc::IsArchiveExtension(vrellcore::LowerExtension(target)))
      kind = "container";
    else if (window::host::ShownOf(ctx).shownImage.IsValid())
      kind = window::host::CurrentIndex(ctx) < 0 ? "open" : "wait";
    else kind = "no-publish";
  }
  if (kindOut) *kindOut = kind;
  if (pathOut) *pathOut = std::move(target);
  // Every branch above sets kind, and a new one must too, because a std::string cannot be built
  // from a null pointer.
  const std::string k = kind;
  return k == "no-publish" || k == "open" || k == "wait";
}

// The index alone is not enough, since a re-listing can put another file at the same position; a
// given path is therefore compared with the listed one. An empty path matches on the index only.
bool EntryMatches(AppContext& ctx, int index, const std::wstring& path, int current) {
  if (current < 0 || index != current) return false;
  const std::wstring listed = window::host::FileListOf(ctx).PathAt(static_cast<std::uint64_t>(current));
  if (listed.empty()) return false;
  return path.empty() || path == listed;
}

}  // namespace window
