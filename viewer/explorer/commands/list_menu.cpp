// The context menu of the grid and the details list. It is built anew each time it opens from
// the selection, the location and the pane's busy state as they are then, so a file operation
// that started, a move into an archive or a new clipboard is always seen. Its choice goes to
// the frame as WM_COMMAND and so through the same command gate as the menu bar.
#include "viewer/explorer/pane/list_menu.h"

#include <string>
#include <vector>

#include "core/base/perf_log.h"
#include "platform/clipboard/clipboard.h"
#include "platform/window/menu.h"
#include "viewer/commands/delete_undo.h"
#include "viewer/explorer/chrome/chrome_state.h"
#include "viewer/explorer/commands/list_commands.h"
#include "viewer/explorer/frame/frame_host.h"
#include "viewer/explorer/pane/pane_navigate.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/explorer/pane/pane_sync.h"
#include "viewer/explorer/pane/pane_views.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"
#include "viewer/views/popup_menu.h"

using app::AppContext;
using foundation::Lang;
using views::MenuState;

namespace explorer {
namespace {

// The submenu identifiers of the rating and playlist items, as the viewer's menus use them.
constexpr UINT kRatingSubmenu = 39016;
constexpr UINT kPlaylistSubmenu = 39023;

bool HasArchiveSeparator(const std::wstring& path) { return path.find(L"::") != std::wstring::npos; }

// What the menu's states follow, read from the pane at the moment the menu opens.
struct ListMenuFacts {
  int target = -1;  // the file-list index the menu is about
  int selected = 0;
  bool hasTarget = false, single = false, isVirtual = false, inArchive = false, busy = false;
  bool canChange = false, canRename = false, canPaste = false, canNewFolder = false;
};

ListMenuFacts ReadFacts() {
  const PaneState& pane = Pane();
  ListMenuFacts f;
  const int sole = SingleSelectedFileIndex();
  f.selected = SelectedFileCount();
  filelist::FileList* list = pane.model.list;
  const int count = list ? static_cast<int>(list->Count()) : 0;
  auto valid = [count](int index) { return index >= 0 && index < count; };
  f.target = valid(sole) ? sole : FocusedEntry(pane.viewMode);
  const std::wstring targetPath = valid(f.target) ? list->PathAt(static_cast<std::uint64_t>(f.target)) : std::wstring();
  f.hasTarget = f.selected > 0 && valid(f.target);
  f.single = f.selected == 1 && valid(sole);
  f.isVirtual = HasArchiveSeparator(targetPath) || !pane.arc.empty();
  f.inArchive = f.isVirtual || HasArchiveSeparator(pane.loc);
  if (!f.inArchive && f.selected > 0) {
    for (const std::wstring& p : SelectedPaths()) {
      if (HasArchiveSeparator(p)) {
        f.inArchive = true;
        break;
      }
    }
  }
  // A drag out does not change files, so it leaves the menu's commands alone.
  f.busy = pane.fileOpBusy || pane.pendingDrop || commands::BatchRunning();
  f.canChange = f.selected > 0 && !f.inArchive && !f.busy;
  f.canRename = f.single && !f.isVirtual && !f.busy;
  const bool realFolder = !pane.loc.empty() && !IsShellLocation(pane.loc);
  f.canPaste = !f.isVirtual && realFolder && !f.busy && IsClipboardFormatAvailable(CF_HDROP);
  f.canNewFolder = pane.arc.empty() && realFolder;
  return f;
}

void Separator(HMENU menu) { AppendMenuW(menu, MF_SEPARATOR, 0, nullptr); }

// An item showing the command's current key binding.
void Bound(HMENU menu, UINT id, const char* key, bool enabled, bool checked = false) {
  views::AppendItem(menu, id, Lang(key), {.enabled = enabled, .checked = checked}, nullptr);
}

void SubmenuOrItem(HMENU menu, HMENU sub, UINT id, const char* key, bool enabled) {
  if (sub)
    views::AppendSubmenu(menu, sub, id, Lang(key), enabled);
  else
    views::AppendItem(menu, id, Lang(key), {.enabled = false}, nullptr);
}

HMENU BuildListMenu(const ListMenuFacts& f, const MenuState& state, bool printEnabled) {
  HMENU menu = CreatePopupMenu();
  if (!menu) return nullptr;
  const explorer::host::MenuFacts viewer = explorer::host::ReadMenuFacts(state);
  using namespace cmdid;
  views::AppendItem(menu, kExplorerViewImage, Lang("Explorer.ToolView"), {.enabled = f.hasTarget}, L"Enter");
  Bound(menu, kFullscreen, "Explorer.CtxFullscreen", f.hasTarget);
  Bound(menu, kSlideshow, "Explorer.CtxSlideshowHere", f.hasTarget);
  Separator(menu);
  Bound(menu, kEditImage, "Menu.EditImage", f.single);
  Bound(menu, kOpenExternal, "Menu.OpenExternal", f.single);
  Separator(menu);
  views::AppendItem(menu, kExplorerCut, Lang("Explorer.CtxCut"), {.enabled = f.canChange}, L"Ctrl+X");
  views::AppendItem(menu, kCopyFile, Lang("Common.Copy"), {.enabled = f.canChange}, L"Ctrl+C");
  views::AppendItem(menu, kExplorerPasteFiles, Lang("Explorer.CtxPaste"), {.enabled = f.canPaste}, L"Ctrl+V");
  Separator(menu);
  Bound(menu, kFileDelete, "Menu.FileDelete", f.canChange);
  Bound(menu, kFileRename, "Common.Rename", f.canRename);
  Separator(menu);
  SubmenuOrItem(menu, views::BuildRatingMenu(state), kRatingSubmenu, "Menu.Rating", f.single && !f.isVirtual);
  Bound(menu, kBookmarkAdd, "Toolbar.BookmarkAdd", f.single, viewer.bookmarked);
  SubmenuOrItem(menu, views::BuildPlaylistMenu(state, views::LoadPlaylistEntries()), kPlaylistSubmenu,
                "Playlist.TreeRoot", f.single);
  Separator(menu);
  Bound(menu, kPrint, "Menu.Print", printEnabled);
  Bound(menu, kConvertImage, "Menu.ConvertImage", f.hasTarget);
  Bound(menu, kSetWallpaper, "Menu.SetWallpaper", f.single);
  Bound(menu, kOpenLocation, "Menu.OpenLocation", f.single);
  Separator(menu);
  Bound(menu, kExplorerNewFolder, "Explorer.CtxNewFolder", f.canNewFolder);
  Bound(menu, kExplorerProperties, "Explorer.CtxProperties", f.selected > 0 && !f.inArchive);
  return menu;
}

}  // namespace

void ShowListContextMenu(AppContext& ctx, std::uint64_t packedScreenPoint) {
  PaneState& pane = Pane();
  if (!pane.created) return;
  pane.ctx = &ctx;
  ShowFlush(ctx);
  const ListMenuFacts f = ReadFacts();
  const POINT at = UnpackScreenPoint(packedScreenPoint);
  // Only the keyboard's point names no position; a click on a monitor left of and above the
  // primary one has both coordinates negative too and opens the menu there.
  if (IsKeyboardMenuPoint(at)) {
    ShowSelectionProperties();
    return;
  }
  MenuState* state = explorer::host::CaptureMenuState(ctx);
  if (!state) return;
  const explorer::host::MenuFacts viewer = explorer::host::ReadMenuFacts(*state);
  const bool printEnabled =
      !f.busy && (f.selected >= 2 || (f.single && viewer.imageShown && !viewer.gridShown && !viewer.webtoonShown));
  HMENU menu = BuildListMenu(f, *state, printEnabled);
  explorer::host::FreeMenuState(state);
  if (!menu) return;
  HWND owner = pane.frameWindow;
  unsigned chosen = 0;
  if (explorer::Chrome().palette.dark) {
    chosen = views::Track(owner, menu, at.x, at.y);
  } else {
    chosen = static_cast<unsigned>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, owner, nullptr));
    DestroyMenu(menu);
  }
  perf::Log("uimode", "list ctx-menu idx=%d sel=%d virt=%d print=%d chosen=%u", f.target, f.selected,
            f.isVirtual ? 1 : 0, printEnabled ? 1 : 0, chosen);
  // The modal menu may have torn the pane's children down.
  const PaneState& after = Pane();
  if (chosen != 0 && after.created && after.frameWindow)
    SendMessageW(after.frameWindow, WM_COMMAND, static_cast<WPARAM>(chosen & 0xFFFFu), 0);
}

}  // namespace explorer
