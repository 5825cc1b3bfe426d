// The panel's rows laid out and composed. Rebuild measures every row (a one-line row by its
// fixed height, a block row by its layout) and places them; the text of a row is laid out and
// drawn only when a band it touches is composed. A one-line row's label and value are finished
// apart, so that the next picture's new values draw only themselves, and the rows a rebuild
// keeps are taken as the composition it replaces made them ready. A band's rows are drawn
// once, each in its own colour, onto an ink layer (block rows with their four-fold halo onto a
// layer of their own); the halo is worked out from the ink's coverage and both are composed
// into the panel's buffer.
#include "viewer/metadata/panel/panel_canvas.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/base/perf_log.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/text_layout.h"
#include "platform/sys/band_pool.h"
#include "viewer/app/app_context.h"
#include "viewer/foundation/lang.h"
#include "viewer/metadata/exif_panel.h"
#include "viewer/metadata/panel/panel_geometry.h"
#include "viewer/metadata/panel/panel_halo.h"
#include "viewer/render/gfx_device.h"
#include "viewer/window/frame_flow.h"

using app::AppContext;

namespace metadata {

using plat::gfx::BitmapOptions;
using plat::gfx::BitmapPtr;
using plat::gfx::ColorF;
using plat::gfx::DeviceContext;
using plat::gfx::Matrix;
using plat::gfx::RectF;
using plat::gfx::RowSpan;
using plat::gfx::SolidColorBrush;
using plat::gfx::TextFormat;
using plat::gfx::TextLayoutPtr;
using render::GfxDevice;

namespace {

constexpr float kMaxBitmapSide = 16384.0f;
constexpr float kHaloAlpha = 0.12f;
constexpr int kHaloReach = 3;  // px the halo reaches beyond the ink
constexpr auto kFormat = plat::gfx::PixelFormat::Bgra8Premultiplied;

// A cache key of a format's font and some numbers, then a text: fixed-length fields first, so
// no two keys run together. Each number goes in by its bits, exactly.
std::wstring KeyOf(const TextFormat& f, std::initializer_list<float> numbers, const std::wstring& text) {
  std::wstring key;
  key.reserve(2 * (numbers.size() + 2) + f.family.size() + text.size() + 1);
  for (const float v : numbers) {
    const auto bits = std::bit_cast<std::uint32_t>(v);
    key += static_cast<wchar_t>(bits >> 16);
    key += static_cast<wchar_t>(bits & 0xffff);
  }
  key += static_cast<wchar_t>(f.weight);
  key += f.wrap ? L'w' : L'n';
  key += static_cast<wchar_t>(f.family.size());
  key += f.family;
  key += text;
  return key;
}

// Layouts by text, format and width: the labels and values that come back from picture to
// picture (section titles, a camera's make and model, "Auto", "Normal") are shaped once.
class LayoutCache {
 public:
  TextLayoutPtr Get(const plat::gfx::TextFactory* factory, const std::wstring& text, const TextFormat& f,
                    float width) {
    const std::wstring key = KeyOf(f, {f.sizePx, width}, text);
    if (const auto hit = index_.find(key); hit != index_.end()) {
      entries_.splice(entries_.begin(), entries_, hit->second);
      return hit->second->second;
    }
    TextLayoutPtr layout;
    if (FAILED(plat::gfx::CreateTextLayout(factory, text, f, width, 100000, layout)) || !layout) return nullptr;
    ++made_;
    entries_.emplace_front(key, layout);
    index_[key] = entries_.begin();
    if (entries_.size() > kEntries) {
      index_.erase(entries_.back().first);
      entries_.pop_back();
    }
    return layout;
  }
  std::size_t Size() const { return entries_.size(); }
  std::uint64_t Made() const { return made_; }

 private:
  static constexpr std::size_t kEntries = 1024;
  std::list<std::pair<std::wstring, TextLayoutPtr>> entries_;
  std::unordered_map<std::wstring, std::list<std::pair<std::wstring, TextLayoutPtr>>::iterator> index_;
  std::uint64_t made_ = 0;
};

// The baseline of a layout's first line below its top.
float FirstBaseline(const plat::gfx::TextLayout& layout) {
  plat::gfx::TextLineMetrics line{};
  std::uint32_t count = 0;
  return SUCCEEDED(layout.GetLineMetrics(&line, 1, &count)) ? line.top + line.baseline : 0.0f;
}

// One line row's pixels as the panel shows it: its halo with its text over it, on the rows
// of the bitmap from `top` (relative to the row's whole-pixel top) and the columns from
// `left`, with each tile row's non-transparent columns. Only the pixels within a row's span
// are written and read.
struct Tile {
  int top = 0, left = 0;
  std::uint32_t width = 0, height = 0;
  float baseline = 0;  // the text's first baseline below its top
  std::unique_ptr<std::uint32_t[]> pixels;
  std::vector<RowSpan> spans;  // relative to `left`
  std::size_t Bytes() const {
    return static_cast<std::size_t>(width) * height * 4 + spans.size() * sizeof(RowSpan) + 64;
  }
};
using TilePtr = std::shared_ptr<const Tile>;

// One tile row laid on a row of the buffer.
struct LaidPiece {
  TilePtr tile;  // held, so that no other tile takes its address while the record lasts
  int row = 0;
  bool operator==(const LaidPiece& o) const { return tile == o.tile && row == o.row; }
};

// Pixels of the rows' bitmap, kept for the next rebuild once no bitmap reads them, and the
// columns each row holds non-transparent now. A row's pixels are what the tile rows recorded
// for it laid there in order (when `known`): tiles do not change, so a later composition
// laying the same tile rows there finds that row already as it would make it.
struct PixelBuffer {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
  std::vector<RowSpan> spans;
  std::vector<std::vector<LaidPiece>> laid;
  std::vector<std::uint8_t> known;
};

// Finished texts by text, format, width, colour, left and place within a pixel: the rows that
// come back (the same picture, the same camera's labels and values) are composed from these.
class TileCache {
 public:
  // `lead` is, for a value beside its label, the label's baseline: the two share the line's,
  // the lower of theirs, so it moves the value.
  static std::wstring Key(const std::wstring& text, const TextFormat& f, float width, ColorF colour, float x,
                          float fracY, float lead = 0) {
    return KeyOf(f, {f.sizePx, width, colour.r, colour.g, colour.b, colour.a, x, fracY, lead}, text);
  }
  TilePtr Find(const std::wstring& key) {
    const auto hit = index_.find(key);
    if (hit == index_.end()) return nullptr;
    entries_.splice(entries_.begin(), entries_, hit->second);
    return hit->second->second;
  }
  void Put(const std::wstring& key, TilePtr tile) {
    bytes_ += tile->Bytes();
    entries_.emplace_front(key, std::move(tile));
    index_[key] = entries_.begin();
    while (bytes_ > kBudget && entries_.size() > 1) {
      bytes_ -= entries_.back().second->Bytes();
      index_.erase(entries_.back().first);
      entries_.pop_back();
    }
  }

