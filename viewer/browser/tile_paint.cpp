// One frame of the browser's tile view: the visible tiles only, each from the caches (icons,
// thumbnails, ratings) and never from a file; the drop marker, the scroll bar, the empty
// view's text, then the header strip and the toasts.
#include <algorithm>
#include <cmath>
#include <string>

#include "core/base/settings.h"
#include "platform/shell/shell_files.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/browser/browser_host.h"
#include "viewer/browser/browser_window.h"
#include "viewer/browser/tile_kept.h"
#include "viewer/engine/engine.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/lang.h"
#include "viewer/metadata/rating.h"
#include "viewer/shellitems/shell_paths.h"

using app::AppContext;
using foundation::Lang;

namespace browser {

using plat::gfx::BitmapPtr;
using plat::gfx::ColorF;
using plat::gfx::DeviceContext;
using plat::gfx::Interpolation;
using plat::gfx::RectF;
using render::GfxDevice;

namespace {

constexpr std::size_t kThumbBitmapCap = 1000;

constexpr ColorF kBackground{0.1804f, 0.1804f, 0.1804f, 1};
constexpr ColorF kFolderSquare{0.2235f, 0.2235f, 0.2235f, 1};
constexpr ColorF kFileSquare{0.2431f, 0.2431f, 0.2431f, 1};
constexpr ColorF kAccent{1, 0.65f, 0, 1};
constexpr ColorF kHover{1, 1, 1, 0.5f};
constexpr ColorF kMultiFill{1, 0.65f, 0, 0.18f};
constexpr ColorF kMultiOutline{1, 0.65f, 0, 0.9f};
constexpr ColorF kBadge{0, 0, 0, 0.55f};
constexpr ColorF kStar{1, 0.78f, 0.18f, 1};
constexpr ColorF kMissingGlyph{1, 0.72f, 0.15f, 1};
constexpr ColorF kFolderLabel{0.92f, 0.92f, 0.92f, 1};
constexpr ColorF kFileLabel{0.85f, 0.85f, 0.85f, 1};
constexpr ColorF kEmptyText{0.55f, 0.55f, 0.55f, 1};
constexpr ColorF kTrack{0.2431f, 0.2431f, 0.2431f, 0.7f};
constexpr ColorF kThumb{0.6f, 0.6f, 0.6f, 0.85f};
constexpr ColorF kThumbDragging{0.95f, 0.95f, 0.95f, 0.95f};

struct Painter {
  AppContext& ctx;
  BrowserWindow& b;
  GfxDevice& gfx;
  DeviceContext* dc;
  const TileLayout& l;
  float d;

  void Fill(const RectF& r, ColorF c) { dc->FillRectangle(r, *browser::host::SolidBrush(gfx, c)); }
  void Outline(const RectF& r, ColorF c, float dip) {
    dc->DrawRectangle(r, *browser::host::SolidBrush(gfx, c), dip * d);
  }
  void Text(const std::wstring& text, const RectF& r, ColorF c) {
    if (b.labelFormatMade && !text.empty()) dc->DrawText(text, b.labelFormat, r, *browser::host::SolidBrush(gfx, c));
  }

  // A tile's label in the band under its square `sq`, from its kept picture where it can be:
  // the band's rows between the square's outline and the next row's hold the view's colour
  // alone at this point, across the tile's column and half the gaps beside it.
  void Label(const std::wstring& text, const RectF& band, ColorF c, const RectF& sq) {
    if (!b.labelFormatMade || text.empty()) return;
    const RectF safe{sq.left - l.gap / 2, std::ceil(sq.bottom + 1.5f * d), sq.right + l.gap / 2,
                     std::floor(sq.top + l.rowPitch - 1.5f * d)};
    if (!DrawKeptLabel(b.kept, dc, b.labelFormat, *browser::host::SolidBrush(gfx, c), kBackground, b.dpi, text, band,
                       safe))
      Text(text, band, c);
  }

