// The folder tree pane beside the tiles: its creation with the address bar and the worker,
// its fonts and image list for the window's DPI, its dark colours, showing and hiding it
// with the top tile row kept, the pane's width and splitter, and the layout of the frame's
// children.
#include <algorithm>
#include <string>

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/sys/metrics.h"
#include "platform/window/common_controls.h"
#include "platform/window/gdi.h"
#include "platform/window/image_list.h"
#include "platform/window/messages.h"
#include "platform/window/tree_view.h"
#include "platform/window/window.h"
#include "viewer/browser/browser_host.h"
#include "viewer/browser/browser_window.h"
#include "viewer/foundation/lang.h"

using app::AppContext;
using foundation::Lang;

namespace browser {

namespace {

// COLORREF values for the tree control's messages; ApplyTreeTheme sends them next to the dark
// theme, which doesn't set them by itself.
constexpr COLORREF kTreeBack = RGB(0x38, 0x38, 0x38);
constexpr COLORREF kTreeText = RGB(0xE8, 0xE8, 0xE8);
constexpr COLORREF kTreeLines = RGB(0x23, 0x23, 0x23);

// Scales a length at 96 DPI to the window's DPI, rounding halves up: 30 at 144 DPI gives 45, 6 at
// 120 DPI gives 7.5 and so 8. The callers add their own lower bound where a size of zero would not
// do.
int Px(const BrowserWindow& b, int dip) { return static_cast<int>(dip * b.dpi / 96.0 + 0.5); }
int BarHeight(const BrowserWindow& b) { return std::max(1, Px(b, 30)); }
int SplitterWidth(const BrowserWindow& b) { return std::max(1, Px(b, 6)); }

void SetFontOn(HWND hwnd, HFONT font) {
  if (hwnd) SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

// The message font for the window's DPI; null when no metrics can be read.
HFONT MessageFont(const BrowserWindow& b) {
  // The structure is cleared and its size set again before the fallback, as the failed call may
  // have written to it. The fallback's height is for the system DPI, so it is rescaled: -12 at a
  // system DPI of 96 becomes -18 for a window at 144. The caller owns the returned font and must
  // delete it.
  NONCLIENTMETRICSW m{};
  m.cbSize = sizeof m;
  if (!SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0, static_cast<UINT>(b.dpi))) {
    m = NONCLIENTMETRICSW{};
    m.cbSize = sizeof m;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0)) return nullptr;
    const int system = static_cast<int>(GetDpiForSystem());
    if (system > 0) m.lfMessageFont.lfHeight = MulDiv(m.lfMessageFont.lfHeight, b.dpi, system);
  }
  return CreateFontIndirectW(&m.lfMessageFont);
}

}  // namespace

// A node owns its item list. The "loading" placeholder has a null one, which ILFree accepts.
TreeNode::~TreeNode() { ILFree(pidl); }

// The node stored in an item's lParam, or null for no item, for TVI_ROOT (a marker, not a real
// item) and for a handle the tree rejects. The tree's item keeps the node: OnTreeNotify deletes it
// with the item, so the pointer must not be kept across a deletion.
TreeNode* TreeItemNode(HWND tree, HTREEITEM item) {
  if (!tree || !item || item == TVI_ROOT) return nullptr;
  TVITEMW it{};
  it.mask = TVIF_PARAM | TVIF_HANDLE;
  it.hItem = item;
  if (!SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it))) return nullptr;
  return reinterpret_cast<TreeNode*>(it.lParam);
}

// Does nothing without a frame or when the tree already exists. The worker starts before the root
// is requested from it, and the address bar is created before ApplyDpiMetrics, which gives its
// controls their font and measures its label. The controls get their places from the
// LayoutChildren call at the end.
void BrowserWindow::CreateTree(AppContext& ctx) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (!b.frameWnd || b.treeWnd) return;
  INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_TREEVIEW_CLASSES | ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&icc);
  b.treeWorker.Start(b.frameWnd, false);
  BrowserWindow::CreateAddressBar(ctx);
  DWORD style = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | TVS_TRACKSELECT | TVS_INFOTIP |
                WS_CHILD | WS_TABSTOP;
  if (b.treeVisible) style |= WS_VISIBLE;
  b.treeWnd = CreateWindowExW(0, L"SysTreeView32", L"", style, 0, 0, 0, 0, b.frameWnd, nullptr, nullptr, nullptr);
  // Without a tree the address bar still needs its font and the tiles their place, so both steps
  // run before leaving.
  if (!b.treeWnd) {
    perf::Log("browser", "tree create failed");
    BrowserWindow::ApplyDpiMetrics(ctx);
    BrowserWindow::LayoutChildren(ctx);
    return;
  }
  BrowserWindow::ApplyTreeTheme(ctx);
  SendMessageW(b.treeWnd, TVM_SETEXTENDEDSTYLE, TVS_EX_DOUBLEBUFFER | TVS_EX_FADEINOUTEXPANDOS,
               TVS_EX_DOUBLEBUFFER | TVS_EX_FADEINOUTEXPANDOS);
  // The key handler keeps this pointer as a window property, so the context must outlive the tree
  // window.
  InstallBrowserTreeKeys(b.treeWnd, &ctx);
  BrowserWindow::ApplyDpiMetrics(ctx);
  // A tree created hidden lists nothing yet; ToggleTree requests the root when it first shows a
  // tree with no items.
  if (b.treeVisible) BrowserWindow::RequestTreeRoot(ctx);
  BrowserWindow::RegisterShellChanges(ctx);
  BrowserWindow::LayoutChildren(ctx);
  perf::Log("browser", "tree create visible=%d dip=%d shcn=%lu", b.treeVisible ? 1 : 0, b.treeWidthDip,
            static_cast<unsigned long>(b.shellNotifyId));
}

