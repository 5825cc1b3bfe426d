// Listing the shown folder again while the same file stays on screen: the list is pointed
// at its folder with the kept file as anchor and enumerated afresh; a request during a
// running enumeration is merged into the one deferred run of timer 161.
#include <mutex>
#include <string>

#include "core/base/perf_log.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/app/app_context.h"
#include "viewer/browser/browser_window.h"
#include "viewer/commands/commands.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/views/dual_view.h"
#include "viewer/views/webtoon_view.h"
#include "viewer/views/window_entries.h"

namespace commands {
namespace {

std::string Utf8(const std::wstring& w) { return plat::WideToUtf8(w); }

// A request while the list is being enumerated: kept for timer 161, merged with one that
// waits for the same open.
void Defer(AppContext& ctx, const std::wstring& keepPath, vrellcore::Recurse recurse) {
  DeferredWork::DeferredReenum& d = ctx.deferred.deferredReenum;
  if (d.pending && d.openGeneration == ctx.openGeneration) {
    if (!keepPath.empty()) d.keepPath = keepPath;
    if (recurse == vrellcore::Recurse::UseSetting) d.recurse = static_cast<int>(vrellcore::Recurse::UseSetting);
  } else {
    d.keepPath = keepPath;
    d.recurse = static_cast<int>(recurse);
    d.openGeneration = ctx.openGeneration;
  }
  d.pending = true;
  if (ctx.hwnd) SetTimer(ctx.hwnd, appwindow::kTimerDeferredReenum, 50, nullptr);
  perf::Log("nav", "reenum deferred (enumeration in progress) keep=%d recurse=%d", d.keepPath.empty() ? 0 : 1,
            d.recurse);
}

// The two-page view notes its spread before the list goes away, so that the same right page
// can be found again in the new list.
void NoteTwoPageSpread(AppContext& ctx) {
  DualView& d = ctx.dualView;
  if (d.publishedGeneration == d.listGeneration && !d.reenumNote) {
    d.reenumNote = true;
    d.reenumAdoptions = d.adoptions;
    d.reenumRightIndex = d.rightIndex;
    d.reenumRightPath.clear();
    d.reenumRightSize = 0;
  }
  if (!d.active) return;
  const bool rightCurrent = d.rightIndex >= 0 && d.rightIndex == ctx.currentIndex + 1 &&
                            d.rightGeneration == d.listGeneration && d.rightPage.pixels && d.rightPage.width &&
                            d.rightPage.height;
  if (rightCurrent) {
    d.reenumRightPath = ctx.fileList.PathAt(static_cast<std::uint64_t>(d.rightIndex));
    d.reenumRightSize = ctx.fileList.EntrySize(static_cast<std::uint64_t>(d.rightIndex));
  }
  perf::Log("mode", "dual reenum note right=%d held=%d", d.rightIndex, d.reenumRightPath.empty() ? 0 : 1);
}

void StartListing(AppContext& ctx) {
  ctx.fileList.StartEnumeration(appwindow::ListSwappedCallback(ctx));
}

}  // namespace

void SnapshotNeighbourPaths(AppContext& ctx, const std::wstring& keepPath, vrellcore::Recurse recurse) {
  appwindow::OpeningState::ReenumNotes& notes = ctx.opening.reenumNotes;
  notes.keptEntries.clear();
  notes.recursionChanged = false;
  if (recurse == vrellcore::Recurse::UseSetting) {
    std::lock_guard<std::mutex> lock(ctx.fileList.Mutex());
    notes.recursionChanged = ctx.fileList.recursive != ctx.settings.values.IncludeSubfolders;
  }
  notes.keptErrorPagePath = appwindow::IsErrorPageCurrent(&ctx) ? ctx.opening.errorPagePath : std::wstring();
  const int c = ctx.currentIndex;
  const int count = static_cast<int>(ctx.fileList.Count());
  if (c < 0 || c >= count) return;
  for (const std::wstring& member : ctx.fileList.EntryWithGroupMembers(static_cast<std::uint64_t>(c))) {
    if (!member.empty() && !vrellcore::SamePathExactly(member, keepPath)) notes.keptEntries.push_back(member);
  }
  for (int d = 1; d <= 8 && c + d < count; ++d)
    notes.keptEntries.push_back(ctx.fileList.PathAt(static_cast<std::uint64_t>(c + d)));
  for (int d = 1; d <= 8 && c - d >= 0; ++d)
    notes.keptEntries.push_back(ctx.fileList.PathAt(static_cast<std::uint64_t>(c - d)));
}

void ReenumerateFolderKeeping(AppContext& ctx, const std::wstring& keepPath, vrellcore::Recurse recurse) {
  if (!ctx.engine) return;
  vrellcore::FileList& list = ctx.fileList;
  {
    std::lock_guard<std::mutex> lock(list.Mutex());
    if (list.isArchive || list.isExplicit) return;
  }
  if (list.IsEnumerating()) {
    Defer(ctx, keepPath, recurse);
    return;
  }
  std::wstring keep = keepPath;
  if (keep.empty() && ctx.currentIndex >= 0) keep = list.PathAt(static_cast<std::uint64_t>(ctx.currentIndex));
  if (keep.empty()) keep = ctx.docPath;
  const std::wstring folder = list.SourceFolder();
  if (!keep.empty()) {
    SnapshotNeighbourPaths(ctx, keep, recurse);
    WebtoonView::SuspendForListMutation(ctx);
    NoteTwoPageSpread(ctx);
    ctx.engine->ApplyListRemoval();
    BrowserWindow::OnListChanged(ctx);
    ctx.lastSavedResumeIndex = -1;
    ctx.opening.anchorWait = true;
    if (!folder.empty()) {
      list.SetFolderSourceWithAnchor(folder, keep, recurse);
    } else {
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
  ctx.engine->PrepareArchiveOpen();
  BrowserWindow::OnListChanged(ctx);
  ctx.lastSavedResumeIndex = -1;
  ctx.currentIndex = -1;
  ctx.opening.anchorWait = true;
  ctx.opening.listOpenPending = true;
  list.SetFolderSource(folder == L"/" ? std::wstring(L"/.") : folder + L"/.", recurse);
  StartListing(ctx);
}

void ReenumerateFolderKeeping(AppContext& ctx, const std::wstring& keepPath, int recurse) {
  const vrellcore::Recurse r = recurse == 0   ? vrellcore::Recurse::UseSetting
                               : recurse == 1 ? vrellcore::Recurse::Off
                                              : vrellcore::Recurse::Keep;
  ReenumerateFolderKeeping(ctx, keepPath, r);
}

}  // namespace commands
