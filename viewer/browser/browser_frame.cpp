// Opening and closing the browser window: its two window classes, the frame's rectangle from
// the work area or the stored placement, the tile view with its device, and the state reset.
#include <algorithm>
#include <string>

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/ipc/copydata.h"
#include "platform/sys/metrics.h"
#include "platform/sys/monitors.h"
#include "platform/window/gdi.h"
#include "platform/window/window.h"
#include "viewer/browser/browser_host.h"
#include "viewer/browser/browser_window.h"
#include "viewer/browser/navigation.h"
#include "viewer/engine/engine.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/window_rules.h"
#include "viewer/shellitems/shell_paths.h"

using app::AppContext;
using foundation::ApplyDarkWindowFrame;
using foundation::DpiForMonitor;
using foundation::DpiForSystem;
using foundation::DpiForWindow;
using foundation::Lang;
using foundation::PrimaryWorkAreaOffset;
using foundation::PullRectIntoWorkArea;
using foundation::ResizeFrameMargins;

namespace browser {

using views::Notification;

namespace {

constexpr wchar_t kFrameClass[] = L"PellavoBrowser";
constexpr wchar_t kViewClass[] = L"PellavoBrowserView";

// Each class is remembered on its own: a retry after a failure registers only what is
// missing, never again the one that exists. Process-wide, as the class table they follow is.
bool frameClassRegistered = false;
bool viewClassRegistered = false;

bool RegisterClasses() {
  if (!frameClassRegistered) {
    // Its frames listen on the hand-over socket, for the test driver's records.
    plat::ipc::PublishWindowClass(kFrameClass);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = BrowserFrameProc;
    wc.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(101));
    wc.hIconSm = LoadIconW(nullptr, MAKEINTRESOURCEW(102));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = CreateSolidBrush(RGB(0x23, 0x23, 0x23));
    wc.lpszClassName = kFrameClass;
    frameClassRegistered = RegisterClassExW(&wc) != 0;
    if (!frameClassRegistered && wc.hbrBackground) DeleteObject(wc.hbrBackground);
  }
  if (!viewClassRegistered) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = BrowserViewProc;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kViewClass;
    viewClassRegistered = RegisterClassExW(&wc) != 0;
  }
  return frameClassRegistered && viewClassRegistered;
}

RECT WorkAreaOf(HMONITOR monitor) {
  RECT work{};
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (monitor && GetMonitorInfoW(monitor, &info)) work = info.rcWork;
  if (work.right <= work.left || work.bottom <= work.top) SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  return work;
}

// min(980 DIP, work width) but at least 320 DIP by min(720 DIP, work height) but at least
// 240 DIP, centred on `centre`.
RECT DefaultRect(const RECT& work, int dpi, POINT centre) {
  const int w = std::max(MulDiv(320, dpi, 96), std::min<int>(MulDiv(980, dpi, 96), work.right - work.left));
  const int h = std::max(MulDiv(240, dpi, 96), std::min<int>(MulDiv(720, dpi, 96), work.bottom - work.top));
  RECT r{centre.x - w / 2, centre.y - h / 2, 0, 0};
  r.right = r.left + w;
  r.bottom = r.top + h;
  return r;
}

POINT CentreOf(const RECT& r) { return POINT{r.left + (r.right - r.left) / 2, r.top + (r.bottom - r.top) / 2}; }

void LogPulled(const RECT& a, const RECT& b) {
  perf::Log("browser", "open restore pulled (%ld,%ld %ldx%ld)->(%ld,%ld %ldx%ld)", static_cast<long>(a.left),
            static_cast<long>(a.top), static_cast<long>(a.right - a.left), static_cast<long>(a.bottom - a.top),
            static_cast<long>(b.left), static_cast<long>(b.top), static_cast<long>(b.right - b.left),
            static_cast<long>(b.bottom - b.top));
}

int NearestThumbStep(int dip) {
  static constexpr int kSteps[] = {96, 128, 160, 192, 224, 256};
  int best = kSteps[0];
  for (int s : kSteps)
    if (std::abs(s - dip) < std::abs(best - dip)) best = s;
  return best;
}