void BrowserWindow::DestroyTree(AppContext& ctx) {
  BrowserWindow& b = browser::host::Browser(ctx);
  BrowserWindow::UnregisterShellChanges(ctx);
  // The lists in changedFolders are owned here, so they are freed before the container is emptied.
  for (PIDLIST_ABSOLUTE p : b.changedFolders) ILFree(p);
  b.changedFolders.clear();
  for (HWND* w : {&b.addressTooltip, &b.addressPath, &b.addressLabel, &b.backButton, &b.forwardButton, &b.upButton}) {
    if (*w) DestroyWindow(*w);
    *w = nullptr;
  }
  b.hoverButton = nullptr;
  if (b.stripBrush) DeleteObject(b.stripBrush);
  b.stripBrush = nullptr;
  b.addressText.clear();
  if (b.treeWnd) {
    // The items go while treeWnd is still set: OnTreeNotify ignores notices from any other window,
    // and its TVN_DELETEITEMW case is what frees the nodes.
    SendMessageW(b.treeWnd, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    // The image list is detached first because the control does not own it; it is destroyed below,
    // once the window is gone.
    SendMessageW(b.treeWnd, TVM_SETIMAGELIST, 0, 0);
    DestroyWindow(b.treeWnd);
    b.treeWnd = nullptr;
  }
  if (b.treeImageList) ImageList_Destroy(b.treeImageList);
  b.treeImageList = nullptr;
  b.treeIconMap.clear();
  // Deleted items have already taken their own entries out, but a root request is filed under
  // TVI_ROOT, which matches no deleted item.
  b.pendingChildren.clear();
  b.pendingPlaceholders.clear();
  b.readyTreeResults.clear();
  BrowserWindow::ClearTreeSync(ctx);
  b.syncToken = 0;
  b.treeSelectedPath.clear();
  b.treeNavThrottle = false;
  b.deferredTreePath.clear();
  b.lastTreeNavPath.clear();
  // Deleted last, after the controls that were drawing with it.
  if (b.uiFont) DeleteObject(b.uiFont);
  b.uiFont = nullptr;
}

// Rebuilds what depends on the DPI: the font, the label's width, and the tree's image list and row
// height. It moves no window, so LayoutChildren has to follow for the new label width to take
// effect.
void BrowserWindow::ApplyDpiMetrics(AppContext& ctx) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (HFONT font = MessageFont(b)) {
    // Controls use a font without owning it, so all of them get the new one before the old is
    // deleted. When no font can be made, the old one stays.
    for (HWND w :
         {b.treeWnd, b.addressPath, b.addressLabel, b.backButton, b.forwardButton, b.upButton, b.addressTooltip})
      SetFontOn(w, font);
    if (b.uiFont) DeleteObject(b.uiFont);
    b.uiFont = font;
  }
  b.addressLabelWidth = 0;
  if (b.addressLabel && b.uiFont) {
    if (HDC dc = GetDC(b.addressLabel)) {
      HGDIOBJ old = SelectObject(dc, b.uiFont);
      const std::wstring text = Lang("Browser.AddressLabel");
      SIZE size{};
      if (GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size))
        b.addressLabelWidth = size.cx + Px(b, 2);
      // The earlier font goes back into the device context before its release, so uiFont is not
      // left selected when it is later deleted.
      SelectObject(dc, old);
      ReleaseDC(b.addressLabel, dc);
    }
  }
  if (!b.treeWnd) return;
  const int icon = std::max(8, Px(b, 16));
  HIMAGELIST list = ImageList_Create(icon, icon, ILC_COLOR32 | ILC_MASK, 16, 32);
  SendMessageW(b.treeWnd, TVM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(list));
  if (b.treeImageList) ImageList_Destroy(b.treeImageList);
  b.treeImageList = list;
  // The cached indexes point into the destroyed list. Tree items ask for their icons by callback,
  // so TreeIconIndex fills the new list again as rows are drawn.
  b.treeIconMap.clear();
  SendMessageW(b.treeWnd, TVM_SETITEMHEIGHT, static_cast<WPARAM>(icon + Px(b, 8)), 0);
  InvalidateRect(b.treeWnd, nullptr, TRUE);
}

