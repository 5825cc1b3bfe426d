// Star ratings (10082-10087) and pick and reject flags (10088, 10089) of the command target,
// written as XMP rating and label.
#include "viewer/commands/ratings.h"

#include <string>

#include "core/base/archive_path.h"
#include "core/base/extensions.h"
#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/text/text.h"
#include "platform/window/vkeys.h"
#include "platform/window/window.h"
#include "viewer/browser/browser_window.h"
#include "viewer/commands/command_target.h"
#include "viewer/commands/commands_host.h"
#include "viewer/commands/dispatcher.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/commands/navigation.h"
#include "viewer/commands/path_utils.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/foundation/lang.h"
#include "viewer/metadata/rating.h"
#include "viewer/views/grid_view.h"
#include "viewer/views/notification.h"
#include "viewer/views/views_host.h"
#include "viewer/views/webtoon_view.h"
#include "viewer/views/window_entries.h"

using app::AppContext;

namespace commands {

using browser::BrowserWindow;
using foundation::Lang;
using views::GridView;
using views::Notification;

namespace {

// Names the surface for log lines only. The grid is tested first, so it wins over a continuous
// strip or an error page that is current at the same time.
const char* Surface(AppContext& ctx, bool grid) {
  if (grid) return "grid";
  if (views::host::WebtoonViewOf(ctx).active) return "webtoon";
  if (window::IsErrorPageCurrent(ctx)) return "errpage";
  return "view";
}

// The file name is added only in the grid, where the rated entry need not be the picture on
// display.
std::wstring WithLeaf(std::wstring text, bool grid, const std::wstring& path) {
  if (grid) text += L"  " + EntryLeafName(path);
  return text;
}

}  // namespace

// Returns the file to write to, or an empty path when there is none or it was refused. Refusals
// are reported in here, so callers simply return on an empty path without a message of their own.
std::wstring ResolveRatingTarget(AppContext& ctx) {
  const bool grid = IsGridCommandTarget(ctx);
  std::wstring path;
  if (grid) {
    path = ResolveCommandTarget(ctx).path;
  } else {
    if (views::host::CurrentIndex(ctx) >= 0)
      path = views::host::FileListOf(ctx).PathAt(static_cast<std::uint64_t>(views::host::CurrentIndex(ctx)));
    // The open document stands in when the list has no current path, so an archive file that is
    // itself open is caught too. Grid targets do not pass this test.
    const std::wstring check = path.empty() ? commands::host::DocPath(ctx) : path;
    if (!check.empty() && IsArchiveFilePath(check)) {
      RefuseContainerTarget(ctx, 0, check, "rating");
      return {};
    }
    if (path.empty()) {
      // Needed before the fallback below, which would otherwise pick the path of a document that
      // failed to load and write a rating to it.
      if (window::IsErrorPageCurrent(ctx)) {
        commands::Toast(ctx, "Region.ErrNoImage", 1500, true);
        perf::Log("meta", "rating refused (load-error page, not in list) msg=Region.ErrNoImage %ls",
                  commands::host::DocPath(ctx).c_str());
        return {};
      }
      // The path of the picture on display goes ahead of the document path, which is used only
      // when nothing is shown.
      path = views::host::ShownPath(ctx).empty() ? commands::host::DocPath(ctx) : views::host::ShownPath(ctx);
    }
  }
  if (path.empty()) return {};
  if (archivepath::IsEntryPath(path)) {
    commands::Toast(ctx, "Cmd.RatingArchiveBlocked", 1500, true);
    return {};
  }
  // A file outside the image extensions is still accepted when it is the very picture on display,
  // which shows that it could be opened; the comparison is exact.
  if (!vrellcore::IsImageExtension(vrellcore::LowerExtension(path)) && path != views::host::ShownPath(ctx)) {
    commands::Toast(ctx, "Region.ErrNoImage", 1500, true);
    const std::wstring cur =
        views::host::CurrentIndex(ctx) >= 0
            ? views::host::FileListOf(ctx).PathAt(static_cast<std::uint64_t>(views::host::CurrentIndex(ctx)))
            : std::wstring();
    perf::Log("meta", "rating refused (outside filter, not shown) surface=%s msg=Region.ErrNoImage cur=%ls shown=%ls",
              Surface(ctx, grid), cur.c_str(), views::host::ShownPath(ctx).c_str());
    return {};
  }
  return path;
}

// `stars` must not be negative: it becomes the length of the star text below, where -1 would turn
// into a huge size. 0 shows the "none" text, 3 shows three stars.
void SetRating(AppContext& ctx, int stars) {
  const bool grid = IsGridCommandTarget(ctx);
  const std::wstring path = ResolveRatingTarget(ctx);
  if (path.empty()) return;
  if (!metadata::Write(path, stars, nullptr)) {
    commands::Toast(ctx, "Cmd.RatingFailed", 1500, true);
    return;
  }
  std::wstring text = stars == 0 ? std::wstring(Lang("Menu.RatingNone")) : std::wstring(static_cast<size_t>(stars), L'\u2605');
  Notification::Show(views::host::Hwnd(ctx), WithLeaf(text, grid, path), 1000, Notification::Transient);
  perf::Log("meta", "rating set %d", stars);
  BrowserWindow& browser = commands::host::BrowserOf(ctx);
  // Erased only after a successful write, and before the repaint, so the browser cannot draw the
  // old rating from its cache.
  browser.ratingCache.erase(path);
  if (browser.frameWnd) InvalidateRect(browser.viewWnd, nullptr, FALSE);
  if (commands::InExplorerUiMode(ctx)) explorer::RefreshChrome(ctx);
  commands::Invalidate(ctx);
  // Clearing a rating stays on the same picture; only one star or more moves on.
  if (views::host::SettingsOf(ctx).values.RatingAdvance && stars > 0) {
    if (grid) {
      // The grid moves its own selection through its Right-key handling, while the other surfaces
      // step through the list.
      GridView::OnKeyDown(ctx, VK_RIGHT, 0);
      perf::Log("meta", "rating advance grid sel=%d", GridView::SelectedIndex(ctx));
    } else {
      NavigateBy(ctx, 1);
    }
  }
}

// Works as a switch: the same flag twice removes it, and the opposite flag replaces the first,
// since both share the one label. A file labelled "Select" becomes "Reject" when rejected, and
// loses its label when picked again.
void TogglePickFlag(AppContext& ctx, bool reject) {
  const bool grid = IsGridCommandTarget(ctx);
  const std::wstring path = ResolveRatingTarget(ctx);
  if (path.empty()) return;
  int current = -1;
  std::wstring label;
  // A failed read counts as no label, so the command then sets the flag instead of removing it.
  // `current` is only there to receive the rating.
  if (!metadata::Read(path, &current, label)) label.clear();
  const std::wstring wanted = reject ? L"Reject" : L"Select";
  const std::wstring next = label == wanted ? std::wstring() : wanted;
  // The pointer is passed even when the text is empty, because the empty label is what removes the
  // flag; SetRating passes a null pointer there instead.
  if (!metadata::Write(path, -1, &next)) {
    commands::Toast(ctx, "Cmd.RatingFailed", 1500, true);
    return;
  }
  const wchar_t* text = next.empty() ? Lang("Menu.RatingNone") : Lang(reject ? "Menu.RatingReject" : "Menu.RatingPick");
  Notification::Show(views::host::Hwnd(ctx), WithLeaf(text, grid, path), 1000, Notification::Transient);
  perf::Log("meta", "rating flag %ls", next.c_str());
}

}  // namespace commands
