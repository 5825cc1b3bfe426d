// The grid's cells and geometry: the item numbering (up tile, tiles, file rows), the layout
// of the client area, hit tests, the visible range, scrolling bounds and the cell-size steps.
// All of it is arithmetic over the current fields, recomputed on every use.
#include <algorithm>
#include <cmath>
#include <cwctype>

#include "platform/window/window.h"
#include "viewer/explorer/grid/grid_view.h"
#include "viewer/explorer/pane/list_model.h"
#include "viewer/filelist/file_list.h"

namespace explorer {

namespace {
// Sizes at 96 dpi, in ascending order. CellStepIndex takes the first step that fits and relies on
// that order; its loop bound and CellStep's clamp repeat the count of six.
constexpr float kCellSteps[6] = {96, 128, 160, 192, 224, 256};
}

// The painting code reads these by position, so the order is a contract shared with the dark
// palette: 0 is the background, 1 the cell square, 2 the selected frame, 3 the hovered one, 4 the
// name, 5 and 6 the info band's text and fill, 7 and 8 the rubber band, 9 and 10 the scroll bar,
// 11 the empty notice, 12 to 14 the tip.
const GridPalette kGridPaletteLight{{
    {1, 1, 1, 1},
    {0.955f, 0.955f, 0.965f, 1},
    {0, 0.4f, 0.9f, 1},
    {0.35f, 0.6f, 0.95f, 0.8f},
    {0.15f, 0.15f, 0.15f, 1},
    {0.4f, 0.4f, 0.42f, 1},
    {1, 1, 1, 0.72f},
    {0.2f, 0.45f, 0.9f, 0.15f},
    {0.2f, 0.45f, 0.9f, 0.85f},
    {0.94f, 0.94f, 0.94f, 1},
    {0.72f, 0.72f, 0.74f, 1},
    {0.45f, 0.45f, 0.45f, 1},
    {1, 1, 0.96f, 0.98f},
    {0.55f, 0.55f, 0.55f, 0.9f},
    {0.12f, 0.12f, 0.12f, 1},
}};

const GridPalette kGridPaletteDark{{
    {0.1255f, 0.1255f, 0.1255f, 1},
    {0.1647f, 0.1647f, 0.1647f, 1},
    {0.1843f, 0.4157f, 0.6039f, 1},
    {1, 1, 1, 0.5f},
    {0.9098f, 0.9098f, 0.9098f, 1},
    {0.651f, 0.651f, 0.651f, 1},
    {0.1f, 0.1f, 0.1f, 0.75f},
    {0.3f, 0.55f, 0.9f, 0.2f},
    {0.3f, 0.55f, 0.9f, 0.85f},
    {0.1647f, 0.1647f, 0.1647f, 1},
    {0.3529f, 0.3529f, 0.3529f, 1},
    {0.651f, 0.651f, 0.651f, 1},
    {0.1765f, 0.1765f, 0.1765f, 0.98f},
    {0.3333f, 0.3333f, 0.3333f, 0.9f},
    {0.9098f, 0.9098f, 0.9098f, 1},
}};

std::wstring UpperExtension(const std::wstring& path) {
  const std::size_t dot = path.rfind(L'.');
  if (dot == std::wstring::npos) return {};
  std::wstring ext = path.substr(dot + 1);
  // The last dot belonged to a folder, as in C:\a.b\file, so the name itself has no extension.
  if (ext.find_first_of(L"\\/:") != std::wstring::npos) return {};
  for (wchar_t& c : ext) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
  return ext;
}

std::wstring GridFileName(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

int ExpGridView::LeadingCount() const { return (hasUpTile ? 1 : 0) + static_cast<int>(tiles.size()); }

// Without a model the count is 0 even if tiles are set, so nothing is laid out or hit.
int ExpGridView::ItemCount() const { return model ? LeadingCount() + model->RowCount() : 0; }

// Three numberings meet here: cell, model row and list index. With an up tile and two tiles, cell
// 5 is row 2, which the model maps to an index. Tile cells give -1.
int ExpGridView::IndexOfCell(int cell) const {
  const int lead = LeadingCount();
  if (!model || cell < lead) return -1;
  return model->RowToIndex(cell - lead);
}

int ExpGridView::CellOfIndex(int index) const {
  if (!model || index < 0) return -1;
  const int row = model->IndexToRow(index);
  // A missing row stays -1; adding the lead to it would point at a tile.
  return row < 0 ? -1 : row + LeadingCount();
}

std::wstring ExpGridView::PathOf(int index) const {
  if (!model || !model->list || index < 0) return {};
  return model->list->PathAt(static_cast<std::uint64_t>(index));
}

void ExpGridView::ComputeLayout(GridLayout& out) const {
  out = GridLayout{};
  RECT client{0, 0, 0, 0};
  if (window) GetClientRect(window, &client);
  // cellSize is kept for 96 dpi: 128 at 144 dpi becomes 192 pixels.
  out.cellWidth = static_cast<float>(dpi) * cellSize / 96.0f;
  out.gap = Dip(10);
  out.cellHeight = Dip(22) + out.cellWidth;
  out.rowPitch = out.cellHeight + out.gap;
  out.clientWidth = static_cast<float>(client.right - client.left);
  out.visibleHeight = std::max(0.0f, static_cast<float>(client.bottom - client.top) - Dip(4));
  const float margin = Dip(10);
  const float reserve = Dip(2) + margin;
  // n cells need n - 1 gaps, so one gap is added to the room before dividing by cell plus gap.
  // Client 800, cell 128, gap and margin 10, reserve 12: 778 / 138 gives 5 columns. The minimum of
  // 1 keeps later divisions by columns valid in a tiny window.
  out.columns = std::max(
      1, static_cast<int>((out.clientWidth - 2 * margin - reserve + out.gap) / (out.cellWidth + out.gap)));
  out.itemCount = ItemCount();
  // Rounds up, so a part-filled last row counts: 11 items in 5 columns make 3 rows.
  out.rows = out.itemCount > 0 ? (out.itemCount + out.columns - 1) / out.columns : 0;
  out.contentHeight = static_cast<float>(out.rows) * out.rowPitch + 2 * margin;
  const float used = static_cast<float>(out.columns - 1) * out.gap + static_cast<float>(out.columns) * out.cellWidth;
  // Centres the columns in what the scroll bar's reserve leaves: (800 - 12 - 680) / 2 = 54 in the
  // example above.
  out.leftOffset = std::max(margin, (out.clientWidth - reserve - used) * 0.5f);
}

// Undoes the offsets that CellSquare adds, so the two must change together. The name line belongs
// to the cell; the gaps between cells hit nothing.
int ExpGridView::HitTest(const GridLayout& l, int x, int y) const {
  const float dy = static_cast<float>(y) - Dip(4) - Dip(10) + scrollY;
  // Tested before the cast, which truncates toward zero and would turn a small negative offset
  // into row 0.
  if (dy < 0) return -1;
  const float dx = static_cast<float>(x) - l.leftOffset;
  if (dx < 0) return -1;
  const float pitchX = l.cellWidth + l.gap;
  if (l.rowPitch <= 0 || pitchX <= 0) return -1;
  const int col = static_cast<int>(dx / pitchX);
  const int row = static_cast<int>(dy / l.rowPitch);
  if (col >= l.columns) return -1;
  if (dx - static_cast<float>(col) * pitchX > l.cellWidth) return -1;
  if (dy - static_cast<float>(row) * l.rowPitch > l.cellHeight) return -1;
  // Widened so that the product cannot overflow; empty slots after the last item also give -1.
  const long long cell = static_cast<long long>(row) * l.columns + col;
  return cell >= 0 && cell < l.itemCount ? static_cast<int>(cell) : -1;
}

namespace {
// The last row a view scrolled to `top` draws, one past the row its bottom edge falls in, before
// any bound of the list's rows.
int LastRowInView(const GridLayout& l, float top) { return static_cast<int>((top + l.visibleHeight) / l.rowPitch) + 1; }
}  // namespace

void ExpGridView::VisibleRange(const GridLayout& l, int& first, int& last) const {
  // An empty range, first above last, makes the callers' loops run zero times.
  first = 0;
  last = -1;
  if (l.itemCount <= 0 || l.rows <= 0 || l.rowPitch <= 0) return;
  // With pitch 160, scroll 330, height 600, 5 columns and 100 items, the rows are 2 to 6 and the
  // cells 10 to 34. The clamps hold even when the scroll lies past the content.
  const int r0 = std::clamp(static_cast<int>(scrollY / l.rowPitch), 0, l.rows - 1);
  const int r1 = std::clamp(LastRowInView(l, scrollY), 0, l.rows - 1);
  first = r0 * l.columns;
  last = static_cast<int>(std::min<long long>(l.itemCount, static_cast<long long>(r1 + 1) * l.columns)) - 1;
}

int ExpGridView::CellsInViewAtTop(const GridLayout& l) const {
  if (l.rowPitch <= 0 || l.columns < 1) return 0;
  return (LastRowInView(l, 0) + 1) * l.columns;
}

void ExpGridView::ClampScroll(const GridLayout& l) {
  // The inner maximum is 0 when the content is shorter than the view, which pins the scroll to the
  // top.
  scrollY = std::min(std::max(scrollY, 0.0f), std::max(0.0f, l.contentHeight - l.visibleHeight));
}

void ExpGridView::EnsureCellVisible(const GridLayout& l, int cell) {
  if (cell < 0 || l.columns < 1) return;
  const float y = static_cast<float>(cell / l.columns) * l.rowPitch;
  if (scrollY > y) scrollY = y;
  else if (y + l.cellHeight > l.visibleHeight + scrollY) scrollY = y + l.cellHeight - l.visibleHeight;
  ClampScroll(l);
}

void ExpGridView::SnapCellSize(float value) {
  float best = kCellSteps[0];
  for (float s : kCellSteps)
    if (std::fabs(s - value) < std::fabs(best - value)) best = s;
  cellSize = best;
  Repaint();
}

bool ExpGridView::SetCellSize(float value) {
  const float old = cellSize;
  SnapCellSize(value);
  if (cellSize == old) return false;
  // Columns and row pitch follow the cell size, so the old scroll may now lie past the end. It is
  // clamped before the thumbnails are requested, since the visible range depends on it.
  if (window) {
    GridLayout l;
    ComputeLayout(l);
    ClampScroll(l);
    RequestVisibleThumbnails(l);
  }
  return true;
}

// The step index of Ctrl + wheel: the first step at or above the size, at most the last.
int CellStepIndex(float size) {
  for (int k = 0; k < 6; ++k)
    if (kCellSteps[k] >= size) return k;
  return 5;
}
// Clamped, so stepping beyond either end stays on the end step.
float CellStep(int k) { return kCellSteps[std::clamp(k, 0, 5)]; }

}  // namespace explorer
