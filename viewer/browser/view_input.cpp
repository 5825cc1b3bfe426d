// Keys, characters and presses of the tile view: moving the selection (each move asks the
// viewer to show the file), entering folders, the filter box's typing, the multi-selection,
// the scroll bar, and the viewer's own commands whose keys work in the browser too.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/base/perf_log.h"
#include "platform/window/messages.h"
#include "platform/window/vkeys.h"
#include "platform/window/window.h"
#include "viewer/browser/browser_host.h"
#include "viewer/browser/browser_window.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/keybind.h"
#include "viewer/foundation/lang.h"
#include "viewer/output/print_multi.h"

using app::AppContext;
using foundation::Lang;

namespace browser {

using views::Notification;

namespace {

constexpr std::size_t kFilterLimit = 64;

// GetKeyState reports keys as of the message being handled, not as they are at this moment, so the
// modifiers match the key press even if Ctrl is let go before it is processed. The 0x8000 bit
// means held down; the low bit is only the toggle state.
int KeyboardModifiers() {
  int m = 0;
  if (GetKeyState(VK_CONTROL) & 0x8000) m |= foundation::kModCtrl;
  if (GetKeyState(VK_SHIFT) & 0x8000) m |= foundation::kModShift;
  if (GetKeyState(VK_MENU) & 0x8000) m |= foundation::kModAlt;
  return m;
}

// The tile that key moves start from. A focused folder tile wins over the selected file, and both
// are translated from their own numbering into tile positions, since folder tiles and files are
// numbered apart.
int FocusedPosition(AppContext& ctx) {
  const BrowserWindow& b = browser::host::Browser(ctx);
  return b.focusedFolderTile >= 0 ? BrowserWindow::TileOfFolderTile(ctx, b.focusedFolderTile)
                                  : BrowserWindow::TileOfFileIndex(ctx, b.selectedIndex);
}

void Repaint(const BrowserWindow& b) {
  if (b.viewWnd) InvalidateRect(b.viewWnd, nullptr, FALSE);
}

// Ends a multi-selection; true when there was one.
bool ClearMultiSelection(AppContext& ctx) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (b.multiSelection.empty()) return false;
  b.multiSelection.clear();
  BrowserWindow::UpdateTitle(ctx);
  Repaint(b);
  return true;
}

// The print key is refused while the viewer is about to show another file than the one
// selected, or has nothing to print; the refusal says why in a toast.
bool PrintRefused(AppContext& ctx) {
  BrowserWindow& b = browser::host::Browser(ctx);
  const int count = static_cast<int>(browser::host::Files(ctx).Count());
  const char* reason = nullptr;
  // The viewer prints the file it shows, so while the last requested index differs from the
  // selected one, the print would be of the wrong file. A focused folder tile or the playlist view
  // skips this test and falls through to the checks on the list itself.
  if (!b.playlistView && b.showPending && b.focusedFolderTile < 0 && b.selectedIndex >= 0 &&
      b.selectedIndex < count && b.selectedIndex != b.lastShowIndex)
    reason = "show pending";
  else if (browser::host::CurrentIndex(ctx) < 0 && !browser::host::OpenInFlight(ctx) && count == 0)
    reason = "list empty";
  else if (browser::host::CurrentIndex(ctx) < 0 && browser::host::OpeningOtherThanShown(ctx))
    reason = "list opening";
  if (!reason) return false;
  const bool empty = std::string(reason) == "list empty";
  Notification::Show(b.viewWnd, Lang(empty ? L"Browser.Empty" : L"Common.Loading"), empty ? 1800 : 1000,
                     Notification::Ordinary);
  perf::Log("browser", "print refused (%s) sel=%d posted=%d nav=%d", reason, b.selectedIndex, b.lastShowIndex,
            browser::host::CurrentIndex(ctx));
  return true;
}

}  // namespace