void BrowserWindow::ApplyTreeTheme(AppContext& ctx) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (b.treeWnd) {
    SetWindowTheme(b.treeWnd, L"DarkMode_Explorer", nullptr);
    SendMessageW(b.treeWnd, TVM_SETBKCOLOR, 0, static_cast<LPARAM>(kTreeBack));
    SendMessageW(b.treeWnd, TVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(kTreeText));
    SendMessageW(b.treeWnd, TVM_SETLINECOLOR, 0, static_cast<LPARAM>(kTreeLines));
    InvalidateRect(b.treeWnd, nullptr, TRUE);
  }
  for (HWND w : {b.addressPath, b.addressLabel, b.backButton, b.forwardButton, b.upButton})
    if (w) InvalidateRect(w, nullptr, TRUE);
}

// The pane's width in pixels, zero when it is hidden. At 96 DPI with 250 wanted, a client 1000
// wide gives 250; one 300 wide gives 120, since the maximum is never below the minimum, as
// std::clamp requires; one 100 wide gives 94, leaving room for the splitter. treeWidthDip is not
// changed, so the pane grows back with the window.
int BrowserWindow::TreePaneWidth() const {
  if (!treeVisible || !frameWnd) return 0;
  RECT client{};
  GetClientRect(frameWnd, &client);
  const int width = client.right - client.left;
  const int minimum = Px(*this, 120);
  const int splitter = SplitterWidth(*this);
  const int maximum = std::max(minimum, width - Px(*this, 200) - splitter);
  const int wanted = Px(*this, treeWidthDip);
  return std::max(0, std::min(std::clamp(wanted, minimum, maximum), width - splitter));
}

void BrowserWindow::LayoutChildren(AppContext& ctx) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (!b.frameWnd) return;
  RECT client{};
  GetClientRect(b.frameWnd, &client);
  const int width = client.right, height = client.bottom;
  const int bar = BarHeight(b);
  const int inset = std::max(2, Px(b, 6)), gap = std::max(1, Px(b, 2)), button = std::max(8, Px(b, 24));
  // At 96 DPI the buttons stand at 6, 32 and 58 and x ends at 84. A label 50 wide then starts at
  // 88 and the path at 144. A missing button still takes up its place.
  int x = inset;
  for (HWND w : {b.backButton, b.forwardButton, b.upButton}) {
    if (w) MoveWindow(w, x, std::max(0, (bar - button) / 2), button, button, TRUE);
    x += button + gap;
  }
  if (b.addressLabel) {
    MoveWindow(b.addressLabel, x + inset - gap, 0, b.addressLabelWidth, bar, TRUE);
    x += inset + b.addressLabelWidth + inset - gap;
  } else {
    x += inset - gap;
  }
  if (b.addressPath) MoveWindow(b.addressPath, x, 0, std::max(0, width - x - inset), bar, TRUE);
  const int pane = b.TreePaneWidth();
  if (b.treeWnd) MoveWindow(b.treeWnd, 0, bar, pane, std::max(0, height - bar), TRUE);
  if (b.viewWnd) {
    const int left = b.ViewLeft();
    MoveWindow(b.viewWnd, left, bar, std::max(0, width - left), std::max(0, height - bar), TRUE);
  }
  // The splitter strip between the tree and the tiles is the frame's own area, so the frame is
  // repainted too.
  InvalidateRect(b.frameWnd, nullptr, TRUE);
}