 private:
  static constexpr std::size_t kBudget = 48u * 1024 * 1024;
  std::list<std::pair<std::wstring, TilePtr>> entries_;
  std::unordered_map<std::wstring, std::list<std::pair<std::wstring, TilePtr>>::iterator> index_;
  std::size_t bytes_ = 0;
};

// What of a line row a placed text is. A row with a label and a value places both, each with
// a tile of its own, so that the next picture's new value leaves its label's tile as it is.
// The value goes where it starts in the whole "label  value" line; one that does not fit
// there on one line is shown as that whole line instead, wrapping under its label.
enum class Piece : std::uint8_t {
  kLine,    // the row's whole text
  kLabel,   // the label, its value placed next
  kValue,   // the value beside its label
  kJoined,  // a value shown within its label's line: nothing of its own
};

struct Placed {
  std::size_t row;
  float top;          // the row's top
  float y;            // the text's top: the row's, or lower where the line's baseline moves it down
  std::wstring text;  // a line row's text, as `piece` says
  TextLayoutPtr layout;
  float bottom = 0;  // y + the layout's height, once laid out
  TilePtr tile;      // a line row's finished pixels, once made
  Piece piece = Piece::kLine;
  float x = 0;       // where the text starts, once known
  std::wstring key;  // its tile's key, once known
};

// A rows' bitmap and everything its bands are composed with: a rebuild makes a new one and
// puts it in place of the current one only once it is composed, so a failed rebuild leaves
// the current bitmap with its own rows, fonts, metrics and colours for later scrolls.
struct Composition {
  std::weak_ptr<plat::gfx::Bitmap> bitmap;
  std::shared_ptr<PixelBuffer> buffer;
  std::vector<ExifPanel::Row> rows;
  std::vector<Placed> placed;
  TextFormat regular, semiBold;
  Metrics m{};
  float textWidth = 0;
  ColorF text, accent, halo;
  int composedTop = 0, composedBottom = 0;
  std::wstring style;  // all of the above that the texts' pixels depend on, as a key
  // While a rebuild composes this: the rows it replaces, when of the same style.
  const Composition* earlier = nullptr;
};

struct Canvas {
  LayoutCache layouts;
  TileCache tiles;
  std::uint64_t tilesMade = 0;
  std::uint64_t rowsLaid = 0;
  bool valuesBeside = true;
  std::shared_ptr<PixelBuffer> pool[2];
  std::vector<std::vector<LaidPiece>> bandPieces;  // the tile rows of a band's rows, while it is laid
  Composition now;  // the current rows' bitmap
  // The band layers, kept from one band to the next, and the context that draws them.
  BitmapPtr ink, blocks;
  std::unique_ptr<DeviceContext> layerContext;
};

Canvas& TheCanvas() {
  static Canvas canvas;
  return canvas;
}

// A buffer for w x h pixels that no bitmap reads any more, else a new one.
std::shared_ptr<PixelBuffer> TakeBuffer(Canvas& c, std::uint32_t w, std::uint32_t h) {
  for (std::shared_ptr<PixelBuffer>& b : c.pool)
    if (b && b.use_count() == 1 && b->width == w && b->height >= h) return b;
  for (std::shared_ptr<PixelBuffer>& b : c.pool) {
    if (b && b.use_count() > 1) continue;
    b = std::make_shared<PixelBuffer>();
    b->width = w;
    b->height = h;
    b->pixels.assign(static_cast<std::size_t>(w) * h * 4, 0);
    b->spans.assign(h, {});
    b->laid.assign(h, {});
    b->known.assign(h, 0);
    return b;
  }
  auto b = std::make_shared<PixelBuffer>();  // both still read: one more, not kept
  b->width = w;
  b->height = h;
  b->pixels.assign(static_cast<std::size_t>(w) * h * 4, 0);
  b->spans.assign(h, {});
  b->laid.assign(h, {});
  b->known.assign(h, 0);
  return b;
}

// A band layer of at least w x h that `dc` can draw into.
bool TakeLayer(DeviceContext* dc, BitmapPtr& layer, std::uint32_t w, std::uint32_t h) {
  if (layer && layer->Domain() == dc->Domain() && layer->Width() == w && layer->Height() >= h) return true;
  layer.reset();
  BitmapOptions options;
  options.target = true;
  return SUCCEEDED(dc->CreateBitmap({w, h}, nullptr, 0, kFormat, options, nullptr, layer)) && layer;
}

// The context the band layers are drawn with: one of its own on the frame's device, so that
// drawing them neither lays the frame's held draws early nor ends their hold and the frame's
// painting of its target.
DeviceContext* LayerContext(Canvas& c, DeviceContext* frame) {
  if (!c.layerContext || c.layerContext->GetDevice() != frame->GetDevice())
    c.layerContext = std::make_unique<DeviceContext>(frame->GetDevice());
  return c.layerContext.get();
}

// Draws into `target`'s first `rows` rows and `columns` columns, cleared first, with the
// band's top at `top` of the bitmap, through the layer context. False when the drawing failed.
template <typename Draw>
bool DrawBand(DeviceContext* dc, const BitmapPtr& target, std::uint32_t columns, std::uint32_t rows, float top,
              const Draw& draw) {
  dc->SetTarget(target);
  dc->BeginDraw();
  dc->SetTransform(Matrix::Identity());
  dc->PushAxisAlignedClip(RectF{0, 0, static_cast<float>(columns), static_cast<float>(rows)});
  dc->Clear({0, 0, 0, 0});
  dc->SetTransform(Matrix::Translation(0, -top));
  draw();
  dc->SetTransform(Matrix::Identity());
  dc->PopAxisAlignedClip();
  const HRESULT hr = dc->EndDraw();
  dc->SetTarget(nullptr);
  return SUCCEEDED(hr);
}

// The rows a line row's tile takes: its text's height and the halo's reach above and below,
// at most a bitmap's side (a longer text is cut there, as the bitmap is).
int TileRows(const Placed& p) {
  const float rows = std::ceil(p.bottom) - std::floor(p.y) + 2 * kHaloReach + 1;
  return static_cast<int>(std::min(rows, kMaxBitmapSide));
}

// Makes the tiles of `rows` (laid out, without one): each drawn onto its own slot of the
// ink layer, far enough from the others for the halo, then composed under its halo.
bool MakeTileBatch(Canvas& c, const Composition& s, DeviceContext* frame, const std::vector<Placed*>& rows) {
  if (rows.empty()) return true;
  DeviceContext* const dc = LayerContext(c, frame);
  const std::uint32_t w = s.buffer->width;
  std::vector<int> slotTop(rows.size()), slotRows(rows.size());
  int total = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    slotTop[i] = total;
    slotRows[i] = TileRows(*rows[i]);
    total += slotRows[i];
  }
  if (!TakeLayer(dc, c.ink, w, static_cast<std::uint32_t>(total))) return false;
  std::shared_ptr<SolidColorBrush> text, accent;
  if (FAILED(dc->CreateSolidColorBrush(s.text, text)) || FAILED(dc->CreateSolidColorBrush(s.accent, accent)))
    return false;
  // The columns the rows' ink can reach: their widest line, and two ems and more beside it
  // for what a glyph draws beyond its advance. Only these are cleared, drawn and read.
  float widest = 0;
  for (const Placed* p : rows) {
    plat::gfx::TextMetrics tm{};
    if (SUCCEEDED(p->layout->GetMetrics(&tm))) widest = std::max(widest, tm.widthIncludingTrailingWhitespace);
  }
  // Each text is drawn from within a pixel of the margin (a value beside its label moved left
  // by whole pixels), so that the slots' columns are those of the widest text.
  std::vector<int> shift(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i)
    shift[i] = std::max(0, static_cast<int>(std::floor(rows[i]->x - s.m.P)));
  const float reach = std::ceil(s.m.P + 1 + widest + 2 * s.regular.sizePx) + 8;
  const std::uint32_t cols = reach < static_cast<float>(w) ? static_cast<std::uint32_t>(reach) : w;
  const bool drawn = DrawBand(dc, c.ink, cols, static_cast<std::uint32_t>(total), 0, [&] {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const Placed& p = *rows[i];
      const ExifPanel::Row& row = s.rows[p.row];
      // Moved by whole pixels only, so the text falls within its pixels as it will on screen.
      dc->SetTransform(Matrix::Translation(static_cast<float>(-shift[i]),
                                           static_cast<float>(slotTop[i] + kHaloReach) - std::floor(p.y)));
      p.layout->Draw(*dc, p.x, p.y, row.isSubLabel || row.isLink ? *accent : *text);
    }
  });
  const std::uint8_t* ink = nullptr;
  std::uint32_t pitch = 0;
  if (!drawn || !c.ink->Map(ink, pitch)) return false;
  std::vector<std::shared_ptr<Tile>> made(rows.size());
  const auto makeTile = [&](std::size_t i) {
    auto tile = std::make_shared<Tile>();
    const auto h = static_cast<std::uint32_t>(slotRows[i]);
    const std::uint8_t* slot = ink + static_cast<std::size_t>(slotTop[i]) * pitch;
    // The tile's columns: its ink's and the halo's reach beside them. Outside them the slot
    // is transparent, so the halo of those columns alone is the halo of the whole row.
    std::vector<RowSpan> spans(h);
    plat::gfx::FindRowSpans(slot, pitch, cols, h, spans.data());
    std::uint32_t left = cols, right = 0;
    for (const RowSpan& sp : spans)
      if (sp.left < sp.right) left = std::min(left, sp.left), right = std::max(right, sp.right);
    if (left >= right) left = right = 0;
    left = left > static_cast<std::uint32_t>(kHaloReach) ? left - kHaloReach : 0;
    // No further than the buffer's last column once moved back to the text's place.
    right = std::min({cols, right + kHaloReach, w - std::min(w, static_cast<std::uint32_t>(shift[i]))});
    left = std::min(left, right);
    std::fill(spans.begin(), spans.end(), RowSpan{});
    tile->top = -kHaloReach;
    tile->left = static_cast<int>(left) + shift[i];
    tile->width = right - left;
    tile->height = h;
    tile->pixels = std::make_unique_for_overwrite<std::uint32_t[]>(static_cast<std::size_t>(tile->width) * h);
    if (tile->width > 0)
      ComposeHaloRows(slot + static_cast<std::size_t>(left) * 4, nullptr, pitch, tile->width, h, kHaloAlpha, 0, h,
                      reinterpret_cast<std::uint8_t*>(tile->pixels.get()), tile->width * 4, spans.data());
    tile->spans = std::move(spans);
    tile->baseline = FirstBaseline(*rows[i]->layout);
    made[i] = std::move(tile);
  };
  // A few rows (the next picture's changed values) take less than waking the pool's threads.
  constexpr std::size_t kPooledTiles = 16;
  if (rows.size() < kPooledTiles)
    for (std::size_t i = 0; i < rows.size(); ++i) makeTile(i);
  else
    plat::RunBands(rows.size(), makeTile);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    Placed& p = *rows[i];
    p.tile = made[i];
    c.tiles.Put(p.key, p.tile);
    ++c.tilesMade;
  }
  return true;
}

