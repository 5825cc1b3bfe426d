// The main window's reactions to the outside beyond its messages' plain routing: a change of
// the interface language reaching every window the viewer owns, and the start of a stored
// playlist chosen elsewhere.
#include <algorithm>
#include <string>
#include <vector>

#include "core/base/perf_log.h"
#include "platform/window/window.h"
#include "viewer/commands/dispatcher_state.h"
#include "viewer/engine/engine.h"
#include "viewer/explorer/details/details_view.h"
#include "viewer/explorer/explorer_host.h"
#include "viewer/explorer/grid/grid_view.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/foundation/playlistdb.h"
#include "viewer/foundation/window_rules.h"
#include "viewer/views/menu_state.h"
#include "viewer/window/app_window.h"
#include "viewer/window/attach_state.h"
#include "viewer/window/chrome/popups.h"
#include "viewer/window/opening/opening.h"
#include "viewer/window/window_host.h"

using app::AppContext;
using foundation::DpiForWindow;

namespace window {

namespace {
struct ForwardTargets {
  HWND top = nullptr;
  HWND viewer = nullptr;
  HWND active = nullptr;
};
// The explorer frame in the new language: a fresh font on its chrome's controls, its labels,
// search cue and menus, its details view's columns, then its chrome and layout.
void RelocalizeExplorerFrame(AppContext& ctx) {
  window::AttachState& attach = window::host::AttachOf(ctx);
  const int dpi = static_cast<int>(DpiForWindow(attach.frameHwnd ? attach.frameHwnd : window::host::Hwnd(ctx)));
  explorer::RelocalizeChrome(ctx);
  if (explorer::Grid().window) explorer::Details().SetDpi(dpi);
}
}  // namespace

BOOL ForwardRelocalizeProc(HWND hwnd, LPARAM lParam) {
  const auto* t = reinterpret_cast<const ForwardTargets*>(lParam);
  if (!t || hwnd == t->viewer || hwnd == t->active || hwnd == t->top) return TRUE;
  if (GetWindow(hwnd, GW_OWNER) == t->top) PostMessageW(hwnd, kMsgRelocalize, 0, 0);
  return TRUE;
}

void Relocalize(AppContext& ctx) {
  window::AttachState& attach = window::host::AttachOf(ctx);
  const HWND hwnd = window::host::Hwnd(ctx);
  if (!hwnd) return;
  UpdateWindowTitle(ctx, window::host::CurrentIndex(ctx));
  if (explorer::FrameExists(ctx)) RelocalizeExplorerFrame(ctx);
  InvalidateRect(hwnd, nullptr, FALSE);
  // Every other window of this thread owned by the top-level window relocalises itself; the
  // active one (the options dialog that asked) already did.
  ForwardTargets t;
  t.top = attach.framed && attach.frameHwnd ? attach.frameHwnd : hwnd;
  t.viewer = hwnd;
  t.active = GetActiveWindow();
  EnumThreadWindows(GetCurrentThreadId(), ForwardRelocalizeProc, reinterpret_cast<LPARAM>(&t));
}

void StartPlaylistItems(AppContext& ctx, std::vector<std::wstring> paths, int index, const std::wstring& name) {
  if (!window::host::EngineOf(ctx) || paths.empty()) return;
  const int n = static_cast<int>(paths.size());
  const std::wstring anchor = paths[static_cast<size_t>(std::clamp(index, 0, n - 1))];
  StartExplicitCore(ctx, std::move(paths), {}, anchor, name, filelist::ExplicitKind::PathList, false);
}

void PlaySelectedPlaylist(AppContext& ctx, int startIndex) {
  commands::DispatchState& dispatch = window::host::DispatchOf(ctx);
  // The sender of WM_APP+30 left the chosen playlist's name with the dispatcher.
  if (!window::host::EngineOf(ctx) || dispatch.playlistToOpen.empty()) return;
  const std::wstring name = dispatch.playlistToOpen;
  std::vector<std::wstring> items;
  bool found = false;
  for (foundation::playlistdb::Playlist& p : foundation::playlistdb::LoadAll()) {
    if (p.name != name) continue;
    items = std::move(p.items);
    found = true;
    break;
  }
  if (!found || items.empty()) {
    perf::Log("playlist", "play ignored (missing/empty) %ls", name.c_str());
    return;
  }
  const int index = std::clamp(startIndex, 0, static_cast<int>(items.size()) - 1);
  StartPlaylistItems(ctx, std::move(items), index, name);
  perf::Log("playlist", "play start idx=%d %ls", index, name.c_str());
}

}  // namespace window
