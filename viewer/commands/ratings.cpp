// Star ratings (10082-10087) and pick and reject flags (10088, 10089) of the command target,
// written as XMP rating and label.
#include <string>

#include "core/base/archive_path.h"
#include "core/base/perf_log.h"
#include "platform/text/text.h"
#include "platform/window/vkeys.h"
#include "viewer/app/app_context.h"
#include "viewer/commands/command_target.h"
#include "viewer/commands/dispatcher.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/commands/navigation.h"
#include "viewer/commands/path_utils.h"
#include "viewer/commands/ratings.h"
#include "viewer/explorer/explorer_frame.h"
#include "core/base/extensions.h"
#include "viewer/foundation/lang.h"
#include "viewer/metadata/rating.h"
#include "viewer/views/window_entries.h"

namespace commands {
namespace {

const char* Surface(AppContext& ctx, bool grid) {
  if (grid) return "grid";
  if (ctx.webtoonView.active) return "webtoon";
  if (appwindow::IsErrorPageCurrent(ctx)) return "errpage";
  return "view";
}

std::wstring WithLeaf(std::wstring text, bool grid, const std::wstring& path) {
  if (grid) text += L"  " + EntryLeafName(path);
  return text;
}

}  // namespace

std::wstring ResolveRatingTarget(AppContext& ctx) {
  const bool grid = IsGridCommandTarget(ctx);
  std::wstring path;
  if (grid) {
    path = ResolveCommandTarget(ctx).path;
  } else {
    if (ctx.currentIndex >= 0) path = ctx.fileList.PathAt(static_cast<std::uint64_t>(ctx.currentIndex));
    const std::wstring check = path.empty() ? ctx.docPath : path;
    if (!check.empty() && IsArchiveFilePath(check)) {
      RefuseContainerTarget(ctx, 0, check, "rating");
      return {};
    }
    if (path.empty()) {
      if (appwindow::IsErrorPageCurrent(ctx)) {
        dispatch::Toast(ctx, "Region.ErrNoImage", 1500, true);
        perf::Log("meta", "rating refused (load-error page, not in list) msg=Region.ErrNoImage %ls", ctx.docPath.c_str());
        return {};
      }
      path = ctx.shownPath.empty() ? ctx.docPath : ctx.shownPath;
    }
  }
  if (path.empty()) return {};
  if (archivepath::IsEntryPath(path)) {
    dispatch::Toast(ctx, "Cmd.RatingArchiveBlocked", 1500, true);
    return {};
  }
  if (!vrellcore::IsImageExtension(vrellcore::LowerExtension(path)) && path != ctx.shownPath) {
    dispatch::Toast(ctx, "Region.ErrNoImage", 1500, true);
    const std::wstring cur = ctx.currentIndex >= 0 ? ctx.fileList.PathAt(static_cast<std::uint64_t>(ctx.currentIndex))
                                                   : std::wstring();
    perf::Log("meta", "rating refused (outside filter, not shown) surface=%s msg=Region.ErrNoImage cur=%ls shown=%ls",
              Surface(ctx, grid), cur.c_str(), ctx.shownPath.c_str());
    return {};
  }
  return path;
}

void SetRating(AppContext& ctx, int stars) {
  const bool grid = IsGridCommandTarget(ctx);
  const std::wstring path = ResolveRatingTarget(ctx);
  if (path.empty()) return;
  if (!rating::Write(path, stars, nullptr)) {
    dispatch::Toast(ctx, "Cmd.RatingFailed", 1500, true);
    return;
  }
  std::wstring text = stars == 0 ? std::wstring(Lang("Menu.RatingNone")) : std::wstring(static_cast<size_t>(stars), L'\u2605');
  Notification::Show(ctx.hwnd, WithLeaf(text, grid, path), 1000, Notification::Transient);
  perf::Log("meta", "rating set %d", stars);
  ctx.browser.ratingCache.erase(path);
  if (ctx.browser.frameWnd) InvalidateRect(ctx.browser.viewWnd, nullptr, FALSE);
  if (dispatch::InExplorerUiMode(ctx)) explorerframe::RefreshChrome(ctx);
  dispatch::Invalidate(ctx);
  if (ctx.settings.values.RatingAdvance && stars > 0) {
    if (grid) {
      GridView::OnKeyDown(ctx, VK_RIGHT, 0);
      perf::Log("meta", "rating advance grid sel=%d", GridView::SelectedIndex(ctx));
    } else {
      NavigateBy(ctx, 1);
    }
  }
}

void TogglePickFlag(AppContext& ctx, bool reject) {
  const bool grid = IsGridCommandTarget(ctx);
  const std::wstring path = ResolveRatingTarget(ctx);
  if (path.empty()) return;
  int current = -1;
  std::wstring label;
  if (!rating::Read(path, &current, label)) label.clear();
  const std::wstring wanted = reject ? L"Reject" : L"Select";
  const std::wstring next = label == wanted ? std::wstring() : wanted;
  if (!rating::Write(path, -1, &next)) {
    dispatch::Toast(ctx, "Cmd.RatingFailed", 1500, true);
    return;
  }
  const wchar_t* text = next.empty() ? Lang("Menu.RatingNone") : Lang(reject ? "Menu.RatingReject" : "Menu.RatingPick");
  Notification::Show(ctx.hwnd, WithLeaf(text, grid, path), 1000, Notification::Transient);
  perf::Log("meta", "rating flag %ls", next.c_str());
}

}  // namespace commands