// Prints the selected files as one job, from their paths and not from what the viewer shows. It
// does nothing while a multi-file print runs, in the playlist view, with nothing selected, or
// while the main window is disabled by a modal dialog.
void BrowserWindow::PrintSelection(AppContext& ctx) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (output::printmgr::Multi().running) {
    perf::Log("browser", "file-op %u ignored (print job running)", 17u);
    return;
  }
  if (b.playlistView) {
    perf::Log("browser", "print-seed ignored (playlist view)");
    return;
  }
  if (BrowserWindow::SelectedIndices(ctx).empty()) return;
  if (browser::host::MainWindow(ctx) && !IsWindowEnabled(browser::host::MainWindow(ctx))) {
    perf::Log("browser", "print-seed ignored (main is modal)");
    return;
  }
  std::vector<std::wstring> paths = BrowserWindow::SelectedPaths(ctx);
  perf::Log("browser", "print-seed n=%d", static_cast<int>(paths.size()));
  output::printmgr::PrintFiles(ctx, std::move(paths), "browser");
  HWND frame = b.frameWnd;
  bool active = false;
  // Printing can move the focus, so the browser's frame is brought to the front again afterwards.
  // IsWindow is asked first because a stored handle may outlive its window. The result only goes
  // to the log.
  if (frame && IsWindow(frame)) {
    SetForegroundWindow(frame);
    active = GetActiveWindow() == frame || GetForegroundWindow() == frame;
  }
  perf::Log("browser", "print-seed done active=%d", active ? 1 : 0);
}

namespace {

// Runs one of the viewer's commands when its key is pressed in the browser. True means the key was
// used up, even if the command was refused or was a repeat; false means that none of the listed
// commands is bound to it.
bool ForwardedCommand(AppContext& ctx, unsigned vk, int mods) {
  BrowserWindow& b = browser::host::Browser(ctx);
  struct Forwarded {
    unsigned id;
    bool needsModifier;
  };
  // The two jumps work with whatever key they are bound to. The other three are taken only with
  // Ctrl, Shift or Alt held, so a plain key bound to print, for instance, does nothing here.
  static constexpr Forwarded kForwarded[] = {{cmdid::kNavPrevPath, false}, {cmdid::kNavNextPath, false},
                                             {cmdid::kPrint, true}, {cmdid::kEditImage, true},
                                             {cmdid::kOpenExternal, true}};
  for (const Forwarded& f : kForwarded) {
    if (f.needsModifier && mods == 0) continue;
    if (!foundation::IsKeyBoundToCommand(static_cast<int>(f.id), vk, mods)) continue;
    const bool jump = f.id == cmdid::kNavPrevPath || f.id == cmdid::kNavNextPath;
    // A held key sends repeats; they are swallowed, so one long press runs the command once.
    if (b.keyIsRepeat) {
      perf::Log("nav", "%s repeat ignored id=%d (browser)", jump ? "archive-jump" : "forward", static_cast<int>(f.id));
      return true;
    }
    if (f.id == cmdid::kPrint) {
      // A multi-selection prints its own files, so it goes ahead of PrintRefused, whose checks are
      // about the viewer's current file.
      if (!b.playlistView && !b.multiSelection.empty()) {
        perf::Log("browser", "print key multisel=%d", static_cast<int>(b.multiSelection.size()));
        BrowserWindow::PrintSelection(ctx);
        return true;
      }
      if (PrintRefused(ctx)) return true;
    }
    browser::host::ExecuteCommand(ctx, f.id);
    return true;
  }
  return false;
}

}  // namespace

