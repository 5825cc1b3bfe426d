// The grid's window and its lifetime: creation with its own device, showing, the tiles and
// the list changes that reset or keep the selection, the thumbnail requests of the cells in
// view and the animation-detection thread that answers through the window's queue.
#include <algorithm>
#include <system_error>

#include "core/base/perf_log.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"
#include "viewer/engine/engine.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/explorer/frame/explorer_parts.h"
#include "viewer/explorer/grid/grid_host.h"
#include "viewer/explorer/grid/grid_view.h"
#include "viewer/explorer/pane/list_model.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/filelist/file_list.h"

using render::GfxDevice;

namespace explorer {

namespace {
constexpr wchar_t kGridClass[] = L"PellavoExpGridView";
}  // namespace

void GridDeviceDeleter::operator()(GfxDevice* device) const { explorer::host::DeleteDevice(device); }

ExpGridView& Grid() { return Parts().grid; }

ExpGridView::ExpGridView() = default;

// The process's grid is destroyed at exit, after the pane's teardown has destroyed its window.
// A thread still running is stopped so that no joinable thread outlives its record; a device
// whose window was never destroyed is let go unreleased, as the toolkit under it may be gone.
ExpGridView::~ExpGridView() {
  StopSniffThread();
  if (window) static_cast<void>(gfx.release());
}

void ExpGridView::StopSniffThread() {
  if (!sniffThread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(queueMutex);
    stopSniff = true;
  }
  queueWake.notify_all();
  sniffThread.join();
}

void ExpGridView::Create(HWND parent, unsigned dpiValue, ListModel* listModel, engine::Engine* decodeEngine) {
  if (window || !parent) return;
  engine = decodeEngine;
  parentWindow = parent;
  dpi = dpiValue;
  model = listModel;
  if (!palette) palette = dark ? &kGridPaletteDark : &kGridPaletteLight;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
  wc.lpfnWndProc = &ExpGridView::StaticWndProc;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kGridClass;
  RegisterClassExW(&wc);
  window = CreateWindowExW(WS_EX_NOREDIRECTIONBITMAP, kGridClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent,
                           nullptr, nullptr, this);
  if (!window) {
    perf::Log("explorer", "grid create failed");
    return;
  }
  gfx.reset(explorer::host::NewDevice());
  if (!explorer::host::InitDevice(*gfx, window)) {
    perf::Log("explorer", "grid gfx init failed");
    gfx.reset();
  } else {
    gfxGeneration = explorer::host::Generation(*gfx);
  }
  perf::Log("explorer", "grid create dpi=%u", dpi);
}

void ExpGridView::Destroy() {
  StopSniffThread();
  EndRename(0);
  if (renameFont) {
    DeleteObject(renameFont);
    renameFont = nullptr;
  }
  thumbBitmaps.clear();
  nameFormatMade = infoFormatMade = paintedOnce = false;
  gfx.reset();
  if (window) DestroyWindow(window);
  window = nullptr;
  parentWindow = nullptr;
  model = nullptr;
  engine = nullptr;
}

bool ExpGridView::IsVisible() const {
  return window && (static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)) & WS_VISIBLE) != 0;
}

void ExpGridView::Repaint() const {
  if (window) InvalidateRect(window, nullptr, FALSE);
}

void ExpGridView::HideTip() {
  if (!tipShown) return;
  tipShown = false;
  tipCell = -1;
  Repaint();
}

void ExpGridView::ClearThumbnailCache() { thumbBitmaps.clear(); }

void ExpGridView::Show(bool show) {
  if (!window) return;
  const bool wasVisible = IsVisible();
  ShowWindow(window, show ? SW_SHOW : SW_HIDE);
  if (show && !wasVisible) {
    GridLayout l;
    ComputeLayout(l);
    ClampScroll(l);
    RequestVisibleThumbnails(l);
    Repaint();
  }
}

void ExpGridView::RequestVisibleThumbnails(const GridLayout& l) {
  if (!engine || !IsVisible()) return;
  int first = 0, last = -1;
  VisibleRange(l, first, last);
  std::vector<std::int32_t> indices;
  indices.reserve(static_cast<size_t>(std::max(0, last - first + 1)));
  // The pool takes the newest request of a priority first: the cells go in from the last, so
  // the first cell in view is decoded first.
  for (int c = last; c >= first; --c) {
    const int index = IndexOfCell(c);
    if (index < 0) continue;
    indices.push_back(index);
    ++thumbRequests;
  }
  engine->RequestThumbs(indices, 0);
  QueueAnimationSniff(l);
}