  // An icon centred at 58 % of the cell.
  bool Icon(const BitmapPtr& bitmap, const RectF& sq, float opacity) {
    if (!bitmap || bitmap->Width() == 0 || bitmap->Height() == 0) return false;
    const float w = static_cast<float>(bitmap->Width()), h = static_cast<float>(bitmap->Height());
    const float s = std::min(0.58f * l.cell / h, 0.58f * l.cell / w);
    const float dw = w * s, dh = h * s;
    const float x = sq.left + (l.cell - dw) * 0.5f, y = sq.top + (l.cell - dh) * 0.5f;
    dc->DrawBitmap(bitmap, RectF{x, y, x + dw, y + dh}, opacity,
                   s > 1 ? Interpolation::HighQualityCubic : Interpolation::Linear, nullptr);
    return true;
  }

  // Where a thumbnail goes: fitted into the square (small ones enlarged), centred.
  RectF Fitted(const plat::gfx::Bitmap& bitmap, const RectF& sq) const {
    const float w = static_cast<float>(bitmap.Width()), h = static_cast<float>(bitmap.Height());
    const float s = std::min(l.cell / h, l.cell / w);
    const float dw = w * s, dh = h * s;
    const float x = sq.left + (l.cell - dw) * 0.5f, y = sq.top + (l.cell - dh) * 0.5f;
    return RectF{x, y, x + dw, y + dh};
  }

  void Thumb(const BitmapPtr& bitmap, const RectF& sq, float opacity) {
    if (!bitmap || bitmap->Width() == 0 || bitmap->Height() == 0) return;
    const RectF dest = Fitted(*bitmap, sq);
    const float s = dest.Width() / static_cast<float>(bitmap->Width());
    Interpolation mode = s > 1 ? Interpolation::HighQualityCubic : Interpolation::Linear;
    if (browser::host::SettingsOf(ctx).values.InterpolationMode == 0) mode = Interpolation::NearestNeighbor;
    dc->DrawBitmap(bitmap, dest, opacity, mode, nullptr);
  }

  // The file square's colour, under the thumbnail when there is one. An opaque thumbnail
  // drawn at full opacity and not enlarged (the cubic filter of an enlargement may leave its
  // alpha a step under full) hides every pixel it covers whole, so only the bands beside it
  // are filled: its pixels are then written once a frame instead of twice. The bands reach
  // the whole pixels inside the thumbnail's edges, so a pixel an edge crosses still gets the
  // square's colour under the picture's share of it.
  void FileSquare(const RectF& sq, const BitmapPtr& thumb, float opacity) {
    const RectF cover = thumb && thumb->Width() && thumb->Height() ? Fitted(*thumb, sq) : RectF{};
    if (!thumb || cover.Width() <= 0 || cover.Width() > static_cast<float>(thumb->Width()) || opacity < 1 ||
        !thumb->IsOpaque()) {
      Fill(sq, kFileSquare);
      return;
    }
    const float top = std::ceil(cover.top), bottom = std::floor(cover.bottom);
    const float left = std::ceil(cover.left), right = std::floor(cover.right);
    if (top >= bottom || left >= right) {
      Fill(sq, kFileSquare);
      return;
    }
    if (sq.top < top) Fill(RectF{sq.left, sq.top, sq.right, top}, kFileSquare);
    if (bottom < sq.bottom) Fill(RectF{sq.left, bottom, sq.right, sq.bottom}, kFileSquare);
    if (sq.left < left) Fill(RectF{sq.left, top, left, bottom}, kFileSquare);
    if (right < sq.right) Fill(RectF{right, top, sq.right, bottom}, kFileSquare);
  }

  void FolderTileAt(int t, const FolderTile& tile, const RectF& sq, const RectF& band) {
    Fill(sq, kFolderSquare);
    Icon(BrowserWindow::SystemIconBitmap(ctx, dc, tile.iconIndex), sq, 1);
    const int k = static_cast<int>(&tile - b.folderTiles.data());
    if (k == b.focusedFolderTile) Outline(sq, kAccent, 3);
    else if (t == b.hoverTile) Outline(sq, kHover, 1.5f);
    Label(tile.label, band, kFolderLabel, sq);
  }