// The tiles of `rows` in batches whose slots fit one ink layer.
bool MakeTiles(Canvas& c, const Composition& s, DeviceContext* dc, const std::vector<Placed*>& rows) {
  std::vector<Placed*> batch;
  int total = 0;
  for (Placed* p : rows) {
    const int n = TileRows(*p);
    if (!batch.empty() && total + n > static_cast<int>(kMaxBitmapSide)) {
      if (!MakeTileBatch(c, s, dc, batch)) return false;
      batch.clear();
      total = 0;
    }
    batch.push_back(p);
    total += n;
  }
  return MakeTileBatch(c, s, dc, batch);
}

// A line row's text with its tile when one is kept, else laid out `width` wide. False when
// it could not be laid out.
bool TakeLineText(Canvas& c, GfxDevice& gfx, Placed& p, const TextFormat& format, float width) {
  p.tile = c.tiles.Find(p.key);
  if (p.tile) return true;
  p.layout = c.layouts.Get(gfx.dwriteFactory.get(), p.text, format, width);
  plat::gfx::TextMetrics tm{};
  if (p.layout && SUCCEEDED(p.layout->GetMetrics(&tm))) return true;
  p.layout.reset();
  return false;
}

// How far a taken line text goes down, from its tile or its layout.
void SetBottom(const Composition& s, Placed& p) {
  plat::gfx::TextMetrics tm{};
  if (p.tile)
    p.bottom = std::floor(p.y) + static_cast<float>(p.tile->top + static_cast<int>(p.tile->height) - 1 - kHaloReach);
  else if (p.layout && SUCCEEDED(p.layout->GetMetrics(&tm)))
    p.bottom = p.y + std::max(tm.height, s.m.R);
}