// Keys with a fixed meaning return from the switch, while the moving keys only set a target tile
// that is applied once below it. Shortcuts and the viewer's commands come last. The moving keys do
// not look at filterFocused, so the tiles can be walked while the filter box is being typed in.
bool BrowserWindow::OnKeyDown(AppContext& ctx, int vkIn) {
  BrowserWindow& b = browser::host::Browser(ctx);
  const unsigned vk = static_cast<unsigned>(vkIn);
  // Injected modifiers replace the keyboard's for a single key; -1 means none are set, and
  // resetting it here makes the next key read the keyboard again.
  const int mods = b.injectedModifiers >= 0 ? b.injectedModifiers : KeyboardModifiers();
  b.injectedModifiers = -1;
  TileLayout l;
  BrowserWindow::ComputeTileLayout(l, ctx);
  // With nothing focused e is negative and moves are reckoned from tile 0 through h, while e
  // itself is kept to tell whether the target is a real change.
  const int e = FocusedPosition(ctx), h = std::max(e, 0), last = l.tileCount - 1;
  // -2 stands for no move. -1 would not do, because End in an empty view gives last = -1.
  int target = -2;
  switch (vk) {
    case VK_BACK:
      // While the filter box has the focus, Backspace is left to OnChar, which shortens the text.
      if (!b.filterFocused) BrowserWindow::GoUp(ctx);
      return true;
    case VK_RETURN:
      ClearMultiSelection(ctx);
      if (b.focusedFolderTile >= 0) BrowserWindow::EnterFolderTile(ctx, b.focusedFolderTile);
      else BrowserWindow::ShowAndClose(ctx);
      return true;
    case VK_ESCAPE:
      // One press does one step: a filter text is cleared and the box left, else an empty box is
      // left, else the window closes. With a filter set it therefore takes two presses to close
      // the browser.
      if (!b.filterText.empty()) {
        BrowserWindow::SetFilter(ctx, L"");
        BrowserWindow::LeaveFilter(ctx);
      } else if (b.filterFocused) {
        BrowserWindow::LeaveFilter(ctx);
      } else if (b.frameWnd) {
        DestroyWindow(b.frameWnd);
      }
      return true;
    case VK_PRIOR:
    case VK_NEXT: {
      // Only whole rows count, and at least one: a view 700 high with a row pitch of 200 gives 3
      // rows, so 5 columns move 15 tiles. From tile 4, Page Up reaches -11 and is clamped to 0.
      // The inner max keeps the clamp's bounds in order when there are no tiles.
      const int rows = std::max(1, static_cast<int>(l.viewHeight / std::max(l.rowPitch, 1.0f)));
      target = std::clamp(h + (vk == VK_PRIOR ? -1 : 1) * rows * l.columns, 0, std::max(last, 0));
      break;
    }
    case VK_HOME: target = 0; break;
    case VK_END: target = last; break;
    case VK_LEFT: target = e < 2 ? 0 : h - 1; break;
    case VK_RIGHT: target = std::min(h + 1, last); break;
    // Up and Down stay put instead of going to the nearest tile. With 12 tiles in 5 columns, Down
    // from 6 goes to 11, but from 8 it would be 13, so the focus stays on 8.
    case VK_UP: target = h - l.columns < 0 ? h : h - l.columns; break;
    case VK_DOWN: target = h + l.columns >= l.tileCount ? h : h + l.columns; break;
    case VK_INSERT:
      if (!b.filterFocused) BrowserWindow::OnCommand(ctx, (mods & foundation::kModShift) ? 4 : 3);
      return true;
    case VK_DELETE:
      if (!b.filterFocused) BrowserWindow::OnCommand(ctx, 1);
      return true;
    case VK_F5: BrowserWindow::RefreshAll(ctx); return true;
  }
  if (target != -2) {
    // A move that leads nowhere still uses up the key, but keeps the multi-selection and asks for
    // no new show.
    if (l.tileCount <= 0 || target == e) return true;
    ClearMultiSelection(ctx);
    BrowserWindow::FocusTile(ctx, target);
    // FocusTile may have landed on a folder tile, which has no file to show.
    if (b.focusedFolderTile < 0) BrowserWindow::RequestShow(ctx);
    return true;
  }
  // The modifiers are compared exactly, so Ctrl+Shift+F does not count as Ctrl+F and can still
  // match a command below.
  if (mods == foundation::kModCtrl && vk == 'F') {
    BrowserWindow::FocusFilter(ctx);
    return true;
  }
  if (mods == foundation::kModCtrl && vk == 'B') {
    BrowserWindow::ToggleTree(ctx);
    return true;
  }
  if (mods != 0 && foundation::IsKeyBoundToCommand(static_cast<int>(cmdid::kListView), vk, mods)) {
    if (b.frameWnd) DestroyWindow(b.frameWnd);
    return true;
  }
  // Plain typing must not set off viewer commands, and a disabled main window means that a modal
  // dialog is open on it.
  if (b.filterFocused || !IsWindowEnabled(browser::host::MainWindow(ctx))) return false;
  return ForwardedCommand(ctx, vk, mods);
}

