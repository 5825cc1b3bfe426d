// One frame of the grid: the visible cells only (tiles drawn as folders or archives, files
// with their thumbnail, dimension band, stars, play badge, frame and name), the rubber band,
// the scroll bar and the hover tip. Painting changes neither the selection nor the scroll.
// Files on a slow mount are drawn from what is already known: the engine's remembered size,
// no star rating and no date, so that a stalled mount never holds a frame.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "platform/sys/band_pool.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/engine/engine.h"
#include "viewer/explorer/grid/grid_host.h"
#include "viewer/explorer/grid/grid_view.h"
#include "viewer/explorer/pane/explorer_paths.h"
#include "viewer/explorer/pane/list_model.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/lang.h"
#include "viewer/metadata/rating.h"

using foundation::Lang;
using plat::gfx::BitmapPtr;
using plat::gfx::ColorF;
using plat::gfx::DeviceContext;
using plat::gfx::Interpolation;
using plat::gfx::RectF;

namespace explorer {

namespace {

// These do not come from the palette, so they look the same in light and dark.
constexpr ColorF kFolderTab{0.898f, 0.678f, 0.161f, 1};
constexpr ColorF kFolderBody{1.0f, 0.788f, 0.256f, 1};
constexpr ColorF kArchiveBody{0.914f, 0.788f, 0.541f, 1};
constexpr ColorF kZipper{0.45f, 0.36f, 0.2f, 0.85f};
constexpr ColorF kRatingBox{0, 0, 0, 0.55f};
constexpr ColorF kStars{1, 0.78f, 0.18f, 1};
constexpr ColorF kPlayBadge{0.09f, 0.63f, 0.52f, 0.92f};
constexpr ColorF kPlayGlyph{1, 1, 1, 1};

// Uploaded thumbnails kept before those far from the view are let go: a long list scrolled
// through holds a bounded number of bitmaps.
constexpr std::size_t kThumbBitmapCap = 1000;

// Heads read one after another by each band of the first paint's size probe. A cached head
// takes a few tens of microseconds, less than waking a thread of the pool for it; heads still
// to come from the disk are read side by side a band each.
constexpr std::size_t kHeadsPerBand = 8;

// Callers treat such a path as having no file of its own to query: it gets no mount check, no
// rating lookup and no date.
bool IsEntry(const std::wstring& path) { return path.find(L"::") != std::wstring::npos; }

std::wstring FolderOf(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

}  // namespace

// Whether a file lies on a slow mount, decided once per folder and list.
bool ExpGridView::OnSlowMount(const std::wstring& path) {
  // An entry counts as not slow, so SizeOf may ask the engine for its full size lookup.
  if (IsEntry(path)) return false;
  const std::wstring folder = FolderOf(path);
  const auto hit = slowFolders.find(folder);
  if (hit != slowFolders.end()) return hit->second;
  const bool slow = IsSlowDrivePath(path);
  // Keyed by folder, so the other files of that folder are answered from the map without asking
  // about the mount again.
  slowFolders[folder] = slow;
  return slow;
}

// The outputs count only when this returns true; a size with a zero side is reported as unknown.
bool ExpGridView::SizeOf(int index, const std::wstring& path, std::uint32_t& w, std::uint32_t& h) {
  w = h = 0;
  if (!engine) return false;
  // On a slow mount only a size the engine already knows is used, so this call does not wait for
  // the file.
  const bool ok = OnSlowMount(path) ? engine->GetKnownImageSize(index, &w, &h) : engine->GetImageSize(index, &w, &h);
  return ok && w != 0 && h != 0;
}

// The first paint of a folder would read the head of every file in view, one after another on
// the window's thread, for the sizes their info bands show: the files' heads are read side by
// side on the band pool first, a few to a band, and the cells then find their sizes known.
// (Without the bands no size is read; a slow mount is never read for them.)
void ExpGridView::ProbeVisibleSizes(int first, int last, int lead) {
  if (!engine || !infoLine || !infoFormatMade) return;
  std::vector<int> unknown;
  // Starts after the leading tiles, which have no list index.
  for (int c = std::max(first, lead); c <= last; ++c) {
    const int index = IndexOfCell(c);
    if (index < 0) continue;
    const std::wstring path = PathOf(index);
    std::uint32_t w = 0, h = 0;
    if (path.empty() || OnSlowMount(path) || engine->GetKnownImageSize(index, &w, &h)) continue;
    unknown.push_back(index);
  }
  // A single file gains nothing from the pool; its cell asks for the size itself while painting.
  if (unknown.size() < 2) return;
  engine::Engine* const e = engine;
  // Rounds up: 20 files make 3 bands of 8, 8 and 4.
  const std::size_t bands = (unknown.size() + kHeadsPerBand - 1) / kHeadsPerBand;
  // The bands hold the vector by reference and only read it, so it must outlive them and stay
  // unchanged until they finish.
  plat::RunBands(bands, [e, &unknown](std::size_t b) {
    const std::size_t end = std::min(unknown.size(), (b + 1) * kHeadsPerBand);
    for (std::size_t i = b * kHeadsPerBand; i < end; ++i) {
      std::uint32_t w = 0, h = 0;
      // The numbers are dropped on purpose: the call is made so that the engine knows the size by
      // the time BandText asks. The locals are per file, so bands share no output.
      e->GetImageSize(unknown[i], &w, &h);
    }
  });
}

void ExpGridView::PaintCallback(void* view, DeviceContext* dc) {
  if (view) static_cast<ExpGridView*>(view)->Paint(dc);
}

void ExpGridView::Fill(DeviceContext* dc, const RectF& r, ColorF c) {
  // Without a brush the shape is skipped and the frame goes on; the other drawing helpers do the
  // same.
  if (auto* brush = explorer::host::SolidBrush(*gfx, c)) dc->FillRectangle(r, *brush);
}

void ExpGridView::Outline(DeviceContext* dc, const RectF& r, ColorF c, float stroke) {
  if (auto* brush = explorer::host::SolidBrush(*gfx, c)) dc->DrawRectangle(r, *brush, stroke);
}

void ExpGridView::FillRounded(DeviceContext* dc, const RectF& r, float radius, ColorF c) {
  if (auto* brush = explorer::host::SolidBrush(*gfx, c)) dc->FillRoundedRectangle(r, radius, radius, *brush);
}

void ExpGridView::Text(DeviceContext* dc, const std::wstring& text, const plat::gfx::TextFormat& format,
                       const RectF& r, ColorF c) {
  if (text.empty()) return;
  if (auto* brush = explorer::host::SolidBrush(*gfx, c)) dc->DrawText(text, format, r, *brush);
}

void ExpGridView::Paint(DeviceContext* dc) {
  if (!window || !gfx || !dc) return;
  const std::uint32_t generation = explorer::host::Generation(*gfx);
  // Cached bitmaps belong to one generation of the graphics host. After a change they are dropped
  // before anything in this frame can draw them.
  if (generation != gfxGeneration) {
    thumbBitmaps.clear();
    gfxGeneration = generation;
  }
  const GridPalette& p = palette ? *palette : kGridPaletteLight;
  GridLayout l;
  ComputeLayout(l);
  RECT client{};
  GetClientRect(window, &client);
  const RectF whole{0, 0, static_cast<float>(client.right), static_cast<float>(client.bottom)};
  // The view's colour over the whole client is the frame's first drawing: when it is opaque and
  // the client is the whole target, the frame's clear under it is not made.
  const plat::gfx::BitmapPtr& target = dc->GetTarget();
  // The brush is checked as well because Fill draws nothing without one, and skipping the clear
  // would then leave the old contents on screen.
  const bool covers = p.colors[0].a >= 1.0f && target && explorer::host::SolidBrush(*gfx, p.colors[0]) &&
                      target->Size().width == whole.right && target->Size().height == whole.bottom;
  // Must be settled before the first drawing of the frame, which is the fill below.
  explorer::host::SettleClear(*gfx, covers);
  Fill(dc, whole, p.colors[0]);
  // Has to run before the size probe and the cells, which do nothing for the info band until its
  // format is made.
  EnsureTextFormats();
  if (l.itemCount == 0) {
    if (nameFormatMade) Text(dc, Lang("Explorer.GridEmpty"), nameFormat, whole, p.colors[11]);
    return;
  }
  int first = 0, last = -1;
  VisibleRange(l, first, last);
  // Keeps two rows beyond the view on both sides, so a short scroll back finds its bitmaps still
  // uploaded.
  TrimThumbBitmaps(first - 2 * l.columns, last + 2 * l.columns);
  const int lead = LeadingCount();
  ProbeVisibleSizes(first, last, lead);
  // Gathers the thumbnails of the same range the loop below draws, so the scaling can be prepared
  // together before the first cell needs it.
  PrepareVisibleThumbnails(dc, l, first, last, lead);
  for (int c = first; c <= last; ++c) {
    if (c < lead) {
      PaintTile(dc, l, c);
      continue;
    }
    const int index = IndexOfCell(c);
    if (index >= 0) PaintFileCell(dc, l, c, index);
  }
  if (banding) {
    // The band's start is kept in content coordinates and its end in client ones, so the start
    // moves with the cells while scrolling: a start at 500 with a scroll of 300 is drawn at 200.
    const float x0 = static_cast<float>(bandStart.x), y0 = static_cast<float>(bandStart.y) - scrollY;
    const float x1 = static_cast<float>(bandEnd.x), y1 = static_cast<float>(bandEnd.y);
    // The drag may run in any direction, so the corners are sorted into a proper rectangle.
    const RectF band{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
    Fill(dc, band, p.colors[7]);
    Outline(dc, band, p.colors[8], Dip(1));
  }
  // Drawn after the cells so that it lies over them, and left out when the content fits.
  if (l.contentHeight > l.visibleHeight) {
    Fill(dc, RectF{l.clientWidth - Dip(2) - Dip(10), 0, l.clientWidth - Dip(2), l.visibleHeight + Dip(4)},
         p.colors[9]);
    FillRounded(dc, ScrollThumbRect(l), Dip(3), p.colors[10]);
  }
  PaintInfoTip(dc, l);
}

void ExpGridView::TrimThumbBitmaps(int firstCell, int lastCell) {
  // Below the cap nothing is walked. The cap is a trigger, not a hard limit: bitmaps near the view
  // stay even if they alone exceed it.
  if (thumbBitmaps.size() < kThumbBitmapCap) return;
  for (auto it = thumbBitmaps.begin(); it != thumbBitmaps.end();) {
    // The map is keyed by list index while the range is in cells, so each key is translated before
    // comparing.
    const int c = CellOfIndex(it->first);
    it = c < firstCell || c > lastCell ? thumbBitmaps.erase(it) : std::next(it);
  }
}

// The thumbnail square in client pixels, without the name line. With 5 columns, left offset 54,
// column pitch 138, row pitch 160, 14 pixels above the first row and no scroll, cell 12 is column
// 2, row 2 and starts at 330, 334. Needs at least one column, which ComputeLayout ensures.
RectF ExpGridView::CellSquare(const GridLayout& l, int cell) const {
  const int col = cell % l.columns, row = cell / l.columns;
  const float x = l.leftOffset + static_cast<float>(col) * (l.cellWidth + l.gap);
  const float y = Dip(4) + Dip(10) + static_cast<float>(row) * l.rowPitch - scrollY;
  return RectF{x, y, x + l.cellWidth, y + l.cellWidth};
}

// Later drawings cover earlier ones: the thumbnail lies on the square, band, stars and badge on
// the thumbnail, and the frame on top of them.
void ExpGridView::PaintFileCell(DeviceContext* dc, const GridLayout& l, int cell, int index) {
  const GridPalette& p = palette ? *palette : kGridPaletteLight;
  const RectF sq = CellSquare(l, cell);
  const float x = sq.left, y = sq.top, w = l.cellWidth;
  Fill(dc, sq, p.colors[1]);
  const std::wstring path = PathOf(index);
  // Null while the thumbnail is not ready or could not be uploaded; the cell then shows its plain
  // square with the rest still drawn.
  if (const BitmapPtr bitmap = ThumbnailBitmap(dc, index)) {
    RectF dest{};
    Interpolation interpolation = Interpolation::Linear;
    if (ThumbPlacement(l, cell, bitmap, dest, interpolation))
      dc->DrawBitmap(bitmap, dest, 1.0f, interpolation, nullptr);
  }
  if (infoLine && infoFormatMade && engine) {
    const std::wstring text = BandText(index, path);
    if (!text.empty()) {
      const RectF band{x, y + w - Dip(16), x + w, y + w};
      Fill(dc, band, p.colors[6]);
      Text(dc, text, infoFormat, band, p.colors[5]);
    }
  }
  if (nameFormatMade && !path.empty()) {
    const int r = RatingOf(path);
    if (r > 0) {
      // The box grows with the rating: three stars take 3 * 12 + 6 = 42 units.
      const RectF box{x + Dip(3), y + Dip(3), x + Dip(3) + Dip(12) * static_cast<float>(r) + Dip(6),
                      y + Dip(3) + Dip(16)};
      Fill(dc, box, kRatingBox);
      Text(dc, std::wstring(static_cast<std::size_t>(r), L'\u2605'), nameFormat, box, kStars);
    }
  }
  // Looks up results already at hand and starts no check; a file without a result simply has no
  // badge.
  const auto sniff = sniffResults.find(index);
  if (sniff != sniffResults.end() && sniff->second == kSniffAnimated) {
    const RectF badge{x + w - Dip(18) - Dip(3), y + Dip(3), x + w - Dip(3), y + Dip(3) + Dip(18)};
    Fill(dc, badge, kPlayBadge);
    if (nameFormatMade) Text(dc, L"\u25B6", nameFormat, badge, kPlayGlyph);
  }
  // Selection wins over hover, so a selected cell does not change its frame under the mouse.
  if (selection.count(index)) Outline(dc, sq, p.colors[2], Dip(2.5f));
  else if (cell == hoverCell) Outline(dc, sq, p.colors[3], Dip(1.5f));
  if (nameFormatMade && !path.empty()) {
    // Fits in the 22 units that ComputeLayout adds below the square; a taller name line needs both
    // changed.
    const RectF name{x, y + w + Dip(2), x + w, y + w + Dip(22)};
    Text(dc, GridFileName(path), nameFormat, name, p.colors[4]);
  }
}

// Used by both the preparation and the drawing, so the prescaled bitmap has exactly the rectangle
// and filter that are drawn later.
bool ExpGridView::ThumbPlacement(const GridLayout& l, int cell, const BitmapPtr& bitmap, RectF& dest,
                                 Interpolation& interpolation) const {
  const float bw = static_cast<float>(bitmap->Width()), bh = static_cast<float>(bitmap->Height());
  if (bw <= 0 || bh <= 0) return false;
  const RectF sq = CellSquare(l, cell);
  const float w = l.cellWidth, inner = w - Dip(6);
  // The smaller ratio fits both sides and keeps the proportions. A 256 x 192 bitmap in a 128
  // square with 122 inside scales by 122 / 256 to 122 x 91.5, centred at offsets 3 and 18.25.
  // Small bitmaps are enlarged too.
  const float s = std::min(inner / bh, inner / bw);
  const float dw = bw * s, dh = bh * s;
  const float dx = sq.left + (w - dw) * 0.5f, dy = sq.top + (w - dh) * 0.5f;
  dest = RectF{dx, dy, dx + dw, dy + dh};
  // The costlier cubic filter is used only for enlarging.
  interpolation = s > 1 ? Interpolation::HighQualityCubic : Interpolation::Linear;
  return true;
}

// Besides collecting the draws, this uploads ready thumbnails into the cache, where PaintFileCell
// finds them again in the same frame.
void ExpGridView::PrepareVisibleThumbnails(DeviceContext* dc, const GridLayout& l, int first, int last, int lead) {
  std::vector<DeviceContext::BitmapDraw> draws;
  for (int c = std::max(first, lead); c <= last; ++c) {
    const int index = IndexOfCell(c);
    if (index < 0) continue;
    DeviceContext::BitmapDraw d{ThumbnailBitmap(dc, index), RectF{}, Interpolation::Linear};
    if (d.bitmap && ThumbPlacement(l, c, d.bitmap, d.dest, d.interpolation)) draws.push_back(std::move(d));
  }
  dc->PrescaleAhead(draws.data(), draws.size());
}

// Gives for example "1920 x 1080  JPG", or the extension alone while the size is unknown.
std::wstring ExpGridView::BandText(int index, const std::wstring& path) {
  std::wstring text = UpperExtension(path);
  std::uint32_t w = 0, h = 0;
  if (SizeOf(index, path, w, h)) {
    wchar_t buffer[64];
    std::swprintf(buffer, 64, L"%u x %u  %ls", w, h, text.c_str());
    text = buffer;
  }
  // Also bounds a bare extension, which can be as long as the file name allows.
  if (text.size() > 63) text.resize(63);
  return text;
}

void ExpGridView::PaintTile(DeviceContext* dc, const GridLayout& l, int cell) {
  const GridPalette& p = palette ? *palette : kGridPaletteLight;
  const RectF sq = CellSquare(l, cell);
  const float x = sq.left, y = sq.top, h = l.cellWidth;
  Fill(dc, sq, p.colors[1]);
  // The drawing is built from fractions of the square's side, so it scales with the cell size.
  const float m = 0.03f * h, o = 0.2f * h, t = y + 0.32f * h, u = y + 0.78f * h;
  // The tab reaches 2 * m below the body's top edge. The body is drawn over it next, which hides
  // the tab's lower rounded corners.
  FillRounded(dc, RectF{x + o, y + 0.24f * h, x + o + (h - 2 * o) * 0.42f, t + 2 * m}, m, kFolderTab);
  // The up tile gives -1 here, so it is drawn as a folder. A tile with no flag in tileIsArchive is
  // a folder as well.
  const int v = cell - (hasUpTile ? 1 : 0);
  const bool archive = v >= 0 && v < static_cast<int>(tiles.size()) && v < static_cast<int>(tileIsArchive.size()) &&
                       tileIsArchive[static_cast<std::size_t>(v)];
  FillRounded(dc, RectF{x + o, t, x + h - o, u}, m, archive ? kArchiveBody : kFolderBody);
  if (archive) {
    const float left = x + 0.5f * h - 0.035f * h;
    // The teeth stop before the body's lower edge. For a side of 100 at y = 0 the body spans 32 to
    // 78 and teeth start at 36, 45, 54 and 63; one at 72 would end at 77, past the limit of 74.
    for (float top = t + 0.04f * h; top + 0.05f * h < u - 0.04f * h; top += 0.09f * h)
      Fill(dc, RectF{left, top, left + 0.07f * h, top + 0.05f * h}, kZipper);
  }
  if (cell == focusedTile) Outline(dc, sq, p.colors[2], Dip(2));
  else if (cell == hoverCell) Outline(dc, sq, p.colors[3], Dip(1.5f));
  if (!nameFormatMade) return;
  std::wstring label;
  if (hasUpTile && cell == 0) label = upTileLabel;
  else if (v >= 0 && v < static_cast<int>(tiles.size())) label = tiles[static_cast<std::size_t>(v)].name;
  Text(dc, label, nameFormat, RectF{x, y + h + Dip(2), x + h, y + h + Dip(22)}, p.colors[4]);
}

// Returns the uploaded bitmap or tries to make one. A failure is not remembered, so the next paint
// asks again and picks up a thumbnail that has become ready since.
BitmapPtr ExpGridView::ThumbnailBitmap(DeviceContext* dc, int index) {
  const auto hit = thumbBitmaps.find(index);
  if (hit != thumbBitmaps.end()) return hit->second;
  if (!engine || index < 0) return nullptr;
  vrellcore::ImageData image;
  if (!engine->TryGetThumb(static_cast<std::uint32_t>(index), image)) return nullptr;
  BitmapPtr bitmap = explorer::host::Upload(dc, image);
  if (!bitmap) return nullptr;
  thumbBitmaps[index] = bitmap;
  ++thumbUploads;
  return bitmap;
}

plat::gfx::TextFormat ExpGridView::NameFormatAt(int dpi) {
  plat::gfx::TextFormat f;
  f.family = foundation::UiFontName();
  // 12 pixels at 96 dpi, 18 at 144.
  f.sizePx = static_cast<float>(dpi) * 12.0f / 96.0f;
  f.hAlign = 1;
  f.vAlign = 1;
  f.wrap = false;
  f.trimEllipsis = true;
  return f;
}

plat::gfx::TextFormat ExpGridView::InfoFormatAt(int dpi) {
  // Starts from the name format, so family and alignment stay the same in both.
  plat::gfx::TextFormat f = NameFormatAt(dpi);
  f.sizePx = static_cast<float>(dpi) * 10.0f / 96.0f;
  f.trimEllipsis = false;
  return f;
}

void ExpGridView::EnsureTextFormats() {
  const plat::gfx::TextFormat name = NameFormatAt(dpi);
  // Comparing the name format is enough, since the info format derives from the same family and
  // dpi. Both flags fall together, and both formats are rebuilt below before anything is drawn.
  if (nameFormatMade && (nameFormat.family != name.family || std::abs(nameFormat.sizePx - name.sizePx) > 0.01f))
    nameFormatMade = infoFormatMade = false;
  if (!nameFormatMade) {
    nameFormat = name;
    nameFormatMade = true;
  }
  if (!infoFormatMade) {
    infoFormat = InfoFormatAt(dpi);
    infoFormatMade = true;
  }
}

// Asked for each visible file in every frame, so the answer is cached by path, including 0 for a
// file without a rating. A rating changed on disk shows only once its cache entry is gone.
int ExpGridView::RatingOf(const std::wstring& path) {
  const auto hit = ratingCache.find(path);
  if (hit != ratingCache.end()) return hit->second;
  int value = 0;
  if (!IsEntry(path) && !OnSlowMount(path)) {
    struct stat st {};
    // The sidecar's existence is tested first, so a file without one costs a single stat and no
    // metadata read.
    if (::stat(plat::PathToOs(metadata::SidecarPath(path)).c_str(), &st) == 0) {
      int r = -1;
      std::wstring label;
      // The -1 that stands for no rating becomes 0, which draws no stars.
      if (metadata::Read(path, &r, label)) value = std::max(0, r);
    }
  }
  ratingCache[path] = value;
  return value;
}

// Builds the tip from whatever can be learned; a part that fails leaves out its line and the rest
// remain. It runs for each frame that shows the tip.
std::vector<std::wstring> ExpGridView::InfoTipLines(int cell) {
  std::vector<std::wstring> lines;
  const int index = IndexOfCell(cell);
  if (index < 0 || !model || !model->list) return lines;
  const std::wstring path = PathOf(index);
  if (path.empty()) return lines;
  lines.push_back(GridFileName(path));
  if (!IsEntry(path) && !OnSlowMount(path)) {
    struct statx sx {};
    // statx can succeed without supplying the time, so the returned mask is checked before the
    // field is read.
    if (::statx(AT_FDCWD, plat::PathToOs(path).c_str(), 0, STATX_MTIME, &sx) == 0 && (sx.stx_mask & STATX_MTIME)) {
      const std::time_t t = static_cast<std::time_t>(sx.stx_mtime.tv_sec);
      std::tm tm {};
      if (localtime_r(&t, &tm)) {
        wchar_t buffer[40];
        // tm_year counts from 1900 and tm_mon from 0, hence the additions.
        std::swprintf(buffer, 40, L"%04u-%02u-%02u %02u:%02u:%02u", static_cast<unsigned>(tm.tm_year + 1900),
                      static_cast<unsigned>(tm.tm_mon + 1), static_cast<unsigned>(tm.tm_mday),
                      static_cast<unsigned>(tm.tm_hour), static_cast<unsigned>(tm.tm_min),
                      static_cast<unsigned>(tm.tm_sec));
        lines.emplace_back(buffer);
      }
    }
  }
  const std::wstring ext = UpperExtension(path);
  std::uint32_t w = 0, h = 0;
  if (SizeOf(index, path, w, h)) {
    wchar_t buffer[80];
    // The cast comes before the product, which is then computed in double and cannot overflow 32
    // bits: 4000 x 3000 shows as 12.00 MP.
    std::swprintf(buffer, 80, L"%u x %u (%.2f MP)  %ls", w, h, static_cast<double>(w) * h / 1000000.0, ext.c_str());
    lines.emplace_back(buffer);
  } else if (!ext.empty()) {
    lines.push_back(ext.substr(0, 79));
  }
  const std::uint64_t size = model->list->EntrySize(static_cast<std::uint64_t>(index));
  wchar_t buffer[48];
  // Below 1 MB the size is rounded up to whole KB, so 1 byte shows as 1 KB; 1572864 bytes show as
  // 1.50 MB.
  if (size < 1048576ull)
    std::swprintf(buffer, 48, L"%llu KB", static_cast<unsigned long long>((size + 1023) / 1024));
  else
    std::swprintf(buffer, 48, L"%.2f MB", static_cast<double>(size) / 1048576.0);
  lines.emplace_back(buffer);
  return lines;
}

// Takes the measured line widths, one per line, so their count also gives the height: 4 lines make
// 4 * 17 + 2 * 8 = 84 units.
RectF ExpGridView::InfoTipBox(const GridLayout& l, const std::vector<float>& widths) const {
  float widest = 0;
  for (float w : widths) widest = std::max(widest, w);
  const float pad = Dip(8);
  const float boxW = widest + 2 * pad;
  const float boxH = static_cast<float>(widths.size()) * Dip(17) + 2 * pad;
  float left = static_cast<float>(mousePos.x) + Dip(16);
  float top = static_cast<float>(mousePos.y) + Dip(20);
  // Past the right edge the box slides left, but not beyond 0; past the bottom it flips to above
  // the pointer.
  if (l.clientWidth < left + boxW) left = std::max(0.0f, l.clientWidth - boxW - Dip(4));
  if (top + boxH > l.visibleHeight + Dip(4)) top = static_cast<float>(mousePos.y) - boxH - pad;
  return RectF{left, top, left + boxW, top + boxH};
}

void ExpGridView::PaintInfoTip(DeviceContext* dc, const GridLayout& l) {
  if (!tipShown || tipCell < 0 || !gfx) return;
  // Leading tiles have no tip, since InfoTipLines describes files of the list.
  if (tipCell < LeadingCount()) return;
  const std::vector<std::wstring> lines = InfoTipLines(tipCell);
  if (lines.empty()) return;
  // The format must exist before the lines are measured, because the box is sized from those
  // widths.
  if (!tipFormatMade) {
    tipFormat = plat::gfx::TextFormat{};
    tipFormat.family = foundation::UiFontName();
    tipFormat.sizePx = Dip(12);
    tipFormat.wrap = false;
    tipFormatMade = true;
  }
  std::vector<float> widths;
  for (const std::wstring& line : lines) widths.push_back(dc->MeasureText(line, tipFormat, 4096).width);
  const RectF box = InfoTipBox(l, widths);
  const GridPalette& p = palette ? *palette : kGridPaletteLight;
  FillRounded(dc, box, Dip(4), p.colors[12]);
  if (auto* brush = explorer::host::SolidBrush(*gfx, p.colors[13]))
    dc->DrawRoundedRectangle(box, Dip(4), Dip(4), *brush, Dip(1));
  // The same padding and line height as in InfoTipBox; if they differ, the text no longer fits the
  // box.
  const float pad = Dip(8), lineH = Dip(17);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const float top = box.top + pad + static_cast<float>(k) * lineH;
    Text(dc, lines[k], tipFormat, RectF{box.left + pad, top, box.right - pad, top + lineH}, p.colors[14]);
  }
}

// The thumb's share of the track equals the view's share of the content. With a view of 600,
// content of 2400 and a track of 604, it is 151 high; at scroll 900 of 1800 it starts at (604 -
// 151) / 2 = 226.5.
RectF ExpGridView::ScrollThumbRect(const GridLayout& l) const {
  const RectF track{l.clientWidth - Dip(2) - Dip(10), 0, l.clientWidth - Dip(2), l.visibleHeight + Dip(4)};
  const float H = track.bottom - track.top;
  if (l.contentHeight <= 0) return track;
  // The divisor is at least 1, which avoids dividing by zero when the content just fits.
  const float f = std::clamp(scrollY / std::max(l.contentHeight - l.visibleHeight, 1.0f), 0.0f, 1.0f);
  // The minimum height keeps the thumb easy to grab in a long list. The travel is H - th, so even
  // an enlarged thumb ends exactly at the track's end.
  const float th = std::max(std::min(l.visibleHeight / l.contentHeight, 1.0f) * H, Dip(24));
  const float top = (H - th) * f;
  return RectF{track.left, top, track.right, top + th};
}

// Gives at most eight file squares in client pixels; leading tiles are skipped and do not count
// toward the eight.
std::vector<RECT> ExpGridView::VisibleCellRects() const {
  std::vector<RECT> out;
  if (!window) return out;
  GridLayout l;
  ComputeLayout(l);
  int first = 0, last = -1;
  VisibleRange(l, first, last);
  for (int c = first; c <= last && out.size() < 8; ++c) {
    if (IndexOfCell(c) < 0) continue;
    const RectF sq = CellSquare(l, c);
    // VisibleRange goes one row past the bottom edge, so squares that lie wholly outside the view
    // are dropped here.
    if (!(sq.top + l.cellWidth > 0 && sq.top < Dip(4) + l.visibleHeight)) continue;
    out.push_back(RECT{static_cast<LONG>(sq.left), static_cast<LONG>(sq.top), static_cast<LONG>(sq.right),
                       static_cast<LONG>(sq.bottom)});
  }
  return out;
}

// Counts over VisibleRange, so files in the extra row below the view count as well.
unsigned ExpGridView::CountVisibleReady() const {
  if (!window || !engine) return 0;
  GridLayout l;
  ComputeLayout(l);
  int first = 0, last = -1;
  VisibleRange(l, first, last);
  unsigned n = 0;
  for (int c = first; c <= last; ++c) {
    const int index = IndexOfCell(c);
    if (index < 0) continue;
    vrellcore::ImageData image;
    // An uploaded bitmap settles the question without asking the engine. Otherwise the fetched
    // image is discarded: this const method uploads and caches nothing.
    if (thumbBitmaps.count(index) || engine->TryGetThumb(static_cast<std::uint32_t>(index), image)) ++n;
  }
  return n;
}

}  // namespace explorer