void ResetState(AppContext& ctx) {
  BrowserWindow& b = browser::host::Browser(ctx);
  const int count = static_cast<int>(browser::host::Files(ctx).Count());
  const int current = browser::host::CurrentOrAnchorIndex(ctx);
  b.selectedIndex = count > 0 ? std::clamp(current, 0, count - 1) : -1;
  b.scrollY = 0;
  b.hoverTile = -1;
  b.filterText.clear();
  b.visibleFiles.clear();
  b.fileFilterActive = false;
  b.multiSelection.clear();
  b.hoverHeader = 0;
  b.folderTiles.clear();
  b.visibleFolderTiles.clear();
  b.focusedFolderTile = -1;
  b.folderTilesFolder.clear();
  b.folderTilesToken = 0;
  b.history.clear();
  b.historyPos = -1;
  b.pendingTarget.clear();
  b.upTarget.clear();
  b.iconBitmaps.clear();
  b.tilesArchivePath = browser::host::Files(ctx).ArchivePath();
  b.requestedArchiveDir.clear();
  if (!b.tilesArchivePath.empty() && current >= 0 && current < count)
    b.requestedArchiveDir =
        ArchiveFolderOfEntry(browser::host::Files(ctx).PathAt(static_cast<std::uint64_t>(current)), b.tilesArchivePath);
  b.filterFocused = false;
  b.playlistView = false;
  b.playlistName.clear();
  b.playlistItems.clear();
  b.probesInFlight.clear();
  b.missingItems.clear();
  b.dragItem = -1;
  b.dropSlot = -1;
  b.cleanToken = 0;
}

// Every thumbnail of the list is asked for: the visible files first, then V entries on either
// side of them (V visible tiles, 30 when none is), then the rest.
void PrefetchThumbnails(AppContext& ctx, const TileLayout& layout) {
  const int count = static_cast<int>(browser::host::Files(ctx).Count());
  if (!browser::host::EngineOf(ctx) || count <= 0) return;
  BrowserWindow::RequestVisibleProbes(ctx, layout);
  int first = 0, last = -1;
  BrowserWindow::VisibleTileRange(ctx, layout, first, last);
  int lo = -1, hi = -1;
  for (int p = first; p <= last; ++p) {
    const int f = BrowserWindow::FileIndexOfTile(ctx, p);
    if (f < 0) continue;
    if (lo < 0) lo = f;
    hi = f;
  }
  const int visible = last >= first ? last - first + 1 : 30;
  int nearLo = 0, nearHi = std::min(count, 30) - 1;
  if (lo >= 0) {
    nearLo = std::max(0, lo - visible);
    nearHi = std::min(count - 1, hi + visible);
  }
  for (int i = nearLo; i <= nearHi; ++i)
    if (lo < 0 || i < lo || i > hi) browser::host::EngineOf(ctx)->RequestThumb(i, 1);
  for (int i = 0; i < count; ++i)
    if (i < nearLo || i > nearHi) browser::host::EngineOf(ctx)->RequestThumb(i, 2);
}

// The stored rectangle of the last session, pulled into a work area when its monitor is
// gone or it hangs off one; `stored` false and the default rectangle on the main window's
// monitor without one.
RECT OpeningRect(AppContext& ctx, const vrellcore::SettingsValues& v, int systemDpi, bool& stored) {
  const RECT mainWork = WorkAreaOf(MonitorFromWindow(browser::host::MainWindow(ctx), MONITOR_DEFAULTTONEAREST));
  RECT rect = DefaultRect(mainWork, systemDpi, CentreOf(mainWork));
  stored = v.BrowserWindowW >= 1 && v.BrowserWindowH >= 1;
  if (!stored) return rect;
  const POINT off = PrimaryWorkAreaOffset();
  rect = RECT{v.BrowserWindowX + off.x, v.BrowserWindowY + off.y, v.BrowserWindowX + off.x + v.BrowserWindowW,
              v.BrowserWindowY + off.y + v.BrowserWindowH};
  HMONITOR monitor = MonitorFromRect(&rect, MONITOR_DEFAULTTONULL);
  if (!monitor) monitor = MonitorFromWindow(browser::host::MainWindow(ctx), MONITOR_DEFAULTTONEAREST);
  const int mdpi = static_cast<int>(DpiForMonitor(monitor));
  const RECT before = rect;
  if (PullRectIntoWorkArea(rect, mainWork, MulDiv(320, mdpi, 96), MulDiv(240, mdpi, 96),
                           ResizeFrameMargins(static_cast<UINT>(mdpi))))
    LogPulled(before, rect);
  return rect;
}