// Places a row's value beside its label, with its tile or its layout there, and moves both
// down to the baseline of the whole line: false (nothing taken) when the value does not fit
// on one line there, or the label does not, and the row is shown as its whole line. The label
// is then drawn with its two spaces, so that it holds the line's first part as a whole.
bool PlaceValueBeside(Canvas& c, const Composition& s, GfxDevice& gfx, Placed& label, Placed& value,
                      const TextFormat& format, ColorF colour) {
  std::wstring leadText = label.text + L"  ";
  const TextLayoutPtr lead = c.layouts.Get(gfx.dwriteFactory.get(), leadText, format, s.textWidth);
  plat::gfx::TextMetrics tm{};
  if (!lead || FAILED(lead->GetMetrics(&tm)) || tm.lineCount != 1) return false;
  const float room = s.textWidth - tm.widthIncludingTrailingWhitespace;
  if (!(room > 0)) return false;
  const float leadBaseline = FirstBaseline(*lead);
  value.x = s.m.P + tm.widthIncludingTrailingWhitespace;
  // A kept tile was made where the value fitted: the key holds its place and room.
  value.key = TileCache::Key(value.text, format, room, colour, value.x, value.y - std::floor(value.y), leadBaseline);
  if (!TakeLineText(c, gfx, value, format, room) ||
      (!value.tile && !(SUCCEEDED(value.layout->GetMetrics(&tm)) && tm.lineCount == 1))) {
    value.layout.reset();
    return false;
  }
  const float valueBaseline = value.tile ? value.tile->baseline : FirstBaseline(*value.layout);
  const float baseline = std::max(leadBaseline, valueBaseline);
  value.y += baseline - valueBaseline;
  SetBottom(s, value);
  label.text = std::move(leadText);
  label.layout = lead;
  label.y += baseline - leadBaseline;
  return true;
}