  void FileTileAt(int t, int f, const RectF& sq, const RectF& band) {
    const std::wstring path = b.playlistView ? b.playlistItems[static_cast<std::size_t>(f)]
                                             : browser::host::Files(ctx).PathAt(static_cast<std::uint64_t>(f));
    const bool missing = b.playlistView && b.missingItems.count(path);
    const float opacity = missing ? 0.35f : 1.0f;
    if (b.playlistView) {
      BitmapPtr thumb = BrowserWindow::ProbeThumbBitmap(ctx, dc, path);
      FileSquare(sq, thumb, opacity);
      if (thumb) {
        Thumb(thumb, sq, opacity);
      } else {
        const auto icon = b.probeIcons.find(path);
        if (icon != b.probeIcons.end() && icon->second >= 0)
          Icon(BrowserWindow::SystemIconBitmap(ctx, dc, icon->second), sq, opacity);
      }
    } else {
      const BitmapPtr thumb = BrowserWindow::EngineThumbBitmap(ctx, dc, f);
      FileSquare(sq, thumb, opacity);
      Thumb(thumb, sq, opacity);
      // The engine keeps its last few hundred thumbnails: one made while the rest of a long
      // list was prefetched may be gone before this tile was first drawn, so it is asked for
      // again (the engine skips a request in flight and remembers a failed one).
      if (!thumb && browser::host::EngineOf(ctx) && !browser::host::EngineOf(ctx)->IsThumbFailed(f))
        browser::host::EngineOf(ctx)->RequestThumb(f, 0);
    }
    if (missing && b.labelFormatMade) {
      const RectF badge{sq.right - 3 * d - 18 * d, sq.top + 3 * d, sq.right - 3 * d, sq.top + 3 * d + 18 * d};
      Fill(badge, kBadge);
      Text(L"\u26A0", badge, kMissingGlyph);
    }
    if (b.multiSelection.count(f)) {
      Fill(sq, kMultiFill);
      Outline(sq, kMultiOutline, 2);
    }
    if (f == b.selectedIndex) Outline(sq, kAccent, 3);
    else if (t == b.hoverTile) Outline(sq, kHover, 1.5f);
    const int r = BrowserWindow::RatingOf(ctx, path);
    if (r > 0 && b.labelFormatMade) {
      const RectF badge{sq.left + 3 * d, sq.top + 3 * d, sq.left + 3 * d + 12 * d * r + 6 * d, sq.top + 3 * d + 16 * d};
      Fill(badge, kBadge);
      Text(std::wstring(static_cast<std::size_t>(r), L'\u2605'), badge, kStar);
    }
    Label(shellitems::ItemDisplayName(path), band, kFileLabel, sq);
  }

  // Engine thumbnails far from the screen are let go once many are uploaded: scrolling
  // through a long list keeps a bounded number of bitmaps.
  void TrimThumbBitmaps(int first, int last) {
    if (b.thumbBitmaps.size() < kThumbBitmapCap) return;
    const int lo = first - 2 * l.columns, hi = last + 2 * l.columns;
    for (auto it = b.thumbBitmaps.begin(); it != b.thumbBitmaps.end();) {
      const int t = BrowserWindow::TileOfFileIndex(ctx, it->first);
      it = t < lo || t > hi ? b.thumbBitmaps.erase(it) : std::next(it);
    }
  }

  float TileX(int t) const { return l.leftX + static_cast<float>(t % l.columns) * (l.cell + l.gap); }
  float TileY(int t) const { return 16 * d + 48 * d + static_cast<float>(t / l.columns) * l.rowPitch - b.scrollY; }
  // Whether the tile draws its square: a folder tile or a file tile always does, in an opaque colour.
  bool HasSquare(int t) const {
    return BrowserWindow::FolderTileAt(ctx, t) != nullptr || BrowserWindow::FileIndexOfTile(ctx, t) >= 0;
  }