// The view child and its drawing device; false, with the frame destroyed, when either
// cannot be made.
bool CreateView(AppContext& ctx, BrowserWindow& b) {
  RECT client{};
  GetClientRect(b.frameWnd, &client);
  const int x = b.ViewLeft();
  b.viewWnd = CreateWindowExW(WS_EX_NOREDIRECTIONBITMAP, kViewClass, L"", WS_CHILD | WS_VISIBLE, x, 0,
                              std::max(0, static_cast<int>(client.right) - x), client.bottom, b.frameWnd, nullptr,
                              nullptr, &ctx);
  if (!b.viewWnd) {
    perf::Log("browser", "open create-view failed");
    DestroyWindow(b.frameWnd);
    return false;
  }
  b.gfx = browser::host::CreateDevice(b.viewWnd);
  if (!b.gfx) {
    perf::Log("browser", "open gfx-init failed");
    DestroyWindow(b.frameWnd);
    return false;
  }
  b.gfxGeneration = browser::host::DeviceGeneration(*b.gfx);
  Notification::Bind(b.viewWnd, &b.toast);
  return true;
}

void ShowAt(const BrowserWindow& b, const RECT& rect) {
  ShowWindow(b.frameWnd, SW_SHOW);
  // A decorated frame gets its border when it is first shown: the rectangle is set again so
  // that the border lies inside it.
  RECT shown{};
  GetWindowRect(b.frameWnd, &shown);
  if (shown.left != rect.left || shown.top != rect.top || shown.right != rect.right || shown.bottom != rect.bottom)
    SetWindowPos(b.frameWnd, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  SetFocus(b.viewWnd);
}

// The folder the browser opens on: the shown picture's, the shown archive's, or the last
// session's tree path.
std::wstring StartFolder(AppContext& ctx, const BrowserWindow& b, const vrellcore::SettingsValues& v) {
  std::wstring start = BrowserWindow::CurrentFolder(ctx);
  if (start.empty() && !b.tilesArchivePath.empty()) {
    const std::size_t cut = b.tilesArchivePath.find_last_of(L"\\/");
    if (cut != std::wstring::npos) start = b.tilesArchivePath.substr(0, cut == 0 ? 1 : cut);
  }
  if (start.empty()) start = v.BrowserTreePath;
  return start;
}

// The first view: the tiles and the filter, the history's first entry, the focus in view and
// the thumbnails asked for nearest first.
void FillFirstView(AppContext& ctx, const BrowserWindow& b) {
  BrowserWindow::RebuildFolderTiles(ctx);
  BrowserWindow::RebuildFileFilter(ctx);
  if (!b.tilesArchivePath.empty()) BrowserWindow::SetAddressText(ctx, L"");
  BrowserWindow::PushHistory(ctx);
  TileLayout layout;
  BrowserWindow::ComputeTileLayout(layout, ctx);
  BrowserWindow::EnsureFocusVisible(ctx, layout);
  BrowserWindow::UpdateTitle(ctx);
  PrefetchThumbnails(ctx, layout);
}

}  // namespace

