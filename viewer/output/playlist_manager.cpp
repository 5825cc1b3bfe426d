// The playlist manager window: opening and closing with its stored geometry, the two views
// refilled from the playlist store, the buttons' enabling, keys and clicks of the views, and
// the language switch. The commands are in playlist_commands.cpp, the existence probe in
// playlist_probe.cpp, the controls' look and layout in playlist_look.cpp.
#include "viewer/output/playlist_manager.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/sys/metrics.h"
#include "platform/sys/monitors.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/playlistdb.h"
#include "viewer/foundation/window_rules.h"
#include "viewer/output/playlist_host.h"
#include "viewer/output/slideshow.h"
#include "viewer/shellitems/shell_paths.h"

using app::AppContext;

namespace output {

using shellitems::ItemDisplayName;
using foundation::ApplyDarkWindowFrame;
using foundation::DpiForMonitor;
using foundation::DpiForSystem;
using foundation::DpiForWindow;
using foundation::Lang;
using foundation::PrimaryWorkAreaOffset;
using foundation::PullRectIntoWorkArea;
using foundation::ResizeFrameMargins;

}  // namespace output

namespace output::playlistmgr {

namespace {

// WindowProc answers this message by running Relocalize. It lies in the WM_APP range, apart from
// system messages, and must differ from the value of ProbeDoneMessage, which WindowProc tests
// first.
constexpr UINT kMsgRelocalize = WM_APP + 9;
constexpr wchar_t kClassName[] = L"PellavoPlaylistMgr";

// The default size at `dpi` inside `work`, centred on it.
RECT DefaultRect(UINT dpi, const RECT& work) {
  const int d = static_cast<int>(dpi);
  const int workW = work.right - work.left, workH = work.bottom - work.top;
  // The work area caps the size, but the 700 by 380 minimum wins over that cap, so on a very small
  // screen the rectangle overhangs evenly on both sides. At 144 dpi in a 1920 by 1040 work area
  // the width is max(1050, min(1920, 1320)) = 1320 and the height max(570, min(1040, 810)) = 810,
  // which puts the corner 300 right of and 115 below the area's own.
  const int w = std::max(MulDiv(700, d, 96), std::min(workW, MulDiv(880, d, 96)));
  const int h = std::max(MulDiv(380, d, 96), std::min(workH, MulDiv(540, d, 96)));
  const int x = work.left + (workW - w) / 2, y = work.top + (workH - h) / 2;
  return RECT{x, y, x + w, y + h};
}

// The work area of the monitor nearest `hwnd`, the primary work area when it cannot be asked.
RECT WorkAreaNear(HWND hwnd) {
  RECT work{};
  MONITORINFO info{};
  info.cbSize = sizeof info;
  HMONITOR monitor = hwnd ? MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST) : nullptr;
  if (monitor && GetMonitorInfoW(monitor, &info)) work = info.rcWork;
  else SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  return work;
}

// LVITEMW has one non-const text pointer for both reading and writing; setting a text only reads
// through it, which is why the cast does no harm to `text`.
void SetListText(HWND view, int row, int column, const std::wstring& text) {
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = const_cast<wchar_t*>(text.c_str());
  SendMessageW(view, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

// Touches the bits of this row alone, so LoadItems can call it row after row to build up a
// multiple selection; the focus ends on the row passed last.
void SelectRow(HWND view, int row) {
  LVITEMW item{};
  item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  item.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(view, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

// Marks the view and its children, such as a list view's header, as needing paint. Nothing is
// drawn at once, since RDW_UPDATENOW is not given.
void Repaint(HWND view, bool erase) {
  RedrawWindow(view, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | (erase ? RDW_ERASE | RDW_FRAME : RDW_NOERASE));
}

// Gives -1 when no row has the focus. The Play button turns that into row 0, while the Enter key
// in OnNotify ignores it.
int FocusedItemRow() {
  const State& s = S();
  return static_cast<int>(SendMessageW(s.items, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
}

// The window itself never keeps the focus: Tab past the last control or Shift+Tab before the
// first wraps round the controls, as between a dialog's; any other arrival goes to the lists.
void ForwardFocus(HWND from) {
  const State& s = S();
  // The order has to follow the tab order of the controls, because the first and last entries
  // decide the wrapping. Disabled or hidden buttons are left out, as they cannot take the focus.
  std::vector<HWND> stops = {s.lists, s.items};
  for (HWND b : s.buttons)
    if (b && IsWindowEnabled(b) && IsWindowVisible(b)) stops.push_back(b);
  HWND to = s.lists;
  // `from` is the window that lost the focus. Coming from the lists view means Shift+Tab, so the
  // last usable button is next; coming from that button means Tab, so the lists view is next.
  if (from == stops.front()) to = stops.back();
  else if (from == stops.back()) to = stops.front();
  if (to) SetFocus(to);
}

}  // namespace

// A function-local static, built on first use and kept until the process ends. OnDestroy resets
// its contents, so a reopened window starts from the defaults.
State& S() {
  static State state;
  return state;
}

void Open(AppContext& ctx) {
  State& s = S();
  if (s.window && IsWindow(s.window)) {
    if (IsIconic(s.window)) ShowWindow(s.window, SW_RESTORE);
    SetForegroundWindow(s.window);
    return;
  }
  if (!s.classRegistered) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = WindowProc;
    wc.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(101));
    wc.hIconSm = LoadIconW(nullptr, MAKEINTRESOURCEW(102));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = CreateSolidBrush(kBack);
    wc.lpszClassName = kClassName;
    WNDCLASSEXW known{};
    known.cbSize = sizeof known;
    // A failed registration is accepted when the class is already known under this name. Otherwise
    // Open gives up with the flag still false, and the next call tries again.
    if (!RegisterClassExW(&wc) && !GetClassInfoExW(nullptr, kClassName, &known)) return;
    s.classRegistered = true;
  }
  s.ctx = &ctx;
  HWND owner = output::host::MainWindow(ctx);
  const UINT systemDpi = DpiForSystem();
  const RECT work = WorkAreaNear(owner);
  RECT rect = DefaultRect(systemDpi, work);
  const vrellcore::SettingsValues& v = output::host::SettingsOf(ctx).values;
  // Only a positive width and height count as stored geometry; without them the centred default is
  // used and may be resized below once the window's own DPI is known.
  const bool saved = v.PlaylistMgrW > 0 && v.PlaylistMgrH > 0;
  if (saved) {
    const POINT offset = PrimaryWorkAreaOffset();
    rect = RECT{v.PlaylistMgrX + offset.x, v.PlaylistMgrY + offset.y, v.PlaylistMgrX + offset.x + v.PlaylistMgrW,
                v.PlaylistMgrY + offset.y + v.PlaylistMgrH};
    // A stored rectangle that touches no monitor, as after a screen was unplugged, takes the DPI
    // of the owner's monitor, or the system DPI without an owner. This DPI scales the minimum size
    // and the frame margins: at 144 the minimum is 1050 by 570.
    HMONITOR monitor = MonitorFromRect(&rect, MONITOR_DEFAULTTONULL);
    if (!monitor && owner) monitor = MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST);
    const int md = static_cast<int>(monitor ? DpiForMonitor(monitor) : systemDpi);
    const RECT before = rect;
    PullRectIntoWorkArea(rect, work, MulDiv(700, md, 96), MulDiv(380, md, 96),
                         ResizeFrameMargins(static_cast<UINT>(md)));
    if (before.left != rect.left || before.top != rect.top || before.right != rect.right ||
        before.bottom != rect.bottom)
      perf::Log("playlistmgr", "open restore pulled (%ld,%ld %ldx%ld)->(%ld,%ld %ldx%ld)",
                static_cast<long>(before.left), static_cast<long>(before.top),
                static_cast<long>(before.right - before.left), static_cast<long>(before.bottom - before.top),
                static_cast<long>(rect.left), static_cast<long>(rect.top), static_cast<long>(rect.right - rect.left),
                static_cast<long>(rect.bottom - rect.top));
  }
  // Messages sent during creation reach WindowProc while s.window is still null. Its `hwnd ==
  // s.window` tests therefore hold back Layout and the other handlers until the handle is stored
  // here.
  s.window = CreateWindowExW(0, kClassName, Lang("Playlist.Manager"), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, rect.left,
                             rect.top, rect.right - rect.left, rect.bottom - rect.top, owner, nullptr, nullptr, nullptr);
  if (!s.window) {
    s.ctx = nullptr;
    perf::Log("playlist", "mgr open create-window failed");
    return;
  }
  ApplyDarkWindowFrame(s.window);
  s.dpi = DpiForWindow(s.window);
  // The window's real DPI is known only after creation. A default size computed for another DPI is
  // redone around the same centre: 880 by 540 at 96 becomes 1320 by 810 at 144 if the work area
  // has room. Stored geometry is not rescaled.
  if (!saved && s.dpi != systemDpi) {
    const RECT here = WorkAreaNear(s.window);
    const RECT sized = DefaultRect(s.dpi, here);
    const int w = sized.right - sized.left, h = sized.bottom - sized.top;
    const int cx = (rect.left + rect.right) / 2, cy = (rect.top + rect.bottom) / 2;
    // The far edge is the near edge plus the full size, not the centre plus half, so odd sizes
    // survive the integer division: a width of 1101 goes 550 left and 551 right.
    RECT moved{cx - w / 2, cy - h / 2, cx - w / 2 + w, cy - h / 2 + h};
    const int d = static_cast<int>(s.dpi);
    PullRectIntoWorkArea(moved, here, MulDiv(700, d, 96), MulDiv(380, d, 96),
                         ResizeFrameMargins(s.dpi));
    rect = moved;
    SetWindowPos(s.window, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  CreateControls();
  UpdateFont();
  Layout();
  // Comes before the first fill because LoadItems requests a probe only when s.probe is set.
  StartProbe();
  // The empty name matches no list and the new view has no selection, so ReloadLists falls back to
  // the first list, if there is one.
  ReloadLists(std::wstring(), {});
  UpdateButtons();
  ShowWindow(s.window, SW_SHOW);
  // A window manager may put its frame around the rectangle when it shows the window: the
  // rectangle is the whole window's.
  RECT shown{};
  if (GetWindowRect(s.window, &shown) && (shown.left != rect.left || shown.top != rect.top ||
                                          shown.right != rect.right || shown.bottom != rect.bottom))
    SetWindowPos(s.window, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  SetFocus(s.lists);
  perf::Log("playlist", "mgr open lists=%zu", s.listNames.size());
}

void* WindowHandle() { return S().window; }

// True tells the message loop that the message is used up and must not be dispatched again.
// Messages for windows other than the manager and its children are turned away first.
bool TakesLoopMessage(MSG& msg) {
  HWND manager = S().window;
  if (!manager || !IsWindow(manager) || (msg.hwnd != manager && !IsChild(manager, msg.hwnd))) return false;
  if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
    SendMessageW(manager, WM_CLOSE, 0, 0);
    return true;
  }
  // Enter is kept from IsDialogMessageW, which would treat it as a press of the default button.
  // Dispatched normally, it reaches the items view, whose LVN_KEYDOWN starts playing at the
  // focused row.
  if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN) return false;
  return IsDialogMessageW(manager, &msg) != FALSE;
}

void RefreshItems() {
  State& s = S();
  if (!s.window || !IsWindow(s.window)) return;
  // Read before the reload, which empties the view and loses the selection.
  const std::vector<int> rows = SelectedItemRows();
  ReloadLists(s.current, rows);
  UpdateButtons();
}

// `items` is left as it was when no list has the name, so a caller that wants an empty result must
// clear it first, as LoadItems does. The store is loaded anew on every call.
bool FindPlaylist(const std::wstring& name, std::vector<std::wstring>& items) {
  for (foundation::playlistdb::Playlist& p : foundation::playlistdb::LoadAll()) {
    if (p.name != name) continue;
    items = std::move(p.items);
    return true;
  }
  return false;
}

// `selectName` may refer to s.current itself, as in the call from RefreshItems. It is therefore
// read only in the loop, before s.current is cleared or assigned. The caller runs UpdateButtons
// afterwards.
void ReloadLists(const std::wstring& selectName, const std::vector<int>& rows) {
  State& s = S();
  const std::vector<foundation::playlistdb::Playlist> lists = foundation::playlistdb::LoadAll();
  // Taken before the rows are deleted, so that a neighbour can be selected when the wanted list is
  // gone: with row 4 of five lists selected and that list deleted, min(3, max(4, 0)) selects row
  // 3.
  const int previous = static_cast<int>(SendMessageW(s.lists, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
  // The list view sends LVN_ITEMCHANGED while rows are deleted and selected. Without this flag
  // OnNotify would change s.current and load the items in the middle of the refill.
  s.reloading = true;
  SendMessageW(s.lists, WM_SETREDRAW, FALSE, 0);
  SendMessageW(s.lists, LVM_DELETEALLITEMS, 0, 0);
  s.listNames.clear();
  int row = -1;
  for (const foundation::playlistdb::Playlist& p : lists) {
    const int i = static_cast<int>(s.listNames.size());
    s.listNames.push_back(p.name);
    if (!selectName.empty() && p.name == selectName) row = i;
    // The count is for display only. listNames keeps the bare name at the same index, which is
    // what a row is translated back to when it is selected.
    std::wstring text = p.name + L" (" + std::to_wstring(p.items.size()) + L")";
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = i;
    item.pszText = text.data();
    SendMessageW(s.lists, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  }
  const bool found = row >= 0;
  if (!found) {
    if (!lists.empty()) row = std::min(static_cast<int>(lists.size()) - 1, std::max(previous, 0));
    else s.current.clear();
  }
  if (row >= 0) {
    SelectRow(s.lists, row);
    SendMessageW(s.lists, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
    s.current = s.listNames[static_cast<size_t>(row)];
  }
  SendMessageW(s.lists, WM_SETREDRAW, TRUE, 0);
  Repaint(s.lists, true);
  s.reloading = false;
  // The rows to select belong to the list that was asked for; when another one takes its place
  // they mean nothing and are dropped. With no lists left, s.current is empty and this call clears
  // the items view.
  LoadItems(found ? rows : std::vector<int>{});
}

// Only kMissing adds the mark; present and not yet probed entries look the same. The size test
// covers a `states` shorter than `entries`.
std::wstring ItemRowText(size_t i) {
  const State& s = S();
  std::wstring text = ItemDisplayName(s.entries[i]);
  if (i < s.states.size() && s.states[i] == kMissing)
    text += std::wstring(L" (") + Lang("Playlist.StatusMissing") + L")";
  return text;
}

void LoadItems(const std::vector<int>& rows) {
  State& s = S();
  s.entries.clear();
  s.states.clear();
  if (!s.current.empty()) FindPlaylist(s.current, s.entries);
  // `states` runs parallel to `entries`, index for index. Whatever was known before is discarded,
  // and all entries stay unknown until a probe result arrives.
  s.states.assign(s.entries.size(), kUnknown);
  s.reloading = true;
  SendMessageW(s.items, WM_SETREDRAW, FALSE, 0);
  SendMessageW(s.items, LVM_DELETEALLITEMS, 0, 0);
  for (size_t i = 0; i < s.entries.size(); ++i) {
    std::wstring name = ItemDisplayName(s.entries[i]);
    LVITEMW item{};
    item.mask = LVIF_TEXT | (s.sysImages ? LVIF_IMAGE : 0u);
    item.iItem = static_cast<int>(i);
    item.pszText = name.data();
    item.iImage = s.sysImages ? SysIconIndexFor(s.entries[i]) : -1;
    SendMessageW(s.items, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    SetListText(s.items, static_cast<int>(i), 1, ItemFolderText(s.entries[i]));
  }
  if (!s.entries.empty() && !rows.empty()) {
    const int last = static_cast<int>(s.entries.size()) - 1;
    // Rows past the end are pulled to the last one, which keeps a selection after removal: rows 3
    // and 4 of five entries, with three left, both become row 2.
    for (int r : rows) SelectRow(s.items, std::clamp(r, 0, last));
    SendMessageW(s.items, LVM_ENSUREVISIBLE, static_cast<WPARAM>(std::clamp(rows.front(), 0, last)), FALSE);
  }
  // Drawing was off during the fill to avoid flicker. Turning it on does not bring the view up to
  // date by itself, hence the explicit repaint.
  SendMessageW(s.items, WM_SETREDRAW, TRUE, 0);
  Repaint(s.items, true);
  s.reloading = false;
  if (!s.entries.empty() && s.probe) RequestProbe(s.entries);
}

// Cuts the display name off the end of the path, then the separators before it. With the name
// a.jpg, C:\pics\a.jpg gives C:\pics. A path that does not end in its display name keeps its full
// length apart from trailing separators.
std::wstring ItemFolderText(const std::wstring& path) {
  const std::wstring name = ItemDisplayName(path);
  std::wstring folder = path;
  if (!name.empty() && folder.size() >= name.size() && folder.compare(folder.size() - name.size(), name.size(), name) == 0)
    folder.resize(folder.size() - name.size());
  while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  // With the name b.jpg, C:\a.zip::b.jpg is C:\a.zip:: at this point and becomes C:\a.zip, whereas
  // C:\a.zip::in/b.jpg stays C:\a.zip::in.
  if (folder.size() >= 2 && folder.compare(folder.size() - 2, 2, L"::") == 0) folder.resize(folder.size() - 2);
  return folder;
}

std::vector<int> SelectedItemRows() {
  const State& s = S();
  std::vector<int> rows;
  if (!s.items) return rows;
  // The search starts after the given row, so -1 includes row 0 and each hit is the start for the
  // next. The rows come out in ascending order.
  for (int i = -1;;) {
    i = static_cast<int>(SendMessageW(s.items, LVM_GETNEXTITEM, static_cast<WPARAM>(i), LVNI_SELECTED));
    if (i < 0) break;
    rows.push_back(i);
  }
  return rows;
}

void UpdateButtons() {
  const State& s = S();
  const bool list = !s.current.empty();
  const bool hasEntries = list && !s.entries.empty();
  const bool selected = list && SendMessageW(s.items, LVM_GETSELECTEDCOUNT, 0, 0) > 0;
  // The order is that of the command ids from kCmdNewList to kCmdClean. An open list without
  // entries leaves New, Rename, Delete and Add files enabled; without an open list only New
  // remains.
  const bool enabled[kButtonCount] = {true, list, list, hasEntries, list, selected, selected, selected, hasEntries};
  for (int i = 0; i < kButtonCount; ++i) {
    if (!s.buttons[i]) continue;
    EnableWindow(s.buttons[i], enabled[i] ? TRUE : FALSE);
    InvalidateRect(s.buttons[i], nullptr, TRUE);
  }
}

void OnCommand(int id) {
  switch (id) {
    case kCmdNewList: NewList(); break;
    case kCmdRename: RenameList(); break;
    case kCmdDelete: DeleteList(); break;
    case kCmdPlay: Play(std::max(0, FocusedItemRow())); break;
    case kCmdAddFiles: AddFiles(); break;
    case kCmdRemove: RemoveItems(); break;
    case kCmdMoveUp: MoveItems(-1); break;
    case kCmdMoveDown: MoveItems(+1); break;
    case kCmdClean: CleanBroken(); break;
    default: break;
  }
}

LRESULT OnNotify(NMHDR* hdr) {
  State& s = S();
  if (!hdr) return 0;
  const bool ctrl = GetKeyState(VK_CONTROL) < 0;
  if (hdr->hwndFrom == s.lists) {
    switch (hdr->code) {
      case LVN_KEYDOWN: {
        const WORD vk = reinterpret_cast<NMLVKEYDOWN*>(hdr)->wVKey;
        if (vk == VK_F2) RenameList();
        else if (vk == VK_DELETE) DeleteList();
        return 0;
      }
      case LVN_ITEMCHANGED: {
        const auto* nm = reinterpret_cast<NMLISTVIEW*>(hdr);
        // Moving from one list to another reports both the row that loses the selection and the
        // row that gains it. Only the change from unselected to selected loads items, so focus
        // changes and deselection cost nothing.
        if (s.reloading || !(nm->uNewState & LVIS_SELECTED) || (nm->uOldState & LVIS_SELECTED)) return 0;
        if (nm->iItem < 0 || static_cast<size_t>(nm->iItem) >= s.listNames.size()) return 0;
        s.current = s.listNames[static_cast<size_t>(nm->iItem)];
        LoadItems({});
        UpdateButtons();
        return 0;
      }
      case NM_DBLCLK:
        if (reinterpret_cast<NMITEMACTIVATE*>(hdr)->iItem >= 0) Play(0);
        return 0;
      default: return 0;
    }
  }
  if (hdr->hwndFrom == s.items) {
    switch (hdr->code) {
      case LVN_KEYDOWN: {
        const WORD vk = reinterpret_cast<NMLVKEYDOWN*>(hdr)->wVKey;
        if (vk == VK_DELETE) RemoveItems();
        else if (ctrl && vk == VK_UP) MoveItems(-1);
        else if (ctrl && vk == VK_DOWN) MoveItems(+1);
        else if (vk == VK_RETURN) {
          const int focused = FocusedItemRow();
          if (focused >= 0) Play(focused);
        }
        return 0;
      }
      case LVN_ITEMCHANGED:
        // A refill changes the selection row by row; the buttons are left alone meanwhile and
        // brought up to date once by the code that started the refill.
        if (!s.reloading) UpdateButtons();
        return 0;
      case NM_DBLCLK: {
        const int row = reinterpret_cast<NMITEMACTIVATE*>(hdr)->iItem;
        if (row >= 0) Play(row);
        return 0;
      }
      // The result must go back to the control, since it decides which further drawing stages the
      // list view reports.
      case NM_CUSTOMDRAW: return ItemCustomDraw(*reinterpret_cast<NMLVCUSTOMDRAW*>(hdr));
      default: return 0;
    }
  }
  return 0;
}

void Relocalize() {
  State& s = S();
  if (!s.window) return;
  SetWindowTextW(s.window, Lang("Playlist.Manager"));
  // Same order as the command ids, because index i also picks the button.
  static const char* const kKeys[kButtonCount] = {"Playlist.NewList",   "Playlist.Rename",     "Playlist.Delete",
                                                  "Playlist.Play",      "Playlist.AddFiles",   "Playlist.RemoveItem",
                                                  "Playlist.MoveUp",    "Playlist.MoveDown",   "Playlist.CleanBroken"};
  for (int i = 0; i < kButtonCount; ++i)
    if (s.buttons[i]) SetWindowTextW(s.buttons[i], Lang(kKeys[i]));
  const char* const columns[2] = {"Playlist.ColName", "Playlist.ColFolder"};
  for (int c = 0; c < 2; ++c) {
    std::wstring title = Lang(columns[c]);
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT;
    col.pszText = title.data();
    SendMessageW(s.items, LVM_SETCOLUMNW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&col));
  }
  SendMessageW(s.items, WM_SETREDRAW, FALSE, 0);
  // The names are rewritten in place instead of reloading, which keeps the selection, the scroll
  // position and the probe states. Only the missing mark depends on the language; the folder
  // column does not.
  for (size_t i = 0; i < s.entries.size(); ++i) SetListText(s.items, static_cast<int>(i), 0, ItemRowText(i));
  SendMessageW(s.items, WM_SETREDRAW, TRUE, 0);
  Layout();
  Repaint(s.window, true);
}

void OnDestroy() {
  State& s = S();
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  if (s.ctx && GetWindowPlacement(s.window, &placement)) {
    const POINT offset = PrimaryWorkAreaOffset();
    // The normal position is the restored rectangle, so closing a minimised or maximised window
    // still stores its ordinary size.
    const RECT& r = placement.rcNormalPosition;
    vrellcore::Settings& settings = output::host::SettingsOf(*s.ctx);
    settings.values.PlaylistMgrX = r.left - offset.x;
    settings.values.PlaylistMgrY = r.top - offset.y;
    settings.values.PlaylistMgrW = r.right - r.left;
    settings.values.PlaylistMgrH = r.bottom - r.top;
    settings.Save();
  }
  // Must come before the state is reset below, which drops this side's reference to the data
  // shared with the probe thread.
  StopProbe();
  if (s.font) DeleteObject(s.font);
  FreeIcons();
  // The window class outlives the window, so its flag is carried over the reset. All else returns
  // to the defaults; with s.window null, late messages fail the handle tests in WindowProc.
  const bool registered = s.classRegistered;
  s = State{};
  s.classRegistered = registered;
  perf::Log("playlist", "mgr closed");
}

LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  State& s = S();
  // The number is obtained at run time and cannot be a case label. The test against zero keeps
  // WM_NULL from being taken for a finished probe.
  if (msg == ProbeDoneMessage() && msg != 0) {
    OnProbeDone(static_cast<std::uint32_t>(wParam));
    return 0;
  }
  switch (msg) {
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_DESTROY:
      // Saving and cleanup run while the handle is still valid, which GetWindowPlacement needs. A
      // window whose creation failed was never stored in s.window and skips them.
      if (hwnd == s.window) OnDestroy();
      return 0;
    case WM_GETMINMAXINFO:
      if (hwnd == s.window) ApplyMinTrackSize(*reinterpret_cast<MINMAXINFO*>(lParam));
      return 0;
    case WM_DRAWITEM: {
      auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
      if (dis && dis->CtlType == ODT_BUTTON && DrawButton(*dis)) return TRUE;
      if (dis && dis->CtlType == ODT_STATIC && DrawStatus(*dis)) return TRUE;
      break;
    }
    case WM_NOTIFY: return OnNotify(reinterpret_cast<NMHDR*>(lParam));
    case WM_COMMAND:
      // A high word of zero is a button's click notification; other notification codes are
      // ignored.
      if (HIWORD(wParam) == 0) OnCommand(LOWORD(wParam));
      return 0;
    case WM_TIMER:
      if (wParam == kStatusTimer) HideStatus();
      return 0;
    case WM_DPICHANGED: {
      // Kept for the column width, which is scaled from the old DPI to the new: 300 at 96 becomes
      // 450 at 144. SetWindowPos may already run Layout through WM_SIZE, so Layout runs again at
      // the end, after the font and the column have changed.
      const UINT old = s.dpi ? s.dpi : 96;
      s.dpi = HIWORD(wParam);
      if (const auto* r = reinterpret_cast<const RECT*>(lParam))
        SetWindowPos(hwnd, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      UpdateFont();
      const int width = static_cast<int>(SendMessageW(s.items, LVM_GETCOLUMNWIDTH, 0, 0));
      SendMessageW(s.items, LVM_SETCOLUMNWIDTH, 0,
                   MulDiv(width, static_cast<int>(s.dpi), static_cast<int>(old)));
      Layout();
      return 0;
    }
    case WM_SIZE:
      if (hwnd == s.window) Layout();
      return 0;
    case WM_SETFOCUS:
      if (hwnd == s.window) ForwardFocus(reinterpret_cast<HWND>(wParam));
      return 0;
    case kMsgRelocalize: Relocalize(); return 0;
    default: break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace output::playlistmgr
