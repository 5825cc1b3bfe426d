// After a drain: what the user sees of a failed or slow decode (error page, toast or
// nothing), which index the picture on screen has after a re-listing, and the late check
// that a cached stage-1 picture still names the entry it is shown for.
#include <string>

#include "core/base/perf_log.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/browser/browser_window.h"
#include "viewer/engine/engine.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/views/notification.h"
#include "viewer/views/webtoon_view.h"
#include "viewer/window/opening/opening.h"
#include "viewer/window/opening/opening_state.h"
#include "viewer/window/window_host.h"

using app::AppContext;
using foundation::Lang;

namespace window {

using views::Notification;

namespace {

std::string Utf8(const std::wstring& w) { return plat::WideToUtf8(w); }

std::wstring ListPathAt(AppContext& ctx, int index) {
  return index >= 0 ? window::host::FileListOf(ctx).PathAt(static_cast<std::uint64_t>(index)) : std::wstring();
}

// Index of the entry equal to `path`, confirmed by reading it back; -1 when absent.
int LocateConfirmed(AppContext& ctx, const std::wstring& path) {
  const int m = window::host::FileListOf(ctx).IndexOf(path);
  return m >= 0 && ListPathAt(ctx, m) == path ? m : -1;
}

void ArmZoomUpgrade(AppContext& ctx, HWND hwnd) {
  float upscale = 1, displayScale = 1;
  if (hwnd && window::DisplayUpscale(ctx, upscale, displayScale)) SetTimer(hwnd, kTimerZoomUpgrade, 150, nullptr);
}

}  // namespace

void SetShownIndex(AppContext& ctx, int index) {
  if (index == window::host::CurrentIndex(ctx)) return;
  window::host::CurrentIndex(ctx) = index;
  if (window::host::EngineOf(ctx)) {
    const int was = window::host::EngineOf(ctx)->shownIndex.exchange(index);
    if (was != index) perf::Log("nav", "engine shown index %d -> %d (rebase)", was, index);
  }
  // The slideshow renumbers itself with its own subsystem.
}

bool HandleReenumKeepLost(AppContext& ctx, int oldIndex, std::uint32_t engineSequence) {
  std::unique_ptr<engine::Engine>& engine = window::host::EngineOf(ctx);
  window::OpeningState& opening = window::host::OpeningOf(ctx);
  const int n = static_cast<int>(window::host::FileListOf(ctx).Count());
  // The shown picture is gone from its list: what hung on it (the region tool, its zoom
  // history, the text layer, the picker) goes with it, whether the list still has pictures.
  CloseTransientTools(ctx, "reenum-keep-lost");
  if (n <= 0) {
    perf::Log("nav", "reenum keep lost -> list empty, document cleared (was idx=%d seq=%u)", oldIndex, engineSequence);
    window::host::CurrentIndex(ctx) = -1;
    window::host::DocPath(ctx).clear();
    opening.errorPagePath.clear();
    opening.anchorWait = false;
    window::host::OpenInFlight(ctx) = false;
    if (engine) engine->shownIndex.store(-1);
    Notification::Show(window::host::Hwnd(ctx), Lang("Browser.Empty"), 1800, Notification::Ordinary);
    if (window::host::Hwnd(ctx)) InvalidateRect(window::host::Hwnd(ctx), nullptr, FALSE);
    UpdateWindowTitle(ctx, -1);
    return false;
  }
  const int target = std::max(0, std::min(oldIndex, n - 1));
  perf::Log("nav", "reenum keep lost -> land idx=%d (was idx=%d seq=%u)", target, oldIndex, engineSequence);
  window::host::CurrentIndex(ctx) = target;
  opening.anchorWait = false;
  if (engine) engine->Navigate(target, 1);
  return true;
}

namespace {

// One failure as the notice gate judges it.
struct GateFacts {
  int fi = -1;              // the failed index
  std::uint32_t fa = 0;     // its argument: 1 a slow notice, 0 a failure
  std::uint64_t fe = 0;     // its epoch
  std::wstring failed;      // the failed file
  bool named = false;       // named by the decoded file after a list change
  bool refused = false;     // the list changed and the decoded file is unknown
  bool oldListOnly = false; // the index belongs to the list before this drain's re-listing
  bool isCurrent = false;   // the failed file is the current one
  bool onScreen = false;    // the current file is what the screen shows
  bool skip = false;        // a newer or already shown picture makes the notice moot
};

// The decoded file moved in the new list: the screen is renumbered to it, or the display is
// kept (an unreadable folder left the list empty), or the keep-lost landing takes over.
void FollowDecodedFile(AppContext& ctx, int fi, const engine::EpochInfo& info) {
  filelist::FileList& fileList = window::host::FileListOf(ctx);
  const int m = LocateConfirmed(ctx, info.path);
  const bool onDisplay = info.current && fi == window::host::CurrentIndex(ctx);
  const char* outcome = "named by decoded file";
  bool keepLost = false;
  int shownIdx = m;
  if (m >= 0) {
    if (onDisplay) {
      SetShownIndex(ctx, m);
      outcome = m == window::host::CurrentIndex(ctx) ? "remap" : "named by decoded file";
    }
  } else if (onDisplay) {
    const filelist::FolderEnumError kind = fileList.ReadListFacts().unreadable;
    const size_t n = fileList.Count();
    if (n == 0 && kind != filelist::FolderEnumError::None) {
      outcome = "display kept (folder unreadable, list empty)";
    } else {
      outcome = "keep-lost land";
      keepLost = true;
    }
    shownIdx = fi;
  }
  perf::Log("ui", "cannot-open notice idx=%d list changed since request -> %s idx=%d latest=%d (%s)", fi, outcome,
            shownIdx, info.current ? 1 : 0, Utf8(info.path).c_str());
  if (keepLost) HandleReenumKeepLost(ctx, fi, window::host::EngineOf(ctx)->sequence.load());
}

// The failed file: the entry at the failed index, or the open's document; after a list
// change, the file the engine decoded for that epoch, or nothing sure.
void NameFailedFile(AppContext& ctx, GateFacts& g) {
  std::unique_ptr<engine::Engine>& engine = window::host::EngineOf(ctx);
  if (g.fa != 0) {
    g.failed = g.fi >= 0 ? ListPathAt(ctx, g.fi) : window::host::DocPath(ctx);
    return;
  }
  if (g.fi < 0) {
    g.failed = window::host::DocPath(ctx);
    return;
  }
  engine::EpochInfo info;
  const bool known = engine && engine->QueryHandledEpoch(g.fe, info);
  const bool listMoved = info.beforeListChange || window::host::FileListOf(ctx).IsEnumerating();
  if (known && !info.path.empty() && listMoved) {
    g.failed = info.path;
    g.named = true;
    if (ListPathAt(ctx, g.fi) != info.path) FollowDecodedFile(ctx, g.fi, info);
    return;
  }
  if (!known && listMoved) {
    perf::Log("ui", "cannot-open notice idx=%d list changed since request -> refused (unsure) latest=%d (path unknown)",
              g.fi, info.current ? 1 : 0);
    g.refused = true;
  }
  g.failed = ListPathAt(ctx, g.fi);
  if (g.failed.empty()) g.failed = window::host::DocPath(ctx);
}

// Whether the failure is the current file's, whether the screen shows the current file,
// and whether a newer or already shown picture makes the notice moot.
void JudgeFailure(AppContext& ctx, GateFacts& g, std::uint64_t shownEpoch, bool imageReadySeen, bool keepLostHandled) {
  std::wstring curPath = ListPathAt(ctx, window::host::CurrentIndex(ctx));
  if (curPath.empty()) curPath = window::host::DocPath(ctx);
  g.oldListOnly = (keepLostHandled && g.fi >= 0 && !g.named) || g.refused;
  g.isCurrent = !g.oldListOnly && !g.failed.empty() && !curPath.empty() && g.failed == curPath;
  g.onScreen = curPath == window::host::ShownPath(ctx) || IsErrorPageCurrent(&ctx);
  g.skip = g.isCurrent ? (g.fa == 1 ? shownEpoch != 0 : g.fe < shownEpoch) : imageReadySeen;
}

// The notice itself: none, the loading toast, the load-error page or the failure toast.
const char* ShowNotice(AppContext& ctx, HWND hwnd, const GateFacts& g) {
  if (g.skip) return g.isCurrent ? (g.fa == 1 ? "skip-shown" : "skip-newer") : "skip-drain";
  if (g.fa == 1) {
    Notification::Show(hwnd, Lang("Common.Loading"), 1500, Notification::Ordinary);
    return "slow";
  }
  if (g.isCurrent) {
    ShowLoadErrorPage(&ctx, hwnd, g.failed, "decode");
    return "page";
  }
  if (g.oldListOnly)
    perf::Log("ui", "reenum keep lost: same-drain notice idx=%d is an old-list index, toast only (now idx=%d)", g.fi,
              window::host::CurrentIndex(ctx));
  Notification::Show(hwnd, Lang("Misc.ImageOpenFailed"), 1500, Notification::Ordinary);
  return "toast";
}

}  // namespace

void RunNoticeGate(AppContext& ctx, HWND hwnd, int fi, std::uint32_t fa, std::uint64_t fe, std::uint64_t shownEpoch,
                   bool imageReadySeen, int failureCount, bool keepLostHandled) {
  window::OpeningState& opening = window::host::OpeningOf(ctx);
  GateFacts g;
  g.fi = fi;
  g.fa = fa;
  g.fe = fe;
  NameFailedFile(ctx, g);
  JudgeFailure(ctx, g, shownEpoch, imageReadySeen, keepLostHandled);
  // The failure counts as what the screen shows.
  const bool sync = g.isCurrent || g.onScreen;
  if (sync) {
    if (window::host::CurrentIndex(ctx) != opening.lastShownIndex ||
        window::host::OpenGeneration(ctx) != opening.shownOpenGeneration)
      opening.lastShowChangeMs = perf::NowMs();
    opening.lastShownIndex = window::host::CurrentIndex(ctx);
    opening.shownOpenGeneration = window::host::OpenGeneration(ctx);
  }
  // The browser window follows.
  if (window::host::BrowserOf(ctx).frameWnd && !opening.browserRefreshPending &&
      PostMessageW(window::host::BrowserOf(ctx).frameWnd, WM_APP + 10, 0, 0))
    opening.browserRefreshPending = true;
  const char* outcome = ShowNotice(ctx, hwnd, g);
  perf::Log("ui",
            "ui notice-gate idx=%d arg=%u epoch=%llu nf=%d ui=%d current=%d onscreen=%d shown-epoch=%llu ready=%d "
            "sync=%d -> %s",
            fi, fa, static_cast<unsigned long long>(fe), failureCount, window::host::CurrentIndex(ctx),
            g.isCurrent ? 1 : 0, g.onScreen ? 1 : 0, static_cast<unsigned long long>(shownEpoch),
            imageReadySeen ? 1 : 0, sync ? 1 : 0, outcome);
}

int ReanchorAfterReenumeration(AppContext& ctx, int failedIndex, int failedArg, std::uint64_t failedEpoch) {
  std::unique_ptr<engine::Engine>& engine = window::host::EngineOf(ctx);
  window::OpeningState& opening = window::host::OpeningOf(ctx);
  const int idx = window::host::CurrentIndex(ctx);
  const std::wstring path = ListPathAt(ctx, idx);
  const bool errorPage = !opening.errorPagePath.empty();
  const std::wstring reference = errorPage ? opening.errorPagePath : window::host::ShownPath(ctx);
  // The index still names what the screen shows.
  if (!path.empty() && !reference.empty() && path == reference) return 0;
  const std::uint32_t seq = engine ? engine->sequence.load() : 0;
  // Nothing was requested since the screen went up: find the shown file again.
  if (!reference.empty() && seq == opening.seqAtShow &&
      window::host::OpenGeneration(ctx) == opening.shownOpenGeneration) {
    const int i = LocateConfirmed(ctx, reference);
    if (i < 0) {
      perf::Log("ui", "reenum nav lost idx=%d (shown file not in list) -> keep-lost land (%s)", idx,
                Utf8(reference).c_str());
      HandleReenumKeepLost(ctx, idx, seq);
      return 2;
    }
    perf::Log("ui", "reenum nav re-anchored idx=%d -> %d (%s %s)", idx, i, errorPage ? "cannot-open page" : "shown",
              Utf8(reference).c_str());
    SetShownIndex(ctx, i);
    opening.lastShownIndex = i;
    if (!errorPage && !opening.stage1Shown) {
      // An animated picture's frames come with the animation player, which keeps none yet.
      ArmZoomUpgrade(ctx, window::host::Hwnd(ctx));
    }
    return 1;
  }
  // The index names an entry whose picture is not up yet.
  if (!path.empty()) {
    perf::Log("ui", "reenum nav pending idx=%d (publish not shown yet — named by its decoded file on arrival)", idx);
    return 3;
  }
  // The index lies beyond the new list: name what it meant.
  std::wstring meant;
  const char* source = PendingIdentityOfIndex(ctx, idx, failedIndex, failedArg, failedEpoch, meant);
  if (source) {
    const int m = LocateConfirmed(ctx, meant);
    if (m >= 0) {
      perf::Log("ui", "reenum nav beyond list but %s -> remap idx=%d (%s)", source, m, Utf8(meant).c_str());
      SetShownIndex(ctx, m);
      return 1;
    }
    perf::Log("ui", "reenum nav beyond list: %s file not in list (%s)", source, Utf8(meant).c_str());
  }
  perf::Log("ui", "reenum nav pending idx=%d beyond list (count=%zu) -> keep-lost land", idx,
            window::host::FileListOf(ctx).Count());
  HandleReenumKeepLost(ctx, idx, seq);
  return 2;
}

const char* PendingIdentityOfIndex(AppContext& ctx, int index, int failedIndex, int failedArg,
                                   std::uint64_t failedEpoch, std::wstring& path) {
  std::unique_ptr<engine::Engine>& engine = window::host::EngineOf(ctx);
  if (!engine) return nullptr;
  engine::ReadyImage r;
  if (engine->TakeReadyImage(r) && !r.pinned && r.index == index && r.trace.navSeq != 0 && r.listChanged &&
      !r.path.empty()) {
    path = r.path;
    return "published";
  }
  if (failedArg == 0 && failedIndex == index && failedEpoch != 0) {
    engine::EpochInfo info;
    if (engine->QueryHandledEpoch(failedEpoch, info) && !info.path.empty() && info.current && info.beforeListChange) {
      path = info.path;
      return "cannot-open notice";
    }
  }
  return nullptr;
}

void CheckCacheDemotion(AppContext& ctx, std::uint32_t engineSequence) {
  std::unique_ptr<engine::Engine>& engine = window::host::EngineOf(ctx);
  window::OpeningState& opening = window::host::OpeningOf(ctx);
  if (!engine || engine->sequence.load() != engineSequence || window::host::CurrentIndex(ctx) < 0 ||
      window::host::WebtoonViewOf(ctx).active || IsErrorPageCurrent(&ctx))
    return;
  const std::wstring path = ListPathAt(ctx, window::host::CurrentIndex(ctx));
  if (path.empty() || (path == window::host::ShownPath(ctx) && !opening.stage1Shown)) return;
  engine::ReadyImage r;
  if (!engine->TakeReadyImage(r)) return;
  if (r.pinned || !r.firstStage || !r.trace.cacheHit || !r.listChanged || r.path != path) return;
  const std::wstring atRequest = ListPathAt(ctx, r.index);
  if (atRequest == r.path) return;
  perf::Log("ui", "reenum nav cache demotion -> full re-request idx=%d (request idx=%d %s) (%s)",
            window::host::CurrentIndex(ctx), r.index, atRequest.empty() ? "beyond list" : "now another file",
            Utf8(path).c_str());
  const bool moveSeq = path == window::host::ShownPath(ctx) && engineSequence == opening.seqAtShow;
  engine->Navigate(window::host::CurrentIndex(ctx), 1);
  if (moveSeq) opening.seqAtShow = engine->sequence.load();
}

}  // namespace window
