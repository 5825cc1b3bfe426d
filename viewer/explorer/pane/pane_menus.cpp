// The pane's two folder lists as menus, built afresh each time they open: the favourites popup
// of the frame's menu bar, and the recent folders under the history button or the path box.
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/base/perf_log.h"
#include "platform/fs/mount_info.h"
#include "platform/shell/shell_files.h"
#include "platform/text/text.h"
#include "platform/window/menu.h"
#include "platform/window/toolbar.h"
#include "platform/window/window.h"
#include "viewer/explorer/chrome/chrome_entries.h"
#include "viewer/explorer/pane/explorer_paths.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_lists.h"
#include "viewer/explorer/pane/pane_menus.h"
#include "viewer/explorer/pane/pane_navigate.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"
#include "viewer/views/popup_menu.h"

using app::AppContext;
using foundation::Lang;

namespace explorer {
namespace {

constexpr UINT kHistClear = 1000;
constexpr UINT kHistEmpty = 1001;

// The last favourite equal to the folder, -1 when none is.
int FavouriteIndex(const std::vector<std::wstring>& favs, const std::wstring& folder) {
  for (size_t i = favs.size(); i-- > 0;)
    if (favs[i] == folder) return static_cast<int>(i);
  return -1;
}

}  // namespace

std::wstring MenuPathLabel(const std::wstring& path) {
  if (path.size() <= kMenuLabelMaxChars &&
      std::none_of(path.begin(), path.end(), [](wchar_t ch) { return ch < 0x20 || ch == 0x7F || ch == L'&'; }))
    return path;
  std::wstring cut = path;
  if (cut.size() > kMenuLabelMaxChars) {
    // The start says where, the end names the folder; the middle gives way.
    const size_t head = kMenuLabelMaxChars / 3;
    const size_t tail = kMenuLabelMaxChars - head - 1;
    cut = path.substr(0, head) + L"\u2026" + path.substr(path.size() - tail);
  }
  std::wstring out;
  out.reserve(cut.size() + 4);
  for (wchar_t ch : cut) {
    // A tab would start the shortcut column and a line break would split the item.
    if (ch < 0x20 || ch == 0x7F) out += L' ';
    else if (ch == L'&') out += L"&&";
    else out += ch;
  }
  return out;
}

void FillFavouritesMenu(HMENU menu) {
  if (!menu) return;
  const PaneState& pane = Pane();
  const std::vector<std::wstring>& favs = pane.favDirs;
  const std::wstring container = LexicalContainer(pane.loc);
  const int current = FavouriteIndex(favs, container);
  const bool canToggle = !container.empty() && !IsShellLocation(container) &&
                         (current >= 0 || favs.size() < static_cast<size_t>(kMaxFavorites));
  // A favourite on a slow mount is never asked for: opening the menu must not wait on a
  // network. One snapshot of the mounts serves every favourite.
  const auto mounts = plat::CurrentMounts();
  std::vector<char> usable(favs.size(), 1);
  bool anyMissing = false;
  for (size_t i = 0; i < favs.size(); ++i) {
    // A favourite is a folder (the container of a location), so its text is its OS path.
    const std::string os = plat::PathToOs(favs[i]);
    if (IsSlowOsPathAmong(os, *mounts)) continue;
    struct stat st;
    if (!plat::shellfs::LinkStat(os, &st)) {
      usable[i] = 0;
      anyMissing = true;
    }
  }
  views::AppendItem(menu, cmdid::kExplorerFavToggle, Lang(current >= 0 ? "Explorer.FavRemove" : "Explorer.FavAdd"),
                    {.enabled = canToggle}, nullptr);
  views::AppendItem(menu, cmdid::kExplorerFavPrune, Lang("Explorer.FavPrune"), {.enabled = anyMissing}, nullptr);
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  if (favs.empty()) {
    views::AppendItem(menu, cmdid::kExplorerFavFirst, Lang("Explorer.FavEmpty"), {.enabled = false}, nullptr);
    return;
  }
  const size_t shown = std::min(favs.size(), static_cast<size_t>(kMaxFavorites));
  for (size_t i = 0; i < shown; ++i) {
    views::AppendItem(menu, cmdid::kExplorerFavFirst + static_cast<UINT>(i), MenuPathLabel(favs[i]).c_str(),
                      {.enabled = usable[i] != 0, .checked = static_cast<int>(i) == current}, L"");
  }
}

void ShowHistoryMenu(AppContext& ctx, HWND toolbar, int buttonId) {
  PaneState& pane = Pane();
  HWND frame = pane.frameWindow;
  if (!frame || !IsWindow(frame)) return;
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  const std::wstring container = LexicalContainer(pane.loc);
  // The list as shown: a choice names one of these even when the list changes meanwhile.
  const std::vector<std::wstring> shown(
      pane.recentDirs.begin(),
      pane.recentDirs.begin() + static_cast<std::ptrdiff_t>(
                                    std::min(pane.recentDirs.size(), static_cast<size_t>(kMaxRecentFolders))));
  if (shown.empty()) {
    views::AppendItem(menu, kHistEmpty, Lang("Explorer.HistEmpty"), {.enabled = false}, L"");
  } else {
    for (size_t i = 0; i < shown.size(); ++i)
      views::AppendItem(menu, static_cast<UINT>(i + 1), MenuPathLabel(shown[i]).c_str(),
                        {.checked = shown[i] == container}, L"");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    views::AppendItem(menu, kHistClear, Lang("Explorer.HistClear"), {}, L"");
  }
  POINT at{0, 0};
  const bool onButton = toolbar && buttonId != 0 && IsWindow(toolbar);
  if (onButton) {
    RECT r{};
    SendMessageW(toolbar, TB_GETRECT, static_cast<WPARAM>(buttonId), reinterpret_cast<LPARAM>(&r));
    at = POINT{r.left, r.bottom};
    ClientToScreen(toolbar, &at);
    SendMessageW(toolbar, TB_PRESSBUTTON, static_cast<WPARAM>(buttonId), TRUE);
  } else {
    const RECT box = explorer::ChromePathBoxRect();
    if (box.right > box.left && box.bottom > box.top) at = POINT{box.left, box.bottom};
    ClientToScreen(frame, &at);
  }
  UINT chosen = 0;
  if (pane.dark) {
    chosen = views::Track(frame, menu, at.x, at.y);
  } else {
    chosen = static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, frame, nullptr));
    DestroyMenu(menu);
  }
  if (onButton && IsWindow(toolbar)) SendMessageW(toolbar, TB_PRESSBUTTON, static_cast<WPARAM>(buttonId), FALSE);
  perf::Log("uimode", "list history menu n=%zu sel=%u", shown.size(), chosen);
  // The menu's loop may have torn the pane down.
  if (!Pane().inited) return;
  if (chosen == kHistClear) {
    Pane().recentDirs.clear();
    SaveRecentFolders();
  } else if (chosen >= 1 && chosen <= shown.size()) {
    NavigatePath(ctx, shown[chosen - 1], false);
  }
}

}  // namespace explorer