// A line row's whole text: its label and value with two spaces between, or the one it has.
std::wstring WholeLine(const ExifPanel::Row& row) {
  return row.value.empty() ? row.label : row.label + L"  " + row.value;
}

bool SameRow(const ExifPanel::Row& a, const ExifPanel::Row& b) {
  return a.label == b.label && a.value == b.value && a.isHeader == b.isHeader && a.isBlock == b.isBlock &&
         a.isSubLabel == b.isSubLabel && a.isLink == b.isLink;
}

// Takes the texts of the row at `at` as `earlier` made them ready (their places, keys and
// tiles or layouts) when it holds the same row at the same place: the rows a next picture
// keeps are taken without a lookup. False when it holds no such row ready.
bool TakeFromEarlier(const Composition& earlier, Composition& s, std::size_t at) {
  const float top = s.placed[at].top;
  const auto it = std::lower_bound(earlier.placed.begin(), earlier.placed.end(), top,
                                   [](const Placed& e, float t) { return e.top < t; });
  if (it == earlier.placed.end() || it->top != top || it->key.empty() || (!it->tile && !it->layout) ||
      !SameRow(earlier.rows[it->row], s.rows[s.placed[at].row]))
    return false;
  // A row with a label and a value is placed as two texts, in both or in neither.
  const bool pair = it + 1 != earlier.placed.end() && it[1].top == top &&
                    (it[1].piece == Piece::kValue || it[1].piece == Piece::kJoined);
  const std::size_t count = s.placed[at].piece == Piece::kLabel ? 2 : 1;
  if (pair != (count == 2)) return false;
  for (std::size_t k = 0; k < count; ++k) {
    Placed& taken = s.placed[at + k];
    const std::size_t row = taken.row;
    taken = *(it + static_cast<std::ptrdiff_t>(k));
    taken.row = row;
  }
  return true;
}

// Makes a line row's text (or its label and value) ready to be composed, once: where it
// goes, its tile's key, and its tile or its layout. A text that could not be laid out is
// tried again by the next band.
void TakeLineRow(Canvas& c, Composition& s, GfxDevice& gfx, std::size_t at) {
  Placed& p = s.placed[at];
  if (p.tile || (p.layout && !p.key.empty())) return;
  if (p.key.empty() && s.earlier && TakeFromEarlier(*s.earlier, s, at)) return;
  const ExifPanel::Row& row = s.rows[p.row];
  const TextFormat& format = row.isSubLabel ? s.semiBold : s.regular;
  if (p.key.empty()) {
    const ColorF colour = row.isSubLabel || row.isLink ? s.accent : s.text;
    p.x = s.m.P;
    if (p.piece == Piece::kLabel && !PlaceValueBeside(c, s, gfx, p, s.placed[at + 1], format, colour)) {
      p.piece = Piece::kLine;
      p.text = WholeLine(row);
      s.placed[at + 1].piece = Piece::kJoined;
      s.placed[at + 1].text.clear();
    }
    p.key = TileCache::Key(p.text, format, s.textWidth, colour, p.x, p.y - std::floor(p.y));
  }
  // A label beside its value holds the layout it was measured by, drawn unless its tile is kept.
  if (p.layout) {
    p.tile = c.tiles.Find(p.key);
    if (p.tile) p.layout.reset();
  } else if (!TakeLineText(c, gfx, p, format, s.textWidth)) {
    return;
  }
  SetBottom(s, p);
}

// Sorts the rows whose ink or halo reaches the band [a, b) into `lines` (tiled texts, the ones
// without a tile yet also in `untiled`) and `paragraphs` (block rows). A row above the band is
// laid out to know how far its text goes (a long value wraps below its row).
void CollectBandRows(Canvas& c, Composition& s, GfxDevice& gfx, int a, int b, std::vector<Placed*>& lines,
                     std::vector<Placed*>& paragraphs, std::vector<Placed*>& untiled) {
  for (std::size_t i = 0; i < s.placed.size(); ++i) {
    Placed& p = s.placed[i];
    if (p.y - kHaloReach >= static_cast<float>(b)) break;
    const ExifPanel::Row& row = s.rows[p.row];
    // A value is made ready with its label, which comes first.
    if (!row.isBlock && p.piece != Piece::kValue && p.piece != Piece::kJoined) TakeLineRow(c, s, gfx, i);
    if ((!p.layout && !p.tile) || p.bottom + kHaloReach + 1 <= static_cast<float>(a)) continue;
    if (row.isBlock) {
      paragraphs.push_back(&p);
      continue;
    }
    lines.push_back(&p);
    if (!p.tile) untiled.push_back(&p);
  }
}

// Draws the block rows of the band [a, b) with their halo onto the block layer and maps it:
// `blocks` holds its pixels from the band's top less the halo's reach.
bool DrawBandParagraphs(Canvas& c, const Composition& s, DeviceContext* frame, int a, int b,
                        const std::vector<Placed*>& paragraphs, const std::uint8_t*& blocks,
                        std::uint32_t& blockPitch) {
  DeviceContext* const dc = LayerContext(c, frame);
  const std::uint32_t w = s.buffer->width;
  const auto bandRows = static_cast<std::uint32_t>(b - a + 2 * kHaloReach);
  std::shared_ptr<SolidColorBrush> text, halo;
  if (!TakeLayer(dc, c.blocks, w, bandRows) || FAILED(dc->CreateSolidColorBrush(s.text, text)) ||
      FAILED(dc->CreateSolidColorBrush(s.halo, halo)))
    return false;
  const bool drawn = DrawBand(dc, c.blocks, w, bandRows, static_cast<float>(a - kHaloReach), [&] {
    for (const Placed* p : paragraphs) {
      // A paragraph's halo: its four diagonal neighbours.
      for (const float dx : {-1.0f, 1.0f})
        for (const float dy : {-1.0f, 1.0f}) p->layout->Draw(*dc, s.m.P + dx, p->y + dy, *halo);
      p->layout->Draw(*dc, s.m.P, p->y, *text);
    }
  });
  return drawn && c.blocks->Map(blocks, blockPitch);
}