void BrowserWindow::Open(AppContext& ctx) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (b.frameWnd) return;
  if (!RegisterClasses()) return;
  const vrellcore::SettingsValues& v = browser::host::SettingsOf(ctx).values;
  const int systemDpi = static_cast<int>(DpiForSystem());
  bool stored = false;
  RECT rect = OpeningRect(ctx, v, systemDpi, stored);

  struct OpeningScope {
    BrowserWindow& b;
    explicit OpeningScope(BrowserWindow& w) : b(w) { b.opening = true; }
    ~OpeningScope() { b.opening = false; }
  } opening(b);
  b.frameWnd = CreateWindowExW(0, kFrameClass, Lang("Browser.Title"), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, rect.left,
                               rect.top, rect.right - rect.left, rect.bottom - rect.top, browser::host::MainWindow(ctx),
                               nullptr, nullptr, &ctx);
  if (!b.frameWnd) {
    perf::Log("browser", "open create-window failed");
    return;
  }
  ApplyDarkWindowFrame(b.frameWnd);
  b.dpi = static_cast<int>(DpiForWindow(b.frameWnd));
  // The default rectangle was laid out at the system's dpi; the frame's monitor may have another.
  if (!stored && b.dpi != systemDpi) {
    const RECT work = WorkAreaOf(MonitorFromWindow(b.frameWnd, MONITOR_DEFAULTTONEAREST));
    rect = DefaultRect(work, b.dpi, CentreOf(rect));
    PullRectIntoWorkArea(rect, work, MulDiv(320, b.dpi, 96), MulDiv(240, b.dpi, 96),
                         ResizeFrameMargins(static_cast<UINT>(b.dpi)));
    SetWindowPos(b.frameWnd, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  b.treeVisible = v.BrowserTreeVisible;
  b.treeWidthDip = std::clamp(v.BrowserTreeWidth, 120, 800);
  if (!CreateView(ctx, b)) return;
  BrowserWindow::CreateTree(ctx);
  ResetState(ctx);
  b.thumbSizeDip = NearestThumbStep(std::clamp(v.BrowserThumbSize, 96, 256));
  ShowAt(b, rect);
  const std::wstring start = StartFolder(ctx, b, v);
  if (!start.empty()) {
    BrowserWindow::SyncTreeToPath(ctx, start);
    BrowserWindow::SetAddressText(ctx, start);
  }
  FillFirstView(ctx, b);
  if (browser::host::PlaylistActive(ctx)) BrowserWindow::EnterPlaylistView(ctx, browser::host::PlaylistName(ctx));

  RECT final{};
  GetWindowRect(b.frameWnd, &final);
  perf::Log("browser", "open sel=%d count=%d rect=(%d,%d %dx%d)", b.selectedIndex,
            static_cast<int>(browser::host::Files(ctx).Count()), static_cast<int>(final.left),
            static_cast<int>(final.top), static_cast<int>(final.right - final.left),
            static_cast<int>(final.bottom - final.top));
}

void BrowserWindow::Close(AppContext& ctx) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (!b.frameWnd) return;
  WINDOWPLACEMENT wp{};
  wp.length = sizeof wp;
  if (GetWindowPlacement(b.frameWnd, &wp)) {
    vrellcore::SettingsValues& v = browser::host::SettingsOf(ctx).values;
    v.BrowserWindowX = wp.rcNormalPosition.left;
    v.BrowserWindowY = wp.rcNormalPosition.top;
    v.BrowserWindowW = wp.rcNormalPosition.right - wp.rcNormalPosition.left;
    v.BrowserWindowH = wp.rcNormalPosition.bottom - wp.rcNormalPosition.top;
    v.BrowserTreeVisible = b.treeVisible;
    v.BrowserTreeWidth = b.treeWidthDip;
    browser::host::SettingsOf(ctx).Save();
  }
  for (UINT_PTR id = 140; id <= 144; ++id) KillTimer(b.frameWnd, id);
  b.treeWorker.Stop();
  BrowserWindow::DestroyTree(ctx);

  b.folderTiles.clear();
  b.visibleFolderTiles.clear();
  b.focusedFolderTile = -1;
  b.folderTilesFolder.clear();
  b.folderTilesToken = 0;
  b.history.clear();
  b.historyPos = -1;
  b.pendingTarget.clear();
  b.upTarget.clear();
  b.requestedArchiveDir.clear();
  b.archiveDir.clear();
  b.fileFilterActive = false;
  b.playlistView = false;
  b.playlistName.clear();
  b.playlistItems.clear();
  b.probesInFlight.clear();
  b.missingItems.clear();
  b.dragItem = -1;
  b.dropSlot = -1;
  b.cleanToken = 0;
  b.iconBitmaps.clear();
  b.thumbBitmaps.clear();
  b.probeImages.clear();
  b.probeIcons.clear();
  b.probeBitmaps.clear();
  b.playlistPressed = false;
  b.playlistDragging = false;
  b.labelFormatMade = false;
  b.headerFormatMade = false;
  b.hoverHeader = 0;
  if (b.viewWnd) Notification::Unbind(b.viewWnd);
  b.toast = Notification();
  b.gfx.reset();

  b.viewWnd = nullptr;
  b.frameWnd = nullptr;
  b.splitterDragging = false;
  b.followPosted = false;
  b.showPending = false;
  b.thumbDragging = false;
  b.filterFocused = false;
  b.lastShowIndex = -1;
  b.hoverTile = -1;
  b.filterText.clear();
  b.visibleFiles.clear();
  b.multiSelection.clear();
  b.hoverHeader = 0;
  perf::Log("browser", "close");
}

}  // namespace browser