void BrowserWindow::ToggleTree(AppContext& ctx) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (!b.frameWnd) return;
  TileLayout before;
  BrowserWindow::ComputeTileLayout(before, ctx);
  // The anchor is the first tile of the top row, taken before the width changes. With a pitch of
  // 200, scrollY 650 and 5 columns it is tile 15; with 7 columns afterwards that tile is in row 2,
  // so scrollY becomes 400.
  int anchor = 0;
  if (before.tileCount > 0 && before.rowPitch > 0) {
    const int row = std::clamp(static_cast<int>(b.scrollY / before.rowPitch), 0, std::max(0, before.rows - 1));
    anchor = std::min(before.tileCount - 1, before.columns * row);
  }
  b.treeVisible = !b.treeVisible;
  // Hiding the pane in mid-drag ends the drag, or the frame would keep the mouse captured for a
  // splitter no longer shown.
  if (b.splitterDragging) {
    b.splitterDragging = false;
    ReleaseCapture();
  }
  if (b.treeWnd) ShowWindow(b.treeWnd, b.treeVisible ? SW_SHOW : SW_HIDE);
  BrowserWindow::LayoutChildren(ctx);
  browser::host::SettingsOf(ctx).values.BrowserTreeVisible = b.treeVisible;
  // The width is saved as well, because a drag ended above never reaches the button release that
  // would save it.
  browser::host::SettingsOf(ctx).values.BrowserTreeWidth = b.treeWidthDip;
  browser::host::SettingsOf(ctx).Save();
  TileLayout after;
  BrowserWindow::ComputeTileLayout(after, ctx);
  if (after.columns > 0) {
    const float top = static_cast<float>(anchor / after.columns) * after.rowPitch;
    b.scrollY = std::clamp(top, 0.0f, std::max(0.0f, after.contentHeight - after.viewHeight));
  }
  BrowserWindow::RequestVisibleProbes(ctx, after);
  if (b.viewWnd) InvalidateRect(b.viewWnd, nullptr, FALSE);
  if (b.treeVisible && b.treeWnd) {
    SetFocus(b.treeWnd);
    if (!SendMessageW(b.treeWnd, TVM_GETNEXTITEM, TVGN_ROOT, 0)) BrowserWindow::RequestTreeRoot(ctx);
  } else if (b.viewWnd) {
    SetFocus(b.viewWnd);
  }
  perf::Log("browser", "tree toggle visible=%d dip=%d cols=%d anchor=%d", b.treeVisible ? 1 : 0, b.treeWidthDip,
            before.columns, anchor);
}

namespace {

RECT SplitterRectOf(const BrowserWindow& b) {
  if (!b.treeVisible || !b.frameWnd) return RECT{0, 0, 0, 0};
  RECT client{};
  GetClientRect(b.frameWnd, &client);
  const int pane = b.TreePaneWidth();
  return RECT{pane, BarHeight(b), pane + SplitterWidth(b), client.bottom};
}

// The right and bottom edges are outside, so the empty rectangle of a hidden splitter contains no
// point.
bool Inside(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

}  // namespace

bool BrowserWindow::SplitterSetCursor(AppContext& ctx) {
  BrowserWindow& b = browser::host::Browser(ctx);
  POINT p{};
  if (!b.frameWnd || !GetCursorPos(&p) || !ScreenToClient(b.frameWnd, &p)) return false;
  // During a drag the resize cursor stays even when the pointer has left the strip.
  if (!b.splitterDragging && !Inside(SplitterRectOf(b), p.x, p.y)) return false;
  SetCursor(LoadCursorW(nullptr, IDC_SIZEWE));
  return true;
}

// Returns true when the splitter used the message. Positions are in the frame's client
// coordinates, and with the mouse captured they may lie outside it.
bool BrowserWindow::OnSplitterMouse(AppContext& ctx, UINT msg, int x, int y) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (!b.frameWnd) return false;
  const bool over = Inside(SplitterRectOf(b), x, y);
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (!over || !b.treeVisible) return false;
      b.splitterDragging = true;
      b.splitterStartX = x;
      // The drag starts from the width on screen, not from treeWidthDip, which a narrow window may
      // have cut down; otherwise the edge would not follow the pointer.
      b.splitterStartWidthPx = b.TreePaneWidth();
      SetCapture(b.frameWnd);
      return true;
    case WM_MOUSEMOVE: {
      if (!b.splitterDragging) {
        if (over) SetCursor(LoadCursorW(nullptr, IDC_SIZEWE));
        return over;
      }
      const double scale = b.dpi / 96.0;
      // At 144 DPI, a pane of 375 pixels grabbed at x 378 and dragged to 408 becomes 405 pixels,
      // stored as 270. The result is held to 120 to 800 here, and TreePaneWidth limits it further
      // to what the window can hold.
      const int px = b.splitterStartWidthPx + x - b.splitterStartX;
      int dip = scale <= 0.01 ? px : static_cast<int>(px / scale + 0.5);
      dip = std::clamp(dip, 120, 800);
      if (dip != b.treeWidthDip) {
        b.treeWidthDip = dip;
        BrowserWindow::LayoutChildren(ctx);
      }
      return true;
    }
    case WM_LBUTTONUP:
      // A release that ends no splitter drag is left to the caller. The settings are written here,
      // once per drag, rather than on each move.
      if (!b.splitterDragging) return false;
      b.splitterDragging = false;
      ReleaseCapture();
      browser::host::SettingsOf(ctx).values.BrowserTreeWidth = b.treeWidthDip;
      browser::host::SettingsOf(ctx).Save();
      perf::Log("browser", "tree split dip=%d px=%d", b.treeWidthDip, b.TreePaneWidth());
      return true;
  }
  return false;
}

}  // namespace browser