  // The view's colour everywhere but on the whole pixels inside the squares of the visible
  // tiles: each square's opaque colour (or its opaque picture) replaces those pixels anyway, so
  // they are written once a frame instead of twice. A pixel a square's edge crosses still gets
  // the view's colour under the square's share of it, and every fill is of whole pixels, so the
  // pixels are those of one fill over the whole view.
  void Background(const RectF& view, int first, int last) {
    const auto fill = [&](float left, float top, float right, float bottom) {
      if (right > left && bottom > top) Fill(RectF{left, top, right, bottom}, kBackground);
    };
    float done = view.top;  // rows above are filled
    for (int row = first / l.columns; first <= last && row <= last / l.columns; ++row) {
      const int t0 = row * l.columns;
      const float y = TileY(t0);
      const float top = std::max(std::ceil(y), done), bottom = std::min(std::floor(y + l.cell), view.bottom);
      if (bottom <= top) continue;
      fill(view.left, done, view.right, top);
      float x = view.left;
      for (int t = std::max(t0, first); t <= std::min(t0 + l.columns - 1, last); ++t) {
        const float left = std::max(std::ceil(TileX(t)), x), right = std::min(std::floor(TileX(t) + l.cell), view.right);
        if (right <= left || !HasSquare(t)) continue;
        fill(x, top, left, bottom);
        x = right;
      }
      fill(x, top, view.right, bottom);
      done = bottom;
    }
    fill(view.left, done, view.right, view.bottom);
  }

  void Tiles(int first, int last) {
    TrimThumbBitmaps(first, last);
    for (int t = first; t <= last; ++t) {
      const float x = TileX(t), y = TileY(t);
      const RectF sq{x, y, x + l.cell, y + l.cell};
      const RectF band{x, y + l.cell + 2 * d, x + l.cell, y + l.cell + 18 * d};
      if (const FolderTile* tile = BrowserWindow::FolderTileAt(ctx, t)) {
        FolderTileAt(t, *tile, sq, band);
        continue;
      }
      const int f = BrowserWindow::FileIndexOfTile(ctx, t);
      if (f >= 0) FileTileAt(t, f, sq, band);
    }
  }

  void DropMarker() {
    if (!b.playlistView || !b.playlistDragging || b.dropSlot < 0 || l.tileCount <= 0) return;
    const int slot = b.dropSlot;
    float x = 0;
    int row = 0;
    if (slot < l.tileCount) {
      x = l.leftX + static_cast<float>(slot % l.columns) * (l.cell + l.gap) - l.gap / 2;
      row = slot / l.columns;
    } else {
      const int lastTile = l.tileCount - 1;
      x = l.leftX + static_cast<float>(lastTile % l.columns) * (l.cell + l.gap) + l.cell + l.gap / 2;
      row = lastTile / l.columns;
    }
    const float y = 16 * d + 48 * d + static_cast<float>(row) * l.rowPitch - b.scrollY;
    Fill(RectF{x - 1.5f * d, y, x + 1.5f * d, y + l.tileHeight}, kAccent);
  }

  // A rounded bar on whole pixel columns: the painter draws only its rounded ends, each as a
  // short bar with the same end (its edges in the end's rows are the same) clipped to the
  // end's rows, and the rows between, which it would cover whole, are a plain fill of the same
  // bytes. The painter's fill of a bar hundreds of rows tall goes to its thread pool, whose
  // wakes cost more than the fill.
  void RoundedBar(const RectF& r, float radius, ColorF c) {
    const plat::gfx::SolidColorBrush& brush = *browser::host::SolidBrush(gfx, c);
    const float straightTop = std::ceil(r.top + radius), straightBottom = std::floor(r.bottom - radius);
    if (r.left != std::floor(r.left) || r.right != std::floor(r.right) || straightBottom <= straightTop) {
      dc->FillRoundedRectangle(r, radius, radius, brush);
      return;
    }
    const float left = r.left - 1, right = r.right + 1;
    // Each short bar's other end starts two rows past the clip.
    dc->PushAxisAlignedClip(RectF{left, std::floor(r.top), right, straightTop});
    dc->FillRoundedRectangle(RectF{r.left, r.top, r.right, std::min(r.bottom, straightTop + radius + 2)}, radius,
                             radius, brush);
    dc->PopAxisAlignedClip();
    dc->FillRectangle(RectF{r.left, straightTop, r.right, straightBottom}, brush);
    dc->PushAxisAlignedClip(RectF{left, straightBottom, right, std::ceil(r.bottom)});
    dc->FillRoundedRectangle(RectF{r.left, std::max(r.top, straightBottom - radius - 2), r.right, r.bottom}, radius,
                             radius, brush);
    dc->PopAxisAlignedClip();
  }