// The band [a, b) of the panel's buffer as pixels are laid on it: the first pixels laid on a
// row clear the rest of what it held and are copied over the rest; later ones are copied where
// the row is still transparent and blended where it is not. `left`/`right` are the columns
// laid so far on each row.
struct BandLayer {
  PixelBuffer& buf;
  std::uint32_t* pixels;
  std::uint32_t w;
  int a, b;
  std::vector<std::uint32_t> left, right;

  void Lay(int y, std::uint32_t l, std::uint32_t r, const std::uint32_t* from) {
    const std::size_t i = static_cast<std::size_t>(y - a);
    std::uint32_t* const row = pixels + static_cast<std::size_t>(y) * w;
    if (left[i] >= right[i]) {
      const RowSpan old = buf.spans[static_cast<std::size_t>(y)];
      if (old.left < std::min(old.right, l)) std::memset(row + old.left, 0, (std::min(old.right, l) - old.left) * 4);
      if (std::max(old.left, r) < old.right) std::memset(row + std::max(old.left, r), 0, (old.right - std::max(old.left, r)) * 4);
      std::memcpy(row + l, from, static_cast<std::size_t>(r - l) * 4);
    } else if (r <= left[i] || l >= right[i]) {
      std::memcpy(row + l, from, static_cast<std::size_t>(r - l) * 4);  // a blend over transparency
    } else {
      plat::gfx::BlendPremultipliedRow(row + l, from, static_cast<int>(r - l));
    }
    left[i] = std::min(left[i], l);
    right[i] = std::max(right[i], r);
  }

  // The tile rows that fall on each row of the band, in the order of `lines`, into lists
  // kept from band to band (their room is reused).
  void PiecesOf(const std::vector<Placed*>& lines, std::vector<std::vector<LaidPiece>>& pieces) const {
    if (pieces.size() < static_cast<std::size_t>(b - a)) pieces.resize(static_cast<std::size_t>(b - a));
    for (const Placed* p : lines) {
      const Tile& t = *p->tile;
      const int top = static_cast<int>(std::floor(p->y)) + t.top;
      for (int ty = std::max(0, a - top); ty < static_cast<int>(t.height) && top + ty < b; ++ty) {
        const RowSpan& sp = t.spans[static_cast<std::size_t>(ty)];
        if (sp.left < sp.right) pieces[static_cast<std::size_t>(top + ty - a)].push_back({p->tile, ty});
      }
    }
  }

  void LayPieces(int y, const std::vector<LaidPiece>& pieces) {
    for (const LaidPiece& piece : pieces) {
      const Tile& t = *piece.tile;
      const RowSpan& sp = t.spans[static_cast<std::size_t>(piece.row)];
      const std::uint32_t l = static_cast<std::uint32_t>(t.left) + sp.left, r = static_cast<std::uint32_t>(t.left) + sp.right;
      Lay(y, l, r, t.pixels.get() + static_cast<std::size_t>(piece.row) * t.width + sp.left);
    }
  }

  // Row y's span becomes the columns laid on it; a row nothing was laid on is cleared.
  void FinishRow(int y) {
    const std::size_t i = static_cast<std::size_t>(y - a);
    RowSpan& sp = buf.spans[static_cast<std::size_t>(y)];
    if (left[i] < right[i]) {
      sp = {left[i], right[i]};
      return;
    }
    if (sp.left < sp.right) std::memset(pixels + static_cast<std::size_t>(y) * w + sp.left, 0, (sp.right - sp.left) * 4);
    sp = {};
  }

  // Lays each row of the band: its tile rows in order, then the block rows over them. A row
  // whose record is these tile rows and that holds no block row is left as it is.
  void LayRows(const std::vector<Placed*>& lines, const std::uint8_t* blocks, std::uint32_t blockPitch, int bandTop,
               std::vector<std::vector<LaidPiece>>& pieces) {
    PiecesOf(lines, pieces);
    for (int y = a; y < b; ++y) {
      const auto row = static_cast<std::size_t>(y);
      std::vector<LaidPiece>& now = pieces[static_cast<std::size_t>(y - a)];
      // Block rows come from a layer drawn anew: a row under one is never taken as it is.
      const std::uint32_t* blockRow = nullptr;
      RowSpan sp;
      if (blocks) {
        blockRow = reinterpret_cast<const std::uint32_t*>(blocks + static_cast<std::size_t>(y - bandTop) * blockPitch);
        plat::gfx::FindRowSpans(reinterpret_cast<const std::uint8_t*>(blockRow), blockPitch, w, 1, &sp);
      }
      const bool blocked = sp.left < sp.right;
      if (blocked || !buf.known[row] || buf.laid[row] != now) {
        LayPieces(y, now);
        if (blocked) Lay(y, sp.left, sp.right, blockRow + sp.left);
        FinishRow(y);
        ++laidRows;
        buf.known[row] = blocked ? 0 : 1;
        if (blocked)
          buf.laid[row].clear();
        else
          buf.laid[row].assign(now.begin(), now.end());
      }
      now.clear();
    }
  }