void ExpGridView::QueueAnimationSniff(const GridLayout& l) {
  if (!model || !model->list) return;
  int first = 0, last = -1;
  VisibleRange(l, first, last);
  if (last < first) return;
  bool queued = false;
  for (int c = first; c <= last; ++c) {
    const int index = IndexOfCell(c);
    if (index < 0 || sniffResults.count(index) || sniffPending.count(index)) continue;
    std::wstring path = PathOf(index);
    // Archive entries are never opened; nothing is recorded, so they are passed over again.
    if (path.find(L"::") != std::wstring::npos) continue;
    if (!MayBeAnimatedType(UpperExtension(path))) {
      sniffResults[index] = kSniffStill;
      continue;
    }
    sniffPending.insert(index);
    {
      std::lock_guard<std::mutex> lock(queueMutex);
      sniffQueue.push_back(GridSniffJob{listGeneration, std::move(path), index});
    }
    queued = true;
  }
  if (!queued) return;
  if (!sniffThread.joinable()) {
    {
      std::lock_guard<std::mutex> lock(queueMutex);
      stopSniff = false;
    }
    // A thread that cannot be started leaves the jobs queued: nothing else waits for them.
    try {
      sniffThread = std::thread([this] { SniffWorkerMain(); });
    } catch (const std::system_error&) {
      perf::Log("explorer", "grid sniff thread failed");
      return;
    }
  }
  queueWake.notify_one();
}

void ExpGridView::SniffWorkerMain() {
  for (;;) {
    GridSniffJob job;
    HWND target = nullptr;
    {
      std::unique_lock<std::mutex> lock(queueMutex);
      queueWake.wait(lock, [this] { return stopSniff || !sniffQueue.empty(); });
      if (stopSniff) return;
      job = std::move(sniffQueue.front());
      sniffQueue.pop_front();
      target = window;
    }
    const std::uint8_t code = SniffAnimation(job.path);
    const LPARAM packed = (static_cast<LPARAM>(job.generation) << 8) | code;
    PostMessageW(target, kMsgGridSniffResult, static_cast<WPARAM>(job.index), packed);
  }
}

void ExpGridView::OnSniffResult(WPARAM wParam, LPARAM lParam) {
  const int index = static_cast<int>(wParam);
  sniffPending.erase(index);
  if (static_cast<int>(lParam >> 8) != listGeneration) return;
  const auto code = static_cast<std::uint8_t>(lParam & 0xFF);
  sniffResults[index] = code;
  if (code == kSniffAnimated) Repaint();
}

void ExpGridView::StoreTiles(std::vector<GridTile> newTiles, std::vector<bool> flags) {
  tiles = std::move(newTiles);
  tileIsArchive = std::move(flags);
  if (tileIsArchive.size() != tiles.size()) tileIsArchive.assign(tiles.size(), false);
  focusedTile = -1;
}

void ExpGridView::SetTiles(std::vector<GridTile> newTiles, std::vector<bool> flags) {
  StoreTiles(std::move(newTiles), std::move(flags));
  if (!window) return;
  GridLayout l;
  ComputeLayout(l);
  ClampScroll(l);
  Repaint();
}

void ExpGridView::ResetForList(bool keepSelection) {
  EndRename(0);
  if (window) KillTimer(window, kGridTipTimer);
  HideTip();
  thumbBitmaps.clear();
  ratingCache.clear();
  slowFolders.clear();
  listGeneration += 1;
  sniffResults.clear();
  sniffPending.clear();
  {
    std::lock_guard<std::mutex> lock(queueMutex);
    sniffQueue.clear();
  }
  hoverCell = -1;
  if (keepSelection) {
    RemapSelectionByPath();
  } else {
    focusedTile = -1;
  }
  FinishListChange(keepSelection);
}

void ExpGridView::OnRowsChanged(bool keepSelection) {
  EndRename(0);
  if (window) KillTimer(window, kGridTipTimer);
  HideTip();
  if (keepSelection) {
    for (auto it = selection.begin(); it != selection.end();)
      it = CellOfIndex(*it) < 0 ? selection.erase(it) : std::next(it);
    if (CellOfIndex(anchor) < 0) anchor = selection.empty() ? -1 : *selection.begin();
    if (CellOfIndex(focus) < 0) focus = anchor;
  }
  FinishListChange(keepSelection);
}

// The common end of a list or row change: a kept selection is scrolled into view, a dropped
// one starts again at the top; the cells in view are asked for and drawn.
void ExpGridView::FinishListChange(bool keptSelection) {
  GridLayout l;
  if (!keptSelection) {
    selection.clear();
    anchor = focus = -1;
    scrollY = 0;
  }
  if (window) {
    ComputeLayout(l);
    if (keptSelection) {
      ClampScroll(l);
      EnsureCellVisible(l, CellOfIndex(anchor));
    }
    RequestVisibleThumbnails(l);
    Repaint();
  }
  RefreshItemPaths();
}

void HandBackGridFromViewer() {
  if (!Pane().visible) return;
  ExpGridView& g = Grid();
  if (!g.window) return;
  g.EndRename(0);
  KillTimer(g.window, kGridTipTimer);
  g.HideTip();
  g.selection.clear();
  g.anchor = g.focus = -1;
  g.scrollY = 0;
  GridLayout l;
  g.ComputeLayout(l);
  g.RequestVisibleThumbnails(l);
  g.Repaint();
  g.RefreshItemPaths();
}

LRESULT ExpGridView::StaticWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    if (cs) SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  auto* view = reinterpret_cast<ExpGridView*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  return view ? view->WndProc(hwnd, message, wParam, lParam) : DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace explorer