  void ScrollBar() {
    if (!(l.contentHeight > l.viewHeight + 0.5f)) return;
    const float right = l.clientWidth - 8 * d, left = right - 12 * d;
    const float top = 48 * d + 8 * d, bottom = 48 * d + l.viewHeight - 8 * d;
    const float length = bottom - top;
    if (length <= 0) return;
    RoundedBar(RectF{left, top, right, bottom}, 4 * d, kTrack);
    const float thumb = std::min(length, std::max(24 * d, length * l.viewHeight / l.contentHeight));
    const float p = std::clamp(b.scrollY / (l.contentHeight - l.viewHeight), 0.0f, 1.0f);
    const float y = top + (length - thumb) * p;
    RoundedBar(RectF{left, y, right, y + thumb}, 4 * d, b.thumbDragging ? kThumbDragging : kThumb);
  }

  void EmptyText() {
    if (l.tileCount > 0) return;
    const wchar_t* key = b.playlistView                                                   ? L"Playlist.Empty"
                         : !b.filterText.empty() && browser::host::Files(ctx).Count() > 0 ? L"Browser.FilterNoMatch"
                                                                                          : L"Browser.Empty";
    RECT client{};
    GetClientRect(b.viewWnd, &client);
    Text(Lang(key), RectF{0, 0, static_cast<float>(client.right), static_cast<float>(client.bottom)}, kEmptyText);
  }
};

}  // namespace

void BrowserRenderCallback(void* user, DeviceContext* dc) {
  if (user && dc) BrowserWindow::PaintTiles(*static_cast<AppContext*>(user), dc);
}

void BrowserWindow::PaintTiles(AppContext& ctx, DeviceContext* dc) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (!b.frameWnd || !b.gfx || !dc) return;
  GfxDevice& gfx = *b.gfx;
  if (browser::host::DeviceGeneration(gfx) != b.gfxGeneration) {
    b.thumbBitmaps.clear();
    b.iconBitmaps.clear();
    b.probeBitmaps.clear();
    b.kept.Clear();
    b.gfxGeneration = browser::host::DeviceGeneration(gfx);
  }
  if (b.playlistView) ++b.playlistPaintSerial;
  TileLayout l;
  BrowserWindow::ComputeTileLayout(l, ctx);
  RECT client{};
  GetClientRect(b.viewWnd, &client);
  BrowserWindow::EnsureLabelFormat(ctx);
  Painter p{ctx, b, gfx, dc, l, static_cast<float>(b.dpi) / 96.0f};
  int first = 0, last = -1;
  if (l.tileCount > 0) BrowserWindow::VisibleTileRange(ctx, l, first, last);
  p.Background(RectF{0, 0, static_cast<float>(client.right), static_cast<float>(client.bottom)}, first, last);
  if (l.tileCount > 0) p.Tiles(first, last);
  p.DropMarker();
  p.ScrollBar();
  p.EmptyText();
  BrowserWindow::PaintHeader(ctx, dc, l);
  b.toast.Paint(gfx, b.viewWnd, b.dpi, false);
  b.toast.PaintBoundaryPrompt(gfx, b.dpi, false);
}

int BrowserWindow::RatingOf(AppContext& ctx, const std::wstring& path) {
  BrowserWindow& b = browser::host::Browser(ctx);
  const auto hit = b.ratingCache.find(path);
  if (hit != b.ratingCache.end()) return hit->second;
  int rating = 0;
  const std::wstring archive = browser::host::Files(ctx).ArchivePath();
  const bool inArchive = !archive.empty() && path.size() > archive.size() + 2 &&
                         path.compare(0, archive.size(), archive) == 0 && path.compare(archive.size(), 2, L"::") == 0;
  const std::size_t cut = path.find_last_of(L'/');
  const std::wstring folder = cut == std::wstring::npos ? std::wstring() : path.substr(0, cut == 0 ? 1 : cut);
  // A slow mount is never read while painting.
  if (!inArchive && !folder.empty() && !plat::shellfs::IsRemote(plat::PathToOs(folder)) &&
      plat::ShellPathAttributes(metadata::SidecarPath(path)) != INVALID_FILE_ATTRIBUTES) {
    int r = -1;
    std::wstring label;
    if (metadata::Read(path, &r, label) && r > 0) rating = std::min(r, 5);
  }
  b.ratingCache[path] = rating;
  return rating;
}

}  // namespace browser