  std::uint64_t laidRows = 0;
};

// Composes the bitmap's rows [a, b): the rows' tiles laid one over the other in row order,
// as each row's halo and text is drawn after the rows above it, then the block rows.
bool ComposeBand(Canvas& c, Composition& s, AppContext& ctx, DeviceContext* dc, int a, int b) {
  PixelBuffer& buf = *s.buffer;
  const std::uint32_t w = buf.width;
  std::vector<Placed*> lines, paragraphs, untiled;
  CollectBandRows(c, s, ctx.gfx, a, b, lines, paragraphs, untiled);
  if (!MakeTiles(c, s, dc, untiled)) return false;
  // The block rows drawn before anything of the band changes: what can fail fails first, and
  // a failed band leaves its rows as they were.
  const int bandTop = a - kHaloReach;
  const std::uint8_t* blocks = nullptr;
  std::uint32_t blockPitch = 0;
  if (!paragraphs.empty() && !DrawBandParagraphs(c, s, dc, a, b, paragraphs, blocks, blockPitch)) return false;
  BandLayer layer{buf,
                  reinterpret_cast<std::uint32_t*>(buf.pixels.data()),
                  w,
                  a,
                  b,
                  std::vector<std::uint32_t>(static_cast<std::size_t>(b - a), w),
                  std::vector<std::uint32_t>(static_cast<std::size_t>(b - a), 0)};
  layer.LayRows(lines, blocks, blockPitch, bandTop, c.bandPieces);
  c.rowsLaid += layer.laidRows;
  return true;
}

// Makes the rows [top, bottom) of a bitmap `h` rows tall composed in `s`.
bool Compose(Canvas& c, Composition& s, AppContext& ctx, DeviceContext* dc, int h, float top, float bottom) {
  const int a = std::clamp(static_cast<int>(std::floor(top)), 0, h);
  const int b = std::clamp(static_cast<int>(std::ceil(bottom)), 0, h);
  if (a >= b) return true;
  if (s.composedTop < s.composedBottom && a >= s.composedTop && b <= s.composedBottom) return true;
  if (s.composedTop >= s.composedBottom || b < s.composedTop || a > s.composedBottom) {
    // Nothing composed next to it: the band alone.
    if (!ComposeBand(c, s, ctx, dc, a, b)) return false;
    s.composedTop = a;
    s.composedBottom = b;
    return true;
  }
  if (a < s.composedTop) {
    if (!ComposeBand(c, s, ctx, dc, a, s.composedTop)) return false;
    s.composedTop = a;
  }
  if (b > s.composedBottom) {
    if (!ComposeBand(c, s, ctx, dc, s.composedBottom, b)) return false;
    s.composedBottom = b;
  }
  return true;
}

// Measures the rows: a one-line row by its fixed height, a block row by its layout, kept in
// `blocks` for drawing (none where it could not be laid out). Returns the content's height.
float MeasureRows(Canvas& c, GfxDevice& gfx, const Metrics& m, const std::vector<ExifPanel::Row>& rows,
                  const TextFormat& regular, float textWidth, std::vector<TextLayoutPtr>& blocks) {
  float y = m.Y0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ExifPanel::Row& row = rows[i];
    if (row.isHeader) y += 8.0f * m.d;
    if (row.isSubLabel) y += 4.0f * m.d;
    if (row.isBlock) {
      plat::gfx::TextMetrics tm{};
      blocks[i] = c.layouts.Get(gfx.dwriteFactory.get(), row.value, regular, textWidth);
      if (blocks[i] && SUCCEEDED(blocks[i]->GetMetrics(&tm)))
        y += 4.0f * m.d + tm.height;
      else
        blocks[i].reset();
    } else {
      y += m.R + (row.isHeader ? 4.0f : 2.0f) * m.d;
    }
  }
  return y + m.P;
}

// Where each row goes within a bitmap `B` tall, and the link row's extent.
void PlaceRows(const std::vector<ExifPanel::Row>& rows, const std::vector<TextLayoutPtr>& blocks, const Metrics& m,
               float B, bool valuesBeside, std::vector<Placed>& placed, float& linkTop, float& linkBottom) {
  float y = m.Y0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (y > B) break;
    const ExifPanel::Row& row = rows[i];
    if (row.isHeader) y += 8.0f * m.d;
    if (row.isSubLabel) y += 4.0f * m.d;
    if (row.isBlock) {
      if (!blocks[i]) continue;
      plat::gfx::TextMetrics tm{};
      blocks[i]->GetMetrics(&tm);
      placed.push_back({i, y, y, {}, blocks[i], y + tm.height});
      y += 4.0f * m.d + tm.height;
      continue;
    }
    if (row.isLink) {
      linkTop = y;
      linkBottom = y + m.R;
    }
    if (row.label.empty() || row.value.empty() || !valuesBeside) {
      placed.push_back({i, y, y, WholeLine(row), nullptr, 0});
    } else {
      placed.push_back({i, y, y, row.label, nullptr, 0, nullptr, Piece::kLabel});
      placed.push_back({i, y, y, row.value, nullptr, 0, nullptr, Piece::kValue});
    }
    y += m.R + (row.isHeader ? 4.0f : 2.0f) * m.d;
  }
}

}  // namespace