void BrowserWindow::OnChar(AppContext& ctx, unsigned ch) {
  BrowserWindow& b = browser::host::Browser(ctx);
  // Character 1 is what Ctrl+A sends. It is handled before the filter test, so it selects all
  // files even while the filter box has the focus. Folder tiles give a negative file index and are
  // left out.
  if (ch == 1) {
    const int count = BrowserWindow::TileCount(ctx);
    if (count <= 0) return;
    b.multiSelection.clear();
    for (int t = 0; t < count; ++t) {
      const int f = BrowserWindow::FileIndexOfTile(ctx, t);
      if (f >= 0) b.multiSelection.insert(f);
    }
    BrowserWindow::UpdateTitle(ctx);
    Repaint(b);
    perf::Log("browser", "multisel select-all n=%d", static_cast<int>(b.multiSelection.size()));
    return;
  }
  if (!b.filterFocused) return;
  std::wstring text = b.filterText;
  if (ch == 8) {
    if (text.empty()) return;
    const wchar_t lastUnit = text.back();
    text.pop_back();
    // A character above U+FFFF is held as two surrogates, so both go at once; removing just one
    // would leave half a character in the filter.
    if (lastUnit >= 0xDC00 && lastUnit <= 0xDFFF && !text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF)
      text.pop_back();
    BrowserWindow::SetFilter(ctx, text);
    return;
  }
  // Control characters, DEL, values beyond Unicode and lone surrogates never enter the filter.
  if (ch < 32 || ch == 127 || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return;
  const std::size_t units = ch >= 0x10000 ? 2 : 1;
  // The limit counts stored units: at 63, an ordinary character still fits, but one that needs a
  // surrogate pair is dropped whole.
  if (text.size() + units > kFilterLimit) return;
  if (units == 2) {
    // For U+1F600 the rest after 0x10000 is 0xF600: its upper bits, 0x3D, give 0xD83D and its
    // lower ten, 0x200, give 0xDE00.
    text.push_back(static_cast<wchar_t>(0xD800 + ((ch - 0x10000) >> 10)));
    text.push_back(static_cast<wchar_t>(0xDC00 + ((ch - 0x10000) & 0x3FF)));
  } else {
    text.push_back(static_cast<wchar_t>(ch));
  }
  BrowserWindow::SetFilter(ctx, text);
}

// Tests the press against the header, then the scroll bar, then the tiles, and the first that
// takes it ends the search. False means it hit no tile that can be used.
bool BrowserWindow::OnViewButtonDown(AppContext& ctx, unsigned keys, int x, int y) {
  BrowserWindow& b = browser::host::Browser(ctx);
  TileLayout l;
  BrowserWindow::ComputeTileLayout(l, ctx);
  // The sizes here are in units of 1/96 inch, scaled by d: the 40 unit header is 60 pixels high at
  // 144 dpi.
  const float d = static_cast<float>(b.dpi) / 96.0f;
  if (y >= 0 && static_cast<float>(y) < 40 * d) {
    switch (BrowserWindow::HeaderHitTest(ctx, l, x, y)) {
      case 4:
        BrowserWindow::LeaveFilter(ctx);
        BrowserWindow::ToggleTree(ctx);
        break;
      case 1:
        BrowserWindow::LeaveFilter(ctx);
        BrowserWindow::ShowSortMenu(ctx);
        break;
      case 2:
        BrowserWindow::FocusFilter(ctx);
        BrowserWindow::SetFilter(ctx, L"");
        break;
      case 3: BrowserWindow::FocusFilter(ctx); break;
      default: BrowserWindow::LeaveFilter(ctx); break;
    }
    return true;
  }
  BrowserWindow::LeaveFilter(ctx);
  // The half pixel keeps rounding from producing a scroll bar and also guarantees that the divisor
  // for p below is above zero.
  if (l.contentHeight > l.viewHeight + 0.5f) {
    const float right = l.clientWidth - 8 * d, left = l.clientWidth - 20 * d;
    const float top = 48 * d + 8 * d, bottom = 48 * d + l.viewHeight - 8 * d;
    if (x >= left && x <= right && y >= top && y <= bottom) {
      const float length = bottom - top;
      // The thumb is to the track as the view is to the content, at least 24 units long and never
      // longer than the track. At 96 dpi, with a view of 600 and content of 2400, the track runs
      // from 56 to 640 and the thumb is 146 long; scrolled to 900 of 1800 it starts at 275.
      const float thumb = std::min(length, std::max(24 * d, length * l.viewHeight / l.contentHeight));
      const float p = std::clamp(b.scrollY / (l.contentHeight - l.viewHeight), 0.0f, 1.0f);
      const float thumbTop = top + (length - thumb) * p;
      if (y >= thumbTop && y <= thumbTop + thumb) {
        b.thumbDragging = true;
        b.thumbDragStartY = y;
        b.thumbDragStartScroll = b.scrollY;
        // The capture keeps the mouse messages coming when the pointer leaves the view during the
        // drag.
        SetCapture(b.viewWnd);
      } else {
        // A press beside the thumb scrolls by nine tenths of the view, so a strip of the old
        // content stays visible. Other tiles may come into view, hence the request for probes.
        b.scrollY += (y < thumbTop ? -0.9f : 0.9f) * l.viewHeight;
        b.scrollY = std::clamp(b.scrollY, 0.0f, std::max(0.0f, l.contentHeight - l.viewHeight));
        BrowserWindow::RequestVisibleProbes(ctx, l);
      }
      Repaint(b);
      return true;
    }
  }
  const int t = BrowserWindow::TileAtPoint(ctx, l, x, y);
  if (t < 0) return false;
  // A single press on a folder tile only focuses it; it neither enters the folder nor asks the
  // viewer for a file.
  if (!b.playlistView && BrowserWindow::FolderTileAt(ctx, t)) {
    ClearMultiSelection(ctx);
    BrowserWindow::FocusTile(ctx, t);
    return true;
  }
  const int f = BrowserWindow::FileIndexOfTile(ctx, t);
  if (f < 0) return false;
  if (keys & MK_CONTROL) {
    // erase returns 0 when the file was not in the set, which makes this a toggle. The file also
    // becomes the selected one, and so the anchor of a later Shift press.
    if (!b.multiSelection.erase(f)) b.multiSelection.insert(f);
    b.selectedIndex = f;
    BrowserWindow::UpdateTitle(ctx);
    Repaint(b);
    perf::Log("browser", "multisel toggle idx=%d n=%d", f, static_cast<int>(b.multiSelection.size()));
    return true;
  }
  if (keys & MK_SHIFT) {
    // The range runs in tile order between the selected file and the pressed tile: anchor 7 and
    // press 3 give 3 to 7. An anchor without a tile leaves just the pressed one. selectedIndex is
    // not changed, so another Shift press starts from the same anchor.
    const int a = BrowserWindow::TileOfFileIndex(ctx, b.selectedIndex);
    b.multiSelection.clear();
    const int from = a < 0 ? t : std::min(a, t), to = a < 0 ? t : std::max(a, t);
    for (int p = from; p <= to; ++p) {
      const int g = BrowserWindow::FileIndexOfTile(ctx, p);
      if (g >= 0) b.multiSelection.insert(g);
    }
    BrowserWindow::UpdateTitle(ctx);
    Repaint(b);
    perf::Log("browser", "multisel range %d..%d n=%d", from, to, static_cast<int>(b.multiSelection.size()));
    return true;
  }
  ClearMultiSelection(ctx);
  BrowserWindow::FocusTile(ctx, t);
  // In the playlist a press may be the start of a drag, so it records the item and the point and
  // takes the capture instead of asking for a show at once.
  if (b.playlistView) {
    b.playlistPressed = true;
    b.playlistDragging = false;
    b.dragItem = f;
    b.dropSlot = -1;
    b.pressX = x;
    b.pressY = y;
    SetCapture(b.viewWnd);
  } else {
    BrowserWindow::RequestShow(ctx);
  }
  return true;
}

}  // namespace browser
