// Listing the shown folder again while the same file stays on screen: the list is pointed
// at its folder with the kept file as anchor and enumerated afresh; a request during a
// running enumeration is merged into the one deferred run of timer 161.
#include <mutex>
#include <string>

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/browser/browser_window.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/commands_host.h"
#include "viewer/commands/deferred_work.h"
#include "viewer/engine/engine.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/views/dual_view.h"
#include "viewer/views/views_host.h"
#include "viewer/views/webtoon_view.h"
#include "viewer/views/window_entries.h"

using app::AppContext;

namespace commands {

using browser::BrowserWindow;
using views::DualView;
using views::WebtoonView;

namespace {

std::string Utf8(const std::wstring& w) { return plat::WideToUtf8(w); }

// A request while the list is being enumerated: kept for timer 161, merged with one that
// waits for the same open.
void Defer(AppContext& ctx, const std::wstring& keepPath, filelist::Recurse recurse) {
  // Requests for the same open are merged field by field. An empty keepPath does not erase a path
  // noted earlier, and UseSetting, once asked for, is not undone by a later Off or Keep. For
  // example, ("a.jpg", Keep) followed by ("", UseSetting) leaves "a.jpg" with UseSetting.
  DeferredWork::DeferredReenum& d = commands::host::DeferredOf(ctx).deferredReenum;
  if (d.pending && d.openGeneration == commands::host::OpenGeneration(ctx)) {
    if (!keepPath.empty()) d.keepPath = keepPath;
    if (recurse == filelist::Recurse::UseSetting) d.recurse = static_cast<int>(filelist::Recurse::UseSetting);
  } else {
    // A note left from another open is replaced whole, since its kept path belongs to a list that
    // is gone.
    d.keepPath = keepPath;
    d.recurse = static_cast<int>(recurse);
    d.openGeneration = commands::host::OpenGeneration(ctx);
  }
  d.pending = true;
  // Setting a timer whose id is already running restarts it, so a burst of requests ends in one
  // run 50 ms after the last.
  if (views::host::Hwnd(ctx)) SetTimer(views::host::Hwnd(ctx), window::kTimerDeferredReenum, 50, nullptr);
  perf::Log("nav", "reenum deferred (enumeration in progress) keep=%d recurse=%d", d.keepPath.empty() ? 0 : 1,
            d.recurse);
}

// The two-page view notes its spread before the list goes away, so that the same right page
// can be found again in the new list.
void NoteTwoPageSpread(AppContext& ctx) {
  DualView& d = views::host::DualViewOf(ctx);
  // The baseline is taken once per outstanding note and only while the published spread belongs to
  // the present list; a second listing before the note is used up must not overwrite it with
  // half-updated values.
  if (d.publishedGeneration == d.listGeneration && !d.reenumNote) {
    d.reenumNote = true;
    d.reenumAdoptions = d.adoptions;
    d.reenumRightIndex = d.rightIndex;
    d.reenumRightPath.clear();
    d.reenumRightSize = 0;
  }
  if (!d.active) return;
  // The right page counts only when it directly follows the current entry, comes from this list
  // generation and has decoded pixels. With current 4, a rightIndex of 5 qualifies and 6 does not.
  const bool rightCurrent = d.rightIndex >= 0 && d.rightIndex == views::host::CurrentIndex(ctx) + 1 &&
                            d.rightGeneration == d.listGeneration && d.rightPage.pixels && d.rightPage.width &&
                            d.rightPage.height;
  if (rightCurrent) {
    d.reenumRightPath = views::host::FileListOf(ctx).PathAt(static_cast<std::uint64_t>(d.rightIndex));
    d.reenumRightSize = views::host::FileListOf(ctx).EntrySize(static_cast<std::uint64_t>(d.rightIndex));
  }
  perf::Log("mode", "dual reenum note right=%d held=%d", d.rightIndex, d.reenumRightPath.empty() ? 0 : 1);
}

void StartListing(AppContext& ctx) { views::host::FileListOf(ctx).StartEnumeration(window::ListSwappedCallback(ctx)); }

}  // namespace

// Reads the old list, so it has to run before the source is changed. The kept paths are ordered by
// preference: the current entry's other group members, then up to eight entries after it, then up
// to eight before it, nearest first. With current 2 of 5 entries the neighbours are noted as 3, 4,
// 1, 0.
void SnapshotNeighbourPaths(AppContext& ctx, const std::wstring& keepPath, filelist::Recurse recurse) {
  filelist::FileList& list = views::host::FileListOf(ctx);
  std::vector<std::wstring>& keptEntries = commands::host::ReenumKeptEntries(ctx);
  bool& recursionChanged = commands::host::ReenumRecursionChanged(ctx);
  // Both results are reset before the early return further down, so nothing from an earlier
  // listing survives when there is no valid current entry.
  keptEntries.clear();
  recursionChanged = false;
  if (recurse == filelist::Recurse::UseSetting) {
    std::lock_guard<std::mutex> lock(list.Mutex());
    recursionChanged = list.recursive != views::host::SettingsOf(ctx).values.IncludeSubfolders;
  }
  commands::host::ReenumKeptErrorPagePath(ctx) =
      window::IsErrorPageCurrent(&ctx) ? commands::host::ErrorPagePath(ctx) : std::wstring();
  const int c = views::host::CurrentIndex(ctx);
  const int count = static_cast<int>(list.Count());
  if (c < 0 || c >= count) return;
  for (const std::wstring& member : list.EntryWithGroupMembers(static_cast<std::uint64_t>(c))) {
    // The kept path is the anchor itself and would be no use as its own substitute.
    if (!member.empty() && !filelist::SamePathExactly(member, keepPath)) keptEntries.push_back(member);
  }
  for (int d = 1; d <= 8 && c + d < count; ++d) keptEntries.push_back(list.PathAt(static_cast<std::uint64_t>(c + d)));
  for (int d = 1; d <= 8 && c - d >= 0; ++d) keptEntries.push_back(list.PathAt(static_cast<std::uint64_t>(c - d)));
}

// Ends in one of three ways: deferred while an enumeration runs, listed again around a kept file,
// or, for an empty list with a known folder, opened anew without an anchor. A filled list for
// which no path to keep is found stays as it is.
void ReenumerateFolderKeeping(AppContext& ctx, const std::wstring& keepPath, filelist::Recurse recurse) {
  if (!views::host::EngineOf(ctx)) return;
  filelist::FileList& list = views::host::FileListOf(ctx);
  {
    std::lock_guard<std::mutex> lock(list.Mutex());
    if (list.isArchive || list.isExplicit) return;
  }
  if (list.IsEnumerating()) {
    Defer(ctx, keepPath, recurse);
    return;
  }
  // The anchor falls back from the argument to the current list entry and then to the shown
  // document's path.
  std::wstring keep = keepPath;
  if (keep.empty() && views::host::CurrentIndex(ctx) >= 0)
    keep = list.PathAt(static_cast<std::uint64_t>(views::host::CurrentIndex(ctx)));
  if (keep.empty()) keep = commands::host::DocPath(ctx);
  const std::wstring folder = list.SourceFolder();
  if (!keep.empty()) {
    // The neighbours and the spread are read from the old list, so both notes come before the
    // engine drops its state and the new source is set.
    SnapshotNeighbourPaths(ctx, keep, recurse);
    WebtoonView::SuspendForListMutation(ctx);
    NoteTwoPageSpread(ctx);
    views::host::EngineOf(ctx)->ApplyListRemoval();
    BrowserWindow::OnListChanged(ctx);
    commands::host::LastSavedResumeIndex(ctx) = -1;
    // Set before the enumeration starts, so that the wait is already in force when the first
    // result arrives.
    commands::host::AnchorWait(ctx) = true;
    if (!folder.empty()) {
      list.SetFolderSourceWithAnchor(folder, keep, recurse);
    } else {
      // Without a known source folder the anchor's own parent is listed: "/pics/a.png" gives
      // "/pics" and "/a.png" gives "/". A path with no separator is handed over as the source
      // itself.
      const std::size_t sep = keep.find_last_of(L"\\/");
      if (sep != std::wstring::npos)
        list.SetFolderSourceWithAnchor(sep == 0 ? std::wstring(L"/") : keep.substr(0, sep), keep, recurse);
      else
        list.SetFolderSource(keep, recurse);
    }
    StartListing(ctx);
    return;
  }
  if (list.Count() != 0 || folder.empty()) return;
  perf::Log("nav", "reenum from empty list -> reopen folder recurse=%d %s", static_cast<int>(recurse),
            Utf8(folder).c_str());
  WebtoonView::SuspendForListMutation(ctx);
  views::host::EngineOf(ctx)->PrepareArchiveOpen();
  BrowserWindow::OnListChanged(ctx);
  commands::host::LastSavedResumeIndex(ctx) = -1;
  // No file is kept on this path, so the old index must not be applied to the new list.
  views::host::CurrentIndex(ctx) = -1;
  commands::host::AnchorWait(ctx) = true;
  commands::host::ListOpenPending(ctx) = true;
  // The source is passed with a trailing "/.": "/pics" becomes "/pics/.", and the root becomes
  // "/." instead of "//.".
  list.SetFolderSource(folder == L"/" ? std::wstring(L"/.") : folder + L"/.", recurse);
  StartListing(ctx);
}

// Takes the mode as a number: 0 is UseSetting, 1 is Off and every other value is Keep.
void ReenumerateFolderKeeping(AppContext& ctx, const std::wstring& keepPath, int recurse) {
  const filelist::Recurse r = recurse == 0   ? filelist::Recurse::UseSetting
                               : recurse == 1 ? filelist::Recurse::Off
                                              : filelist::Recurse::Keep;
  ReenumerateFolderKeeping(ctx, keepPath, r);
}

}  // namespace commands