bool EnsureComposed(AppContext& ctx, DeviceContext* dc, const BitmapPtr& bitmap, float top, float bottom) {
  Canvas& c = TheCanvas();
  Composition& s = c.now;
  if (!bitmap || s.bitmap.expired() || s.bitmap.lock() != bitmap || !s.buffer) return false;
  return Compose(c, s, ctx, dc, static_cast<int>(bitmap->Height()), top, bottom);
}

const RowSpan* SpansOf(const BitmapPtr& bitmap, std::size_t& count) {
  Canvas& c = TheCanvas();
  count = 0;
  const Composition& s = c.now;
  if (!bitmap || s.bitmap.expired() || s.bitmap.lock() != bitmap || !s.buffer) return nullptr;
  count = bitmap->Height();
  return s.buffer->spans.data();
}

std::size_t KeptLayouts() { return TheCanvas().layouts.Size(); }
std::uint64_t TilesMade() { return TheCanvas().tilesMade; }
std::uint64_t LayoutsMade() { return TheCanvas().layouts.Made(); }
std::uint64_t RowsLaid() { return TheCanvas().rowsLaid; }
void SetValuesBeside(bool on) { TheCanvas().valuesBeside = on; }

void ExifPanel::Rebuild(AppContext& ctx, DeviceContext* dc) {
  ExifPanel& panel = ctx.exifPanel;
  GfxDevice& gfx = ctx.gfx;
  const double start = perf::NowMs();
  const metadata::Metrics m = metadata::MetricsFor(ctx.dpi);
  const BitmapPtr& target = dc->GetTarget();
  const float H = (target ? static_cast<float>(target->Height()) : 0.0f) - window::BottomStripInset(ctx);
  if (H < 8.0f || !gfx.dwriteFactory) return;
  metadata::Canvas& c = metadata::TheCanvas();
  TextFormat regular;
  regular.family = foundation::UiFontName();
  regular.sizePx = 13.0f * m.d;
  regular.weight = 400;
  regular.wrap = true;
  TextFormat semiBold = regular;
  semiBold.weight = 600;

  std::vector<Row> rows;
  if (panel.detailed)
    BuildDetailRows(panel.info, rows, false);
  else
    BuildSimpleRows(panel.info, panel.summaryOnly, rows);

  const float textWidth = m.W - 2 * m.P;
  std::vector<TextLayoutPtr> blocks(rows.size());
  const float contentHeight = metadata::MeasureRows(c, gfx, m, rows, regular, textWidth, blocks);
  const float B = contentHeight > metadata::kMaxBitmapSide ? metadata::kMaxBitmapSide : std::max(H, contentHeight);
  const plat::gfx::SizeU size{static_cast<std::uint32_t>(std::ceil(m.W)), static_cast<std::uint32_t>(std::ceil(B))};

  // The bitmap reads the panel's buffer in place.
  std::shared_ptr<metadata::PixelBuffer> buffer = metadata::TakeBuffer(c, size.width, size.height);
  BitmapPtr bitmap;
  if (FAILED(dc->CreateBitmap(size, buffer->pixels.data(), size.width * 4, metadata::kFormat, BitmapOptions{},
                              std::shared_ptr<const void>(buffer, buffer->pixels.data()), bitmap)) ||
      !bitmap)
    return;

  std::vector<metadata::Placed> placed;
  float linkTop = 0, linkBottom = 0;
  metadata::PlaceRows(rows, blocks, m, B, c.valuesBeside, placed, linkTop, linkBottom);

  // Composed apart from the current rows: a failure leaves them, and all they are composed
  // with, as they were.
  metadata::Composition next;
  next.rows = std::move(rows);
  next.placed = std::move(placed);
  next.regular = regular;
  next.semiBold = semiBold;
  next.m = m;
  next.textWidth = textWidth;
  next.text = gfx.OutputColor({1, 1, 1, 1});
  next.accent = gfx.OutputColor({0.55f, 0.78f, 1.0f, 1.0f});
  next.halo = gfx.OutputColor({0, 0, 0, 0.12f});
  next.style = metadata::KeyOf(regular,
                               {regular.sizePx, static_cast<float>(semiBold.weight), textWidth, m.P, next.text.r,
                                next.text.g, next.text.b, next.text.a, next.accent.r, next.accent.g, next.accent.b,
                                next.accent.a, next.halo.r, next.halo.g, next.halo.b, next.halo.a},
                               {});
  next.earlier = c.now.style == next.style ? &c.now : nullptr;
  next.bitmap = bitmap;
  next.buffer = buffer;
  // The rows on screen now; the others when a scroll brings them into view.
  const float scroll = std::clamp(ctx.settings.values.ExifPanelScroll ? panel.scrollY : 0.0f, 0.0f,
                                  std::max(contentHeight - H, 0.0f));
  if (!metadata::Compose(c, next, ctx, dc, static_cast<int>(size.height), scroll - 2, scroll + H + 2)) return;
  c.now = std::move(next);
  c.now.earlier = nullptr;
  const std::size_t rowCount = c.now.rows.size();

  panel.linkTop = linkTop;
  panel.linkBottom = linkBottom;
  panel.cachedBitmap = std::move(bitmap);
  panel.dirty = false;
  panel.cachedDeviceGeneration = gfx.deviceGeneration;
  panel.cachedViewHeight = H;
  panel.cachedDpi = ctx.dpi;
  panel.cachedLinearOutput = gfx.LinearOutput();
  panel.contentHeight = contentHeight;
  perf::Log("exif-panel", "rebuild rows=%zu contentH=%.0f rtH=%.0f %.2fms", rowCount, contentHeight, B,
            perf::NowMs() - start);
}

}  // namespace metadata
