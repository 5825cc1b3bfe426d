// The recent-files panel of the empty viewer: rows from the recent list, a detached probe for
// folder rows, the hit tests of the last paint, and the panel's drawing.
#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/base/perf_log.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/recentdb.h"
#include "viewer/render/gfx_device.h"
#include "viewer/views/recent_panel.h"

using foundation::Lang;
using render::GfxDevice;

namespace views {

using plat::gfx::ColorF;
using plat::gfx::RectF;

namespace {

// Carries ProbeKinds' result: wParam is the generation, lParam a heap-allocated vector of flags.
constexpr UINT kMsgRecentKinds = WM_APP + 36;

// Scales a length given at 96 dpi: 24 becomes 36 at 144.
float Dip(float n, int dpi) { return static_cast<float>(dpi) * n / 96.0f; }

// The rectangles run parallel to the rows, so the index found is a row index. Both edges count as
// inside, and on the line shared by two rows the upper one wins.
int FirstContaining(const std::vector<RectF>& rects, int x, int y) {
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  for (size_t i = 0; i < rects.size(); ++i) {
    const RectF& r = rects[i];
    // A row that was not painted has an empty rectangle, which the first test rejects even for a
    // point at the origin.
    if (r.left < r.right && fx >= r.left && fx <= r.right && fy >= r.top && fy <= r.bottom) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

// Must run on the thread that paints, as it rebuilds the rows without a lock. The new generation
// lets a probe result for the previous rows be told apart.
void RecentPanel::Refresh(HWND window) {
  ++generation;
  rows.clear();
  // With no rectangles the hit tests find nothing until the next paint lays out the new rows.
  rowRects.clear();
  removeRects.clear();
  hoveredRow = -1;
  closeHot = removeHot = false;
  const std::vector<std::wstring> paths = foundation::recentdb::List(10);
  for (const std::wstring& path : paths) {
    RecentPanelRow row;
    row.path = path;
    // The name also starts after a colon, while the folder ends at a slash only: "C:a.jpg" gives
    // the name "a.jpg" and no folder.
    const size_t nameCut = path.find_last_of(L"\\/:");
    row.name = nameCut == std::wstring::npos ? path : path.substr(nameCut + 1);
    const size_t folderCut = path.find_last_of(L"\\/");
    if (folderCut != std::wstring::npos) {
      row.folderText = path.substr(0, folderCut);
      // Cutting "C:\a.jpg" at the slash leaves "C:", which gets its backslash back to read as the
      // drive's root.
      if (!row.folderText.empty() && row.folderText.back() == L':') row.folderText += L"\\";
    }
    rows.push_back(std::move(row));
  }
  rowExists.assign(rows.size(), false);
  perf::Log("recent", "panel refresh n=%zu gen=%zu", rows.size(), static_cast<size_t>(generation));
  // Without a window there is nowhere to post the result, so no probe is started.
  if (rows.empty() || !window) return;
  try {
    // is_directory can block for a long time on an unreachable network path, so it runs on its own
    // thread. The thread gets copies of its arguments and does not touch the panel, which may
    // change meanwhile.
    std::thread(&RecentPanel::ProbeKinds, paths, window, generation).detach();
  } catch (const std::system_error&) {
    // No probe: every row keeps the document icon.
  }
}

void RecentPanel::ProbeKinds(std::vector<std::wstring> paths, HWND window, int generation) {
  // Allocated on the heap because it must outlive this thread; the flags are in the order of the
  // paths.
  auto* flags = new std::vector<std::uint8_t>();
  flags->reserve(paths.size());
  for (const std::wstring& path : paths) {
    std::error_code ec;
    // The error_code overload reports a failure without throwing; an exception leaving a detached
    // thread would end the process.
    const bool folder = std::filesystem::is_directory(std::filesystem::path(plat::PathToOs(path)), ec) && !ec;
    flags->push_back(folder ? 1 : 0);  // a missing path counts as a file
  }
  // Once posted, the vector belongs to the receiver, which has to delete it. If posting fails, for
  // instance because the window is gone, it is freed here.
  if (!PostMessageW(window, kMsgRecentKinds, static_cast<WPARAM>(generation), reinterpret_cast<LPARAM>(flags)))
    delete flags;
}

// The remove button lies inside its row, so a point on it hits here as well; ask RemoveButtonAt
// first to tell them apart.
int RecentPanel::RowAt(int x, int y) const { return FirstContaining(rowRects, x, y); }
// Paint gives a button rectangle to the hovered row alone, so other rows cannot be hit here.
int RecentPanel::RemoveButtonAt(int x, int y) const { return FirstContaining(removeRects, x, y); }

void RecentPanel::PaintFileIcon(plat::gfx::DeviceContext& dc, GfxDevice& gfx, const RectF& box, float radius,
                                float lineWidth) {
  const float w = box.right - box.left, h = box.bottom - box.top;
  // The page is inset by 14 % on both sides, leaving 72 % of the width: about 10 px in a 14 px
  // box.
  const RectF page{box.left + 0.14f * w, box.top, box.right - 0.14f * w, box.bottom};
  const float pageWidth = page.right - page.left;
  if (auto* b = gfx.SolidBrush(ColorF{0.85f, 0.88f, 0.93f, 1})) dc.FillRoundedRectangle(page, radius, radius, *b);
  // The folded corner is a square measured from the page's width for both sides.
  if (auto* b = gfx.SolidBrush(ColorF{0.58f, 0.63f, 0.72f, 1}))
    dc.FillRectangle(RectF{page.right - 0.38f * pageWidth, box.top, page.right, box.top + 0.38f * pageWidth}, *b);
  if (auto* b = gfx.SolidBrush(ColorF{0.55f, 0.60f, 0.69f, 1}))
    for (int i = 0; i < 2; ++i) {
      // Two text lines, at 58 % and 76 % of the height.
      const float y = box.top + (0.58f + 0.18f * static_cast<float>(i)) * h;
      dc.FillRectangle(RectF{page.left + 0.14f * w, y, page.right - 0.14f * w, y + lineWidth}, *b);
    }
}

void RecentPanel::Paint(GfxDevice& gfx, float top, float bottom, int dpi) {
  // Reset before the early returns, so that a paint that draws nothing leaves nothing to hit. It
  // also sizes both lists to the rows.
  rowRects.assign(rows.size(), RectF{});
  removeRects.assign(rows.size(), RectF{});
  panelRect = closeRect = RectF{};
  if (rows.empty() || !gfx.context || !gfx.dwriteFactory) return;
  plat::gfx::DeviceContext& dc = *gfx.context;
  const plat::gfx::BitmapPtr& target = dc.GetTarget();
  if (!target) return;
  const float W = target->Size().width;
  // The target width less 40, held between 240 and 520: at 96 dpi, 800 gives 520, 400 gives 360
  // and 250 gives 240.
  const float panelWidth = std::min(std::max(W - Dip(40, dpi), Dip(240, dpi)), Dip(520, dpi));
  // What is left for rows after the outer margins, the 28 px header and the padding. At 96 dpi,
  // top 100 and bottom 400 leave 220, which holds 9 rows of 24.
  const float room = bottom - Dip(12, dpi) - (top + Dip(16, dpi)) - Dip(28, dpi) - 2 * Dip(12, dpi);
  int n = static_cast<int>(room / Dip(24, dpi));
  // Rows beyond n are not drawn and keep empty rectangles, so they cannot be clicked.
  n = std::clamp(n, 0, static_cast<int>(rows.size()));
  if (room <= 0 || n <= 0) return;
  const float panelHeight = static_cast<float>(n) * Dip(24, dpi) + 2 * Dip(12, dpi) + Dip(28, dpi);
  const float left = W - panelWidth - Dip(20, dpi), right = left + panelWidth;
  // The panel hangs from its bottom edge and grows upwards with the rows: 9 rows make it 268 high,
  // from 120 to 388 when bottom is 400.
  const float panelTop = bottom - Dip(12, dpi) - panelHeight, panelBottom = bottom - Dip(12, dpi);
  panelRect = RectF{left, panelTop, right, panelBottom};
  if (auto* b = gfx.SolidBrush(ColorF{0.09f, 0.09f, 0.10f, 0.94f})) dc.FillRoundedRectangle(panelRect, Dip(8, dpi), Dip(8, dpi), *b);
  if (auto* b = gfx.SolidBrush(ColorF{1, 1, 1, 0.07f}))
    dc.DrawRoundedRectangle(panelRect, Dip(8, dpi), Dip(8, dpi), *b, static_cast<float>(dpi) / 96.0f);
  plat::gfx::TextFormat title;
  title.family = foundation::UiFontName();
  title.weight = 600;
  title.sizePx = Dip(15, dpi);
  title.vAlign = 1;
  // The formats are copied from one another, so a change to close also reaches name and folder
  // unless they override it.
  plat::gfx::TextFormat close = title;
  close.weight = 400;
  close.sizePx = Dip(12, dpi);
  close.hAlign = 2;
  plat::gfx::TextFormat name = close;
  name.sizePx = Dip(13, dpi);
  name.hAlign = 0;
  name.wrap = false;
  name.trimEllipsis = true;  // a long name or folder ends in "…" at its box, never past it
  plat::gfx::TextFormat folder = close;
  folder.wrap = false;
  folder.trimEllipsis = true;
  // The header is 28 px high and the rows start at its lower edge.
  const RectF titleRect{left + Dip(12, dpi), panelTop + Dip(12, dpi), right - Dip(12, dpi), panelTop + Dip(40, dpi)};
  if (auto* b = gfx.SolidBrush(ColorF{1, 1, 1, 1})) dc.DrawText(Lang("Recent.PanelTitle"), title, titleRect, *b);
  // Kept for the hit test; the text is drawn slightly in from its right edge.
  closeRect = RectF{titleRect.right - Dip(56, dpi), titleRect.top, titleRect.right, titleRect.bottom};
  if (closeHot)
    if (auto* b = gfx.SolidBrush(ColorF{0.3f, 0.55f, 0.9f, 0.35f})) dc.FillRoundedRectangle(closeRect, Dip(4, dpi), Dip(4, dpi), *b);
  const ColorF dim{0.62f, 0.66f, 0.72f, 1};
  if (auto* b = gfx.SolidBrush(closeHot ? ColorF{1, 1, 1, 1} : dim))
    dc.DrawText(Lang("Common.Close"), close,
                RectF{closeRect.left, closeRect.top, closeRect.right - 0.4f * Dip(12, dpi), closeRect.bottom}, *b);
  const float x0 = left + Dip(6, dpi), x1 = right - Dip(6, dpi);
  for (int i = 0; i < n; ++i) {
    const RecentPanelRow& row = rows[static_cast<size_t>(i)];
    const float y = titleRect.bottom + static_cast<float>(i) * Dip(24, dpi);
    const RectF rr{x0, y, x1, y + Dip(24, dpi)};
    // Stores what RowAt will test, so clicks match the last painted layout.
    rowRects[static_cast<size_t>(i)] = rr;
    const bool hot = i == hoveredRow;
    if (hot)
      if (auto* b = gfx.SolidBrush(ColorF{0.3f, 0.55f, 0.9f, 0.35f})) dc.FillRoundedRectangle(rr, Dip(4, dpi), Dip(4, dpi), *b);
    const float icon = Dip(14, dpi);
    const float iconL = x0 + 0.7f * Dip(12, dpi), iconTop = y + (Dip(24, dpi) - icon) / 2;
    const RectF box{iconL, iconTop, iconL + icon, iconTop + icon};
    if (IsFolder(static_cast<size_t>(i))) {
      // The tab is painted first and the body over it: the tab reaches down to 38 % of the icon,
      // the body starts at 20 %.
      if (auto* b = gfx.SolidBrush(ColorF{0.86f, 0.79f, 0.48f, 1}))
        dc.FillRoundedRectangle(RectF{iconL, iconTop, iconL + 0.52f * icon, iconTop + 0.38f * icon}, Dip(2, dpi), Dip(2, dpi), *b);
      if (auto* b = gfx.SolidBrush(ColorF{0.98f, 0.92f, 0.64f, 1}))
        dc.FillRoundedRectangle(RectF{iconL, iconTop + 0.2f * icon, box.right, box.bottom}, Dip(2, dpi), Dip(2, dpi), *b);
    } else {
      PaintFileIcon(dc, gfx, box, Dip(2, dpi), std::max(1.0f, dpi / 96.0f));
    }
    // The name takes 55 % of the row, less the icon, and the folder the rest.
    const float split = x0 + 0.55f * (x1 - x0);
    if (auto* b = gfx.SolidBrush(ColorF{0.92f, 0.92f, 0.92f, 1}))
      dc.DrawText(row.name, name, RectF{box.right + Dip(7, dpi), y, split, y + Dip(24, dpi)}, *b);
    if (!row.folderText.empty()) {
      // A hovered row gives up 24 px of its folder text to the remove button. If that leaves no
      // width, the folder is not drawn.
      const float fe = x1 - 0.7f * Dip(12, dpi) - (hot ? Dip(24, dpi) : 0.0f);
      if (split < fe)
        if (auto* b = gfx.SolidBrush(dim)) dc.DrawText(row.folderText, folder, RectF{split, y, fe, y + Dip(24, dpi)}, *b);
    }
    if (hot) {
      removeRects[static_cast<size_t>(i)] = RectF{x1 - Dip(24, dpi), y, x1, y + Dip(24, dpi)};
      if (auto* b = gfx.SolidBrush(removeHot ? ColorF{1.0f, 0.55f, 0.55f, 1} : dim))
        dc.DrawText(L"\u00D7", name, RectF{x1 - Dip(24, dpi) + 0.28f * Dip(24, dpi), y, x1, y + Dip(24, dpi)}, *b);
    }
  }
}

}  // namespace views
