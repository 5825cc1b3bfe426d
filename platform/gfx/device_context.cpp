#include "platform/gfx/device_context.h"

#include <QFloat16>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRgba64>
#include <QTextLayout>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <cwctype>
#include <list>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/gfx/blur.h"
#include "platform/gfx/device.h"
#include "platform/gfx/gfx_private.h"
#include "platform/gfx/moving_sample.h"
#include "platform/gfx/pixel_stages.h"
#include "platform/gfx/prescale_tiles.h"
#include "platform/gfx/resample_image.h"
#include "platform/gfx/span_blend.h"
#include "platform/gfx/swap_chain_state.h"
#include "platform/gfx/text_cache.h"
#include "platform/gfx/veil_rows.h"
#include "platform/sys/band_pool.h"
#include "platform/text/text.h"

namespace plat::gfx {

struct PrescaleOffer {
  PrescaleGrid grid;
  const void* pixels = nullptr;  // the buffer it was made of
  QImage image;
};

namespace {

QTransform ToQt(const Matrix& m) { return QTransform(m.m11, m.m12, m.m21, m.m22, m.dx, m.dy); }

bool IsHalf(const QImage& img) { return img.format() == QImage::Format_RGBA16FPx4_Premultiplied; }

QColor ToQColor(ColorF c, float opacity) {
  return QColor::fromRgbF(std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f), std::clamp(c.b, 0.0f, 1.0f),
                          std::clamp(c.a * opacity, 0.0f, 1.0f));
}

// Device-space bounding box of a transformed rectangle.
QRectF MappedBounds(const RectF& r, const Matrix& m) {
  float xs[4], ys[4];
  m.Map(r.left, r.top, xs[0], ys[0]);
  m.Map(r.right, r.top, xs[1], ys[1]);
  m.Map(r.left, r.bottom, xs[2], ys[2]);
  m.Map(r.right, r.bottom, xs[3], ys[3]);
  const float x0 = *std::min_element(xs, xs + 4), x1 = *std::max_element(xs, xs + 4);
  const float y0 = *std::min_element(ys, ys + 4), y1 = *std::max_element(ys, ys + 4);
  return QRectF(x0, y0, x1 - x0, y1 - y0);
}

QRect PixelsCovered(const QRectF& r) {
  const int x0 = static_cast<int>(std::floor(r.left() + 1e-3)), y0 = static_cast<int>(std::floor(r.top() + 1e-3));
  const int x1 = static_cast<int>(std::ceil(r.right() - 1e-3)), y1 = static_cast<int>(std::ceil(r.bottom() - 1e-3));
  return QRect(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
}

// A pre-scaled picture kept whole, for as long as the pixels it was made of live.
struct PrescaleEntry {
  PrescaleKey key;
  QImage image;
  std::weak_ptr<const void> owner;
  // The bitmap whose own pixels it was made of (none for an external buffer's): written with
  // new pixels, as each frame of an animation is, it takes a new serial and the entry serves
  // no draw again.
  std::weak_ptr<const Bitmap> written;
  // Whether every pixel of the image has alpha 255, worked out at its first held blit (-1
  // not yet): the rows of a held opaque blit are then copied without a look at each.
  mutable int8_t opaque = -1;
};

// Whether the pixels the entry was made of are gone: released, or written over.
bool Outlived(const PrescaleEntry& e) {
  if (e.owner.expired()) return true;
  const std::shared_ptr<const Bitmap> bitmap = e.written.lock();
  return bitmap && bitmap->Serial() != e.key.serial;
}

// What keeps a bitmap's pixels alive: the external buffer it reads in place, else the bitmap.
std::shared_ptr<const void> PixelsOwner(const BitmapPtr& bitmap) {
  const std::shared_ptr<const void>& buffer = bitmap->Impl().keepAlive;
  return buffer ? buffer : std::shared_ptr<const void>(bitmap);
}

// Enough for a screenful of thumbnails: a grid redrawn while it scrolls blits each again.
constexpr size_t kPrescaleEntries = 256;
constexpr int64_t kPrescaleWholeLimit = 16ll * 1024 * 1024;  // output pixels cached whole
constexpr size_t kPrescaleBudget = 192u * 1024 * 1024;         // bytes of all pre-scaled pictures
constexpr size_t kPrescaleTileBudget = 96u * 1024 * 1024;      // bytes of the tiles of larger ones
// Laid-out texts kept: a screenful of labels several times over.
constexpr size_t kTextLayoutEntries = 1024;

struct Surface {
  QImage* image = nullptr;
  QPainter* painter = nullptr;
};

struct LayerEntry {
  // On the heap: the painter paints on this very object, and entries move in the stack.
  std::unique_ptr<QImage> image;
  std::unique_ptr<QPainter> painter;
  QRect bounds;
  float opacity = 1;
  size_t clipDepth = 0;
  bool masked = false;
  QPainterPath mask;  // device space
};

// A draw onto the target held back for the veil or an overlay: a fill of the clear colour, or
// a picture's blit as the painter takes it, with the clip it was drawn under.
struct HeldDraw {
  QRect clip;   // device pixels
  QRect area;   // device pixels it may write, within the clip
  bool fill = false;
  QColor colour;
  BitmapPtr owner;  // keeps pixels that the image only wraps
  QImage image;
  QTransform transform;
  bool atPoint = false;  // drawImage(point, image) rather than drawImage(rect, image, rect)
  QRectF source;
  bool smooth = false;
  float opacity = 1;
  bool opaque = false;  // every pixel of the image is known to have alpha 255
  // A sparse picture's span of each of its rows (empty: every column may be drawn).
  std::vector<RowSpan> spans;
};

}  // namespace

struct ContextImpl {
  std::shared_ptr<Device> device;
  BitmapPtr target;
  bool drawing = false;
  HRESULT error = S_OK;
  QImage* targetImage = nullptr;
  std::unique_ptr<QPainter> painter;
  std::vector<LayerEntry> layers;
  std::vector<QRect> clips;  // device-space, each already intersected with the previous
  Matrix transform;
  AntialiasMode aa = AntialiasMode::PerPrimitive;
  std::list<PrescaleEntry> prescale;  // most recent first
  PrescaleTiles prescaleTiles{kPrescaleTileBudget};
  uint64_t prescaleBuilds = 0;
  uint64_t offersTaken = 0;
  // The grid of the last whole pre-scale drawn, and the serial of its bitmap.
  PrescaleGrid lastGrid;
  uint64_t lastGridSerial = 0;
  TextLayoutCache textLayouts{kTextLayoutEntries};
  bool holding = false;  // a veil or an overlay of sparse pictures is coming (BeginHold)
  std::vector<HeldDraw> held;
  std::vector<HeldDraw> laying;  // the held draws DrawHeld lays
  uint64_t veiledDraws = 0;
  uint64_t veiledRowDraws = 0;
  uint64_t rowDraws = 0;  // laid row by row, with the veil or before a drawing over them
  // The pixel the painter's fill of `fillColour` writes, worked out once per colour.
  QColor fillColour;
  uint32_t fillPixel = 0;
  bool fillKnown = false;
  uint32_t FillPixel(const QColor& colour) {
    if (!fillKnown || colour != fillColour) {
      QImage one(1, 1, QImage::Format_ARGB32_Premultiplied);
      one.fill(0);
      QPainter p(&one);
      p.setCompositionMode(QPainter::CompositionMode_Source);
      p.fillRect(QRect(0, 0, 1, 1), colour);
      p.end();
      fillColour = colour, fillPixel = reinterpret_cast<const uint32_t*>(one.constScanLine(0))[0], fillKnown = true;
    }
    return fillPixel;
  }

  QImage scratch[2];
  QImage& Scratch(QSize size, QImage::Format format) {
    QImage& img = scratch[format == QImage::Format_RGBA16FPx4_Premultiplied ? 1 : 0];
    if (img.size() != size || img.format() != format) img = QImage(size, format);
    if (format == QImage::Format_RGBA16FPx4_Premultiplied) {
      for (int y = 0; y < img.height(); ++y) std::memset(img.scanLine(y), 0, static_cast<size_t>(img.width()) * 8);
    } else {
      img.fill(Qt::transparent);
    }
    return img;
  }

  void Fail(HRESULT hr) {
    if (error == S_OK) error = hr;
  }
  // The surface the next drawing goes to; the draws held for the veil are drawn first, so
  // whatever comes next lands over them as it would without the veil.
  Surface Current() {
    if (!held.empty()) DrawHeld();
    return Unheld();
  }
  Surface Unheld() {
    if (!layers.empty()) return {layers.back().image.get(), layers.back().painter.get()};
    return {targetImage, painter.get()};
  }
  // Whether a draw onto `surface` may wait for the veil.
  bool MayHold(const QImage& surface) const {
    return holding && layers.empty() && &surface == targetImage &&
           surface.format() == QImage::Format_ARGB32_Premultiplied;
  }
  void DrawHeld();
  QRect ClipRect(const QImage& img) const {
    QRect r(0, 0, img.width(), img.height());
    if (!clips.empty()) r &= clips.back();
    return r;
  }
  bool Owns(uint64_t domain) {
    if (domain == device->Domain()) return true;
    Fail(kWrongResourceDomain);
    return false;
  }
  void ApplyPainterState(QPainter& p) {
    p.setWorldTransform(ToQt(transform));
    p.setRenderHint(QPainter::Antialiasing, aa == AntialiasMode::PerPrimitive);
  }
};

namespace {

// The target's pixels, its first `rows` rows, as an image of their own for a painter of their
// own: the target's painter stays active, and a band's painter may run on another thread.
QImage TargetRows(const QImage& target, int rows) {
  // The buffer the target's painter draws into, as it is: a detach here would part the two.
  return QImage(const_cast<uchar*>(target.constBits()), target.width(), rows, target.bytesPerLine(),
                target.format());
}

// Draws a held draw where it falls within `rows` (device pixels) with a painter on the
// target's pixels, as it would have been drawn when it was asked for.
void Replay(QPainter& p, const HeldDraw& d, const QRect& rows) {
  const QRect clip = d.clip & rows;
  if (clip.isEmpty() || !d.area.intersects(clip)) return;
  p.save();
  p.resetTransform();
  p.setClipRect(clip);
  if (d.fill) {
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(d.area & clip, d.colour);
  } else {
    p.setWorldTransform(d.transform);
    p.setRenderHint(QPainter::SmoothPixmapTransform, d.smooth);
    p.setOpacity(d.opacity);
    if (d.atPoint) p.drawImage(QPointF(0, 0), d.image);
    else p.drawImage(d.source, d.image, d.source);
  }
  p.restore();
}

// Holds a picture's blit through `t` for the veil; false when it must be drawn now, after the
// held ones. Only rectangles are held: the pixels at the edges of a turned picture depend on
// the clip the painter fills it under, so a band's clip could change them. `spans`: a sparse
// picture's span of each of its rows.
bool HoldImage(ContextImpl& c, const QImage& surface, const BitmapPtr& owner, const QImage& image, const QTransform& t,
               bool atPoint, const QRectF& source, bool smooth, float opacity, bool opaque = false,
               const RowSpan* spans = nullptr) {
  if (!c.MayHold(surface)) return false;
  const bool rectangle = t.type() <= QTransform::TxScale || (atPoint && !smooth);
  if (!rectangle) {
    c.DrawHeld();
    return false;
  }
  HeldDraw d;
  d.clip = c.ClipRect(surface);
  const QRectF drawn = atPoint ? QRectF(image.rect()) : source;
  // A pixel more on each side: a smooth draw may touch the pixels its edges cross.
  d.area = t.mapRect(drawn).toAlignedRect().adjusted(-1, -1, 1, 1) & d.clip;
  if (d.area.isEmpty()) return true;
  d.owner = owner;
  d.image = image;
  d.transform = t;
  d.atPoint = atPoint;
  d.source = source;
  d.smooth = smooth;
  d.opacity = opacity;
  d.opaque = opaque;
  if (spans) d.spans.assign(spans, spans + image.height());
  c.held.push_back(std::move(d));
  return true;
}

// A held draw as row operations onto `target`, when it is one: a fill, or a picture placed by
// a translation on whole pixels at full opacity, from whole pixels within it. Source-over of
// such a blit is each pixel's own sum, whatever the sampling asked for.
bool AsRowDraw(ContextImpl& c, const HeldDraw& d, const QImage& target, RowDraw& out) {
  const QRect bounds = d.clip & target.rect();
  if (d.fill) {
    out.rect = d.area & bounds;
    out.fill = c.FillPixel(d.colour);
    return true;
  }
  const auto whole = [](double v) { return v == std::floor(v) && std::fabs(v) < 1e7; };
  if (d.opacity < 1 || d.image.format() != QImage::Format_ARGB32_Premultiplied ||
      d.transform.type() > QTransform::TxTranslate || !whole(d.transform.dx()) || !whole(d.transform.dy()))
    return false;
  QRect from = d.image.rect();
  if (!d.atPoint) {
    const QRectF& s = d.source;
    if (!whole(s.left()) || !whole(s.top()) || !whole(s.width()) || !whole(s.height())) return false;
    from = QRect(static_cast<int>(s.left()), static_cast<int>(s.top()), static_cast<int>(s.width()),
                 static_cast<int>(s.height()));
    if (from.isEmpty() || !d.image.rect().contains(from)) return false;
  }
  out.ox = static_cast<int>(d.transform.dx()), out.oy = static_cast<int>(d.transform.dy());
  out.rect = from.translated(out.ox, out.oy) & bounds;
  out.from = d.image.constBits();
  out.fromStride = d.image.bytesPerLine();
  // Known opaque (a kept pre-scale looked at once), or the owner's own opaque pixels; else
  // each of its rows is looked at.
  out.opaque = d.opaque || (d.owner && d.owner->IsOpaque() && ResolveImage(*d.owner) &&
                            ResolveImage(*d.owner)->constBits() == d.image.constBits());
  out.spans = d.spans.empty() ? nullptr : d.spans.data();
  return true;
}

// Lays `draws` and then the veil's `blocks` on `target` row by row when every draw is a row
// operation; false, drawing nothing, when one is not (or the tests ask for the painter).
bool LayByRows(ContextImpl& c, const std::vector<HeldDraw>& draws, QImage& target, const VeilBlock* blocks,
               size_t blockCount) {
  if (Faults().noVeilRows) return false;
  std::vector<RowDraw> rows(draws.size());
  for (size_t i = 0; i < draws.size(); ++i)
    if (!AsRowDraw(c, draws[i], target, rows[i])) return false;
  rows.erase(std::remove_if(rows.begin(), rows.end(), [](const RowDraw& r) { return r.rect.isEmpty(); }), rows.end());
  DrawVeiledRows(target, rows.data(), rows.size(), blocks, blockCount);
  c.rowDraws += draws.size();
  return true;
}

}  // namespace

void ContextImpl::DrawHeld() {
  // Both lists keep their room from frame to frame: a frame holds as many draws as the last.
  std::vector<HeldDraw>& draws = laying;
  draws.swap(held);
  held.clear();
  if (targetImage && !LayByRows(*this, draws, *targetImage, nullptr, 0)) {
    // Row by row when every one is a row operation, as FillVeil lays them; else the painter.
    QImage view = TargetRows(*targetImage, targetImage->height());
    QPainter p(&view);
    for (const HeldDraw& d : draws) Replay(p, d, view.rect());
  }
  draws.clear();
}

namespace {

void BlitHalf(QImage& dst, const QImage& q, const QTransform& t, const QRect& clip, float opacity) {
  auto i = [](double v) { return static_cast<int>(std::lround(v)); };
  BlitHalfAxis(dst, q, i(t.m11()), i(t.m21()), i(t.m12()), i(t.m22()), i(t.dx()), i(t.dy()), clip, opacity);
}

// One output axis of a pre-scale: device pixels d0..d1 are covered, output indices k0..k1
// of them are visible, and output index i samples the source at first + i * step.
struct PrescaleAxis {
  int d0, d1, k0, k1;
  double first, step;
};

// Rows of one draw of the painter from a band of the pool: the raster engine hands a draw of
// more rows to Qt's own thread pool and waits for it, and bands doing so side by side queue
// there one behind another.
constexpr int kPainterRowsInBand = 64;

// Output indices k0..k1 x l0..l1 of the pre-scale of region `src` of `img`. `inBand`: made on
// a band of the pool, its painter's draws kept to kPainterRowsInBand rows each.
QImage BuildPrescale(const QImage& img, const QRectF& src, const PrescaleAxis& au, const PrescaleAxis& av, int k0,
                     int k1, int l0, int l1, ResampleKernel kernel, bool inBand = false) {
  AxisMap mu{au.first + k0 * au.step, au.step, k1 - k0, static_cast<int>(std::floor(src.left() + 1e-6)),
             static_cast<int>(std::ceil(src.right() - 1e-6))};
  AxisMap mv{av.first + l0 * av.step, av.step, l1 - l0, static_cast<int>(std::floor(src.top() + 1e-6)),
             static_cast<int>(std::ceil(src.bottom() - 1e-6))};
  mu.srcBegin = std::max(0, mu.srcBegin), mu.srcEnd = std::min(img.width(), mu.srcEnd);
  mv.srcBegin = std::max(0, mv.srcBegin), mv.srcEnd = std::min(img.height(), mv.srcEnd);
  const bool sampled = kernel == ResampleKernel::Linear || (kernel == ResampleKernel::Nearest && !IsHalf(img));
  if (!sampled) return Resample(img, mu, mv, kernel);
  // Plain sampling: the raster engine's own sampler fills the grid (much faster than the
  // separable filter, and the same pixels a direct draw would give).
  QImage q(mu.count, mv.count, img.format());
  if (q.isNull()) return q;
  q.fill(Qt::transparent);
  QPainter qp(&q);
  qp.setCompositionMode(QPainter::CompositionMode_Source);
  qp.setRenderHint(QPainter::SmoothPixmapTransform, kernel == ResampleKernel::Linear);
  // Source point u lands on grid x = (u - (first - step / 2)) / step.
  const QTransform grid(1.0 / mu.step, 0, 0, 1.0 / mv.step, -(mu.first - mu.step / 2) / mu.step,
                        -(mv.first - mv.step / 2) / mv.step);
  const QRectF area(mu.srcBegin, mv.srcBegin, mu.srcEnd - mu.srcBegin, mv.srcEnd - mv.srcBegin);
  const int rows = inBand ? kPainterRowsInBand : q.height();
  for (int top = 0; top < q.height(); top += rows) {
    // Each pixel is sampled where it lies whichever draw makes it: the strips give the pixels
    // of one draw.
    if (rows < q.height()) {
      qp.resetTransform();
      qp.setClipRect(QRect(0, top, q.width(), std::min(rows, q.height() - top)));
    }
    qp.setTransform(grid);
    qp.drawImage(area, img, area);
  }
  return q;
}

// Where the pre-scaled pixel (0, 0) of a piece starting at output indices (k0, l0) goes on
// the device grid.
QTransform PlacePrescaled(const PrescaleAxis& au, double sU, int k0, const PrescaleAxis& av, double sV, int l0,
                          bool swapped) {
  auto place = [](const PrescaleAxis& ax, double s, int start, double& a, double& b) {
    if (s > 0) {
      a = 1, b = ax.d0 + start;
    } else {
      a = -1, b = ax.d1 - start;
    }
  };
  double aU, bU, aV, bV;
  place(au, sU, k0, aU, bU);
  place(av, sV, l0, aV, bV);
  return swapped ? QTransform(0, aU, aV, 0, bV, bU) : QTransform(aU, 0, 0, aV, bU, bV);
}

// Whether every pixel of an 8-bit image has alpha 255, looked at on the band pool.
bool EveryPixelOpaque(const QImage& q) {
  if (q.format() != QImage::Format_ARGB32_Premultiplied) return false;
  constexpr int kRows = 64;
  std::atomic<bool> opaque{true};
  plat::RunBands(static_cast<size_t>((q.height() + kRows - 1) / kRows), [&](size_t b) {
    const int top = static_cast<int>(b) * kRows, bottom = std::min(q.height(), top + kRows);
    for (int y = top; y < bottom && opaque.load(std::memory_order_relaxed); ++y)
      if (!AllOpaque(reinterpret_cast<const uint32_t*>(q.constScanLine(y)), q.width()))
        opaque.store(false, std::memory_order_relaxed);
  });
  return opaque.load();
}

// `whole`: the kept pre-scale `q` is the image of, when it is one kept whole.
void BlitPrescaled(ContextImpl& c, QPainter& p, QImage& surface, const QImage& q, const QTransform& qt,
                   const QRect& visible, float opacity, const PrescaleEntry* whole = nullptr) {
  if (IsHalf(surface)) {
    BlitHalf(surface, q, qt, visible, opacity);
    return;
  }
  if (c.MayHold(surface)) {
    // A kept pre-scale is looked at once for the frames that hold it, not row by row in each.
    if (whole && whole->opaque < 0 && !IsHalf(q)) whole->opaque = EveryPixelOpaque(q) ? 1 : 0;
    const bool opaque = whole && !IsHalf(q) && whole->opaque == 1;
    if (HoldImage(c, surface, nullptr, IsHalf(q) ? q.convertToFormat(QImage::Format_ARGB32_Premultiplied) : q, qt, true,
                  QRectF(), false, opacity, opaque))
      return;
  }
  p.save();
  p.setWorldTransform(qt);
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  p.setOpacity(opacity);
  if (IsHalf(q)) {
    // Half-float pixels onto an 8-bit surface: convert first.
    p.drawImage(QPointF(0, 0), q.convertToFormat(QImage::Format_ARGB32_Premultiplied));
  } else {
    p.drawImage(QPointF(0, 0), q);
  }
  p.restore();
}

// The visible part of a pre-scale too large to keep whole, from its tiles. The tiles not kept
// yet are built in one pass over their bounding box (in practice the row or column that
// scrolled in) and cut apart.
void DrawPrescaledTiles(ContextImpl& c, QPainter& p, QImage& surface, const QRect& visible, const BitmapPtr& owner,
                        const QImage& img, const QRectF& src, const PrescaleKey& key, const PrescaleAxis& au,
                        const PrescaleAxis& av, int nU, int nV, double sU, double sV, bool swapped,
                        ResampleKernel kernel, float opacity) {
  constexpr int T = PrescaleTiles::kSide;
  const int tu0 = au.k0 / T, tu1 = (au.k1 - 1) / T, tv0 = av.k0 / T, tv1 = (av.k1 - 1) / T;
  const int cols = tu1 - tu0 + 1, rows = tv1 - tv0 + 1;
  std::vector<const PrescaleTiles::Tile*> tiles(static_cast<size_t>(cols) * rows, nullptr);
  auto at = [&](int tu, int tv) -> const PrescaleTiles::Tile*& {
    return tiles[static_cast<size_t>(tv - tv0) * cols + (tu - tu0)];
  };
  int mu0 = tu1 + 1, mu1 = tu0 - 1, mv0 = tv1 + 1, mv1 = tv0 - 1;
  for (int tv = tv0; tv <= tv1; ++tv)
    for (int tu = tu0; tu <= tu1; ++tu) {
      at(tu, tv) = c.prescaleTiles.Find(key, tu, tv);
      if (at(tu, tv)) continue;
      mu0 = std::min(mu0, tu), mu1 = std::max(mu1, tu), mv0 = std::min(mv0, tv), mv1 = std::max(mv1, tv);
    }
  if (mu1 >= mu0) {
    const int k0 = mu0 * T, k1 = std::min(nU, (mu1 + 1) * T), l0 = mv0 * T, l1 = std::min(nV, (mv1 + 1) * T);
    const QImage q = BuildPrescale(img, src, au, av, k0, k1, l0, l1, kernel);
    if (q.isNull()) return;
    ++c.prescaleBuilds;
    for (int tv = mv0; tv <= mv1; ++tv)
      for (int tu = mu0; tu <= mu1; ++tu) {
        if (at(tu, tv)) continue;
        const QRect piece(tu * T - k0, tv * T - l0, std::min(T, nU - tu * T), std::min(T, nV - tv * T));
        at(tu, tv) = c.prescaleTiles.Insert(key, tu, tv, piece == q.rect() ? q : q.copy(piece), PixelsOwner(owner));
      }
    // Every tile of this frame is among the most recent: those stay.
    c.prescaleTiles.Trim(tiles.size());
  }
  for (int tv = tv0; tv <= tv1; ++tv)
    for (int tu = tu0; tu <= tu1; ++tu) {
      const PrescaleTiles::Tile* tile = at(tu, tv);
      BlitPrescaled(c, p, surface, tile->image, PlacePrescaled(au, sU, tu * T, av, sV, tv * T, swapped), visible,
                    opacity);
    }
}

ResampleKernel KernelOf(Interpolation interp) {
  switch (interp) {
    case Interpolation::NearestNeighbor: return ResampleKernel::Nearest;
    case Interpolation::Cubic: return ResampleKernel::CatmullRom;
    case Interpolation::HighQualityCubic: return ResampleKernel::HighQuality;
    default: return ResampleKernel::Linear;
  }
}

// The pre-scale kept whole under `key`, made the most recent; null when there is none.
const PrescaleEntry* FindPrescale(ContextImpl& c, const PrescaleKey& key) {
  for (auto it = c.prescale.begin(); it != c.prescale.end(); ++it) {
    if (Outlived(*it)) continue;
    if (it->key == key) {
      c.prescale.splice(c.prescale.begin(), c.prescale, it);
      return &c.prescale.front();
    }
  }
  return nullptr;
}

// Keeps a new pre-scale whole as the most recent; null when it could not be made.
const PrescaleEntry* KeepPrescale(ContextImpl& c, const PrescaleKey& key, QImage q, const BitmapPtr& owner) {
  if (q.isNull()) return nullptr;
  // Drop the entries of pixels that are gone, then the oldest beyond the count or the byte
  // budget.
  c.prescale.remove_if(Outlived);
  auto bytes = [&c] {
    size_t n = 0;
    for (const PrescaleEntry& e : c.prescale) n += static_cast<size_t>(e.image.sizeInBytes());
    return n;
  };
  while (!c.prescale.empty() &&
         (c.prescale.size() >= kPrescaleEntries || bytes() + static_cast<size_t>(q.sizeInBytes()) > kPrescaleBudget))
    c.prescale.pop_back();
  std::weak_ptr<const Bitmap> written;
  if (!owner->Impl().keepAlive) written = owner;
  c.prescale.push_front(PrescaleEntry{key, std::move(q), PixelsOwner(owner), std::move(written)});
  ++c.prescaleBuilds;
  return &c.prescale.front();
}

// The grid of a whole pre-scale, as an offer made elsewhere describes it.
PrescaleGrid GridOf(const BitmapPtr& owner, const PrescaleKey& key, const PrescaleAxis& au, const PrescaleAxis& av,
                    int nU, int nV) {
  PrescaleGrid g;
  g.bitmapWidth = owner->Width();
  g.bitmapHeight = owner->Height();
  g.kernel = key.kernel;
  g.swapped = key.swapped;
  g.firstU = au.first, g.stepU = au.step, g.firstV = av.first, g.stepV = av.step;
  g.countU = nU, g.countV = nV;
  g.srcLeft = key.srcL, g.srcTop = key.srcT, g.srcRight = key.srcR, g.srcBottom = key.srcB;
  return g;
}

// How a draw of region `src` of `owner` through `t` (source pixels to surface pixels) maps
// onto the surface's pixel grid, and the key of its pre-scale.
struct PrescalePlan {
  bool swapped = false;
  double sU = 0, sV = 0;
  PrescaleAxis au{}, av{};
  int nU = 0, nV = 0;
  PrescaleKey key{};
};

enum class PlanOutcome {
  NotAligned,  // the mapping is not axis-aligned: no pre-scale serves it
  Nothing,     // nothing of it is visible
  Planned,
};

PlanOutcome PlanPrescale(const BitmapPtr& owner, const QRectF& src, const Matrix& t, ResampleKernel kernel,
                         const QRect& visible, PrescalePlan& plan) {
  const float eps = 1e-6f;
  bool swapped;
  double sU, cU, sV, cV;
  if (std::fabs(t.m12) < eps && std::fabs(t.m21) < eps) {
    swapped = false;
    sU = t.m11, cU = t.dx, sV = t.m22, cV = t.dy;
  } else if (std::fabs(t.m11) < eps && std::fabs(t.m22) < eps) {
    swapped = true;
    sU = t.m12, cU = t.dy, sV = t.m21, cV = t.dx;
  } else {
    return PlanOutcome::NotAligned;
  }
  if (std::fabs(sU) < 1e-9 || std::fabs(sV) < 1e-9) return PlanOutcome::Nothing;
  auto axis = [](double s, double off, double a0, double a1, int v0, int v1, PrescaleAxis& ax) {
    const double e0 = s * a0 + off, e1 = s * a1 + off;
    double lo = std::min(e0, e1), hi = std::max(e0, e1);
    const double rlo = std::round(lo), rhi = std::round(hi);
    ax.d0 = static_cast<int>(std::fabs(lo - rlo) < 1e-3 ? rlo : std::floor(lo));
    ax.d1 = static_cast<int>(std::fabs(hi - rhi) < 1e-3 ? rhi : std::ceil(hi));
    const int n = ax.d1 - ax.d0;
    if (s > 0) {
      ax.k0 = std::max(0, v0 - ax.d0);
      ax.k1 = std::min(n, v1 - ax.d0);
      ax.first = (ax.d0 + 0.5 - off) / s;
    } else {
      ax.k0 = std::max(0, ax.d1 - v1);
      ax.k1 = std::min(n, ax.d1 - v0);
      ax.first = (ax.d1 - 0.5 - off) / s;
    }
    ax.step = 1.0 / std::fabs(s);
    return n;
  };
  PrescaleAxis& au = plan.au;
  PrescaleAxis& av = plan.av;
  const int vu0 = swapped ? visible.top() : visible.left(), vu1 = swapped ? visible.bottom() + 1 : visible.right() + 1;
  const int vv0 = swapped ? visible.left() : visible.top(), vv1 = swapped ? visible.right() + 1 : visible.bottom() + 1;
  plan.nU = axis(sU, cU, src.left(), src.right(), vu0, vu1, au);
  plan.nV = axis(sV, cV, src.top(), src.bottom(), vv0, vv1, av);
  if (plan.nU <= 0 || plan.nV <= 0 || au.k1 <= au.k0 || av.k1 <= av.k0) return PlanOutcome::Nothing;
  plan.swapped = swapped;
  plan.sU = sU;
  plan.sV = sV;
  auto r6 = [](double v) { return std::round(v * 1e6) / 1e6; };
  plan.key = PrescaleKey{owner->Serial(),
                         static_cast<int>(kernel),
                         swapped,
                         r6(au.first),
                         r6(au.step),
                         r6(av.first),
                         r6(av.step),
                         static_cast<float>(src.left()),
                         static_cast<float>(src.top()),
                         static_cast<float>(src.right()),
                         static_cast<float>(src.bottom())};
  return PlanOutcome::Planned;
}

// Whether the bitmap carries a pre-scale made beforehand for exactly this grid of its pixels.
bool OfferServes(const BitmapPtr& owner, const QImage& img, const PrescaleGrid& grid) {
  const std::shared_ptr<const PrescaleOffer>& offer = owner->Offer();
  return offer && offer->grid.SameAs(grid) && offer->pixels == img.constBits();
}

// Draws the region `src` of `img` through `t` (source pixels to surface pixels) by a
// pre-scale onto the surface's pixel grid. False when the mapping is not axis-aligned.
bool DrawPrescaled(ContextImpl& c, QPainter& p, QImage& surface, const QRect& visible, const BitmapPtr& owner,
                   const QImage& img, const QRectF& src, const Matrix& t, ResampleKernel kernel, float opacity) {
  PrescalePlan plan;
  const PlanOutcome outcome = PlanPrescale(owner, src, t, kernel, visible, plan);
  if (outcome == PlanOutcome::NotAligned) return false;
  if (outcome == PlanOutcome::Nothing) return true;
  const bool swapped = plan.swapped;
  const double sU = plan.sU, sV = plan.sV;
  const PrescaleAxis& au = plan.au;
  const PrescaleAxis& av = plan.av;
  const int nU = plan.nU, nV = plan.nV;
  const PrescaleKey& key = plan.key;
  if (static_cast<int64_t>(nU) * nV > kPrescaleWholeLimit) {
    DrawPrescaledTiles(c, p, surface, visible, owner, img, src, key, au, av, nU, nV, sU, sV, swapped, kernel, opacity);
    return true;
  }
  // Small enough to keep whole: panning then only blits.
  const PrescaleGrid grid = GridOf(owner, key, au, av, nU, nV);
  const PrescaleEntry* hit = FindPrescale(c, key);
  if (!hit) {
    // A pre-scale made beforehand for exactly this grid of these pixels is taken as it is.
    if (OfferServes(owner, img, grid)) {
      hit = KeepPrescale(c, key, owner->Offer()->image, owner);
      ++c.offersTaken;
    } else {
      hit = KeepPrescale(c, key, BuildPrescale(img, src, au, av, 0, nU, 0, nV, kernel), owner);
    }
  }
  if (!hit) return true;
  c.lastGrid = grid;
  c.lastGridSerial = owner->Serial();
  BlitPrescaled(c, p, surface, hit->image, PlacePrescaled(au, sU, 0, av, sV, 0, swapped), visible, opacity, hit);
  return true;
}

// A picture whose scale changes every frame (a slow zoom that never passes `largest`, its
// source-to-surface transform at the largest scale): one pre-scale at that scale, in the
// source's orientation and spanning `src` exactly, serves every frame, each drawn from it
// bilinearly (a reduction by at most the motion's range, which bilinear sampling renders
// without aliasing). False when the shapes do not suit it: the caller draws as usual.
bool DrawMovingPrescaled(ContextImpl& c, QPainter& p, QImage& surface, const QRect& visible, const BitmapPtr& owner,
                         const QImage& img,
                         const QRectF& src, const Matrix& t, const Matrix& largest, ResampleKernel kernel,
                         float opacity) {
  // Nearest sampling keeps its hard pixels only when sampled once, from the source.
  if (IsHalf(img) || IsHalf(surface) || kernel == ResampleKernel::Nearest) return false;
  // Device pixels per source pixel along each source axis, now and at the largest scale.
  const double nowU = std::hypot(t.m11, t.m12), nowV = std::hypot(t.m21, t.m22);
  const double topU = std::hypot(largest.m11, largest.m12), topV = std::hypot(largest.m21, largest.m22);
  // Enlarging from the pre-scale would blur; reducing it by more than half would alias.
  if (!(nowU <= topU * (1 + 1e-4) && nowV <= topV * (1 + 1e-4) && nowU * 2 >= topU && nowV * 2 >= topV)) return false;
  const int nU = static_cast<int>(std::ceil(src.width() * topU - 1e-6));
  const int nV = static_cast<int>(std::ceil(src.height() * topV - 1e-6));
  if (nU < 1 || nV < 1 || static_cast<int64_t>(nU) * nV > kPrescaleWholeLimit) return false;
  const double stepU = src.width() / nU, stepV = src.height() / nV;
  PrescaleAxis au{0, nU, 0, nU, src.left() + stepU / 2, stepU};
  PrescaleAxis av{0, nV, 0, nV, src.top() + stepV / 2, stepV};
  auto r6 = [](double v) { return std::round(v * 1e6) / 1e6; };
  PrescaleKey key{owner->Serial(), static_cast<int>(kernel), false, r6(au.first), r6(au.step), r6(av.first),
                  r6(av.step), static_cast<float>(src.left()), static_cast<float>(src.top()),
                  static_cast<float>(src.right()), static_cast<float>(src.bottom())};
  key.moving = true;
  const PrescaleEntry* hit = FindPrescale(c, key);
  if (!hit) hit = KeepPrescale(c, key, BuildPrescale(img, src, au, av, 0, nU, 0, nV, kernel), owner);
  if (!hit) return true;
  // Pre-scaled pixel (i, j) covers source [left + i * stepU, left + (i + 1) * stepU) across.
  const QTransform qt = QTransform(stepU, 0, 0, stepV, src.left(), src.top()) * ToQt(t);
  // An opaque picture placed straight is written in place, in bands; a draw that may wait for
  // a veil, a turned or see-through one goes through the painter.
  const bool straight = qt.type() <= QTransform::TxScale && qt.m11() > 0 && qt.m22() > 0;
  if (straight && opacity >= 1 && owner->IsOpaque() && !c.MayHold(surface) &&
      SampleOpaqueScaled(hit->image, surface, visible, qt.m11(), qt.dx(), qt.m22(), qt.dy()))
    return true;
  if (HoldImage(c, surface, nullptr, hit->image, qt, true, QRectF(), true, opacity)) return true;
  p.save();
  p.setWorldTransform(qt);
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  p.setOpacity(opacity);
  p.drawImage(QPointF(0, 0), hit->image);
  p.restore();
  return true;
}

}  // namespace

// An opaque 8-bit picture placed one to one on whole pixels at full opacity: source-over of
// opaque pixels is the pixels themselves, and sampling at pixel centres (smooth or not) reads
// them unchanged, so its rows are copied. The painter's own blit would hand a picture of many
// rows to its thread pool, whose wakes cost more than the copy. False when it does not apply.
static bool CopyOpaqueRows(ContextImpl& c, QImage& surface, const QRect& visible, const BitmapPtr& bmp,
                           const QImage& img, const QRectF& src, const Matrix& t, float opacity) {
  if (opacity < 1 || t.m11 != 1 || t.m22 != 1 || t.m12 != 0 || t.m21 != 0 || c.MayHold(surface)) return false;
  if (surface.format() != QImage::Format_ARGB32_Premultiplied || img.format() != QImage::Format_ARGB32_Premultiplied)
    return false;
  const double dx = t.dx, dy = t.dy;
  if (dx != std::floor(dx) || dy != std::floor(dy) || src.left() != std::floor(src.left()) ||
      src.top() != std::floor(src.top()) || src.right() != std::floor(src.right()) ||
      src.bottom() != std::floor(src.bottom()) || !bmp->IsOpaque())
    return false;
  const QRect from = QRect(static_cast<int>(src.left()), static_cast<int>(src.top()), static_cast<int>(src.width()),
                           static_cast<int>(src.height())) &
                     img.rect();
  const QRect rows = from.translated(static_cast<int>(dx), static_cast<int>(dy)) & visible & surface.rect();
  // The buffer the painter draws into, as it is: a detach here would part the two.
  uchar* const base = const_cast<uchar*>(surface.constBits());
  const qsizetype stride = surface.bytesPerLine();
  for (int y = rows.top(); y <= rows.bottom(); ++y)
    std::memcpy(base + y * stride + static_cast<qsizetype>(rows.left()) * 4,
                img.constScanLine(y - static_cast<int>(dy)) + static_cast<qsizetype>(rows.left() - static_cast<int>(dx)) * 4,
                static_cast<size_t>(rows.width()) * 4);
  return true;
}

// Bitmap pixels to surface pixels for region `src` of a bitmap drawn into `dest` under
// `transform`.
static Matrix SourceToSurface(const RectF& src, const RectF& dest, const Matrix& transform) {
  const float sx = dest.Width() / src.Width(), sy = dest.Height() / src.Height();
  return Matrix{sx, 0, 0, sy, dest.left - sx * src.left, dest.top - sy * src.top}.Then(transform);
}

// Whether DrawSource draws `img` through `t` onto `surface` by a pre-scale. Nearest and linear
// sampling are pre-scaled too: the cached result is the same pixels a per-frame resample would
// give, and panning then only blits. A one-to-one placement of 8-bit pixels needs no
// resampling at all.
static bool PrescaleWanted(const Matrix& t, const QImage& img, const QImage& surface) {
  const bool half = IsHalf(img) || IsHalf(surface);
  const bool unit =
      std::fabs(std::fabs(t.m11) - 1) < 1e-6 && std::fabs(std::fabs(t.m22) - 1) < 1e-6 && t.m12 == 0 && t.m21 == 0;
  return !unit || half;
}

// Draws source region `src` of `bmp` onto `surface` through `t` (bitmap pixels to surface
// pixels), with the interpolation asked for.
static void DrawSource(ContextImpl& c, QPainter& p, QImage& surface, const QRect& visible, const BitmapPtr& bmp,
                       const QImage& img, const QRectF& src, const Matrix& t, Interpolation interp, float opacity,
                       bool allowPrescale = true) {
  const bool half = IsHalf(img) || IsHalf(surface);
  const ResampleKernel kernel = KernelOf(interp);
  if (allowPrescale && PrescaleWanted(t, img, surface) &&
      DrawPrescaled(c, p, surface, visible, bmp, img, src, t, kernel, opacity))
    return;
  if (IsHalf(surface) && !IsHalf(img)) {
    // Rotated 8-bit source onto half-float: draw in 8 bits, then convert.
    QImage tmp(visible.size(), QImage::Format_ARGB32_Premultiplied);
    tmp.fill(Qt::transparent);
    QPainter tp(&tmp);
    tp.setWorldTransform(ToQt(t) * QTransform::fromTranslate(-visible.left(), -visible.top()));
    tp.setRenderHint(QPainter::SmoothPixmapTransform, interp != Interpolation::NearestNeighbor);
    tp.drawImage(src, img, src);
    tp.end();
    CompositeRows(tmp, QRect(QPoint(0, 0), visible.size()), surface, visible.topLeft(), {}, CompositeMode::SourceOver,
                  opacity);
    return;
  }
  const bool smooth = interp != Interpolation::NearestNeighbor || half;
  if (!half && CopyOpaqueRows(c, surface, visible, bmp, img, src, t, opacity)) return;
  if (HoldImage(c, surface, bmp, img, ToQt(t), false, src, smooth, opacity)) return;
  p.save();
  p.setWorldTransform(ToQt(t));
  p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
  p.setOpacity(opacity);
  p.drawImage(src, img, src);
  p.restore();
}

DeviceContext::DeviceContext(std::shared_ptr<Device> device) : impl_(std::make_unique<ContextImpl>()) {
  impl_->device = std::move(device);
}

DeviceContext::~DeviceContext() {
  if (impl_->painter && impl_->painter->isActive()) impl_->painter->end();
}

uint64_t DeviceContext::Domain() const { return impl_->device->Domain(); }
const std::shared_ptr<Device>& DeviceContext::GetDevice() const { return impl_->device; }

HRESULT DeviceContext::CreateBitmap(SizeU size, const void* data, uint32_t pitch, PixelFormat format,
                                    BitmapOptions options, std::shared_ptr<const void> keepAlive, BitmapPtr& out) {
  out.reset();
  if (impl_->device->GetDeviceRemovedReason() != S_OK) return impl_->device->GetDeviceRemovedReason();
  if (size.width == 0 || size.height == 0) return E_INVALIDARG;
  if (size.width > kMaxBitmapSide || size.height > kMaxBitmapSide) return kMaxTextureSizeExceeded;
  if (DeviceFaults& f = Faults(); f.failBitmapCreate > 0) {
    if (f.passBitmapCreate > 0) {
      --f.passBitmapCreate;
    } else {
      --f.failBitmapCreate;
      return E_OUTOFMEMORY;
    }
  }
  auto impl = std::make_unique<BitmapImpl>();
  const QImage::Format qf = QtFormat(format);
  const int w = static_cast<int>(size.width), h = static_cast<int>(size.height);
  if (data && keepAlive) {
    if (pitch < size.width * BytesPerPixel(format)) return E_INVALIDARG;
    impl->image = QImage(static_cast<const uchar*>(data), w, h, static_cast<qsizetype>(pitch), qf);
    impl->keepAlive = std::move(keepAlive);
  } else {
    impl->image = QImage(w, h, qf);
    if (impl->image.isNull()) return E_OUTOFMEMORY;
    if (data) {
      const size_t row = static_cast<size_t>(size.width) * BytesPerPixel(format);
      for (int y = 0; y < h; ++y)
        std::memcpy(impl->image.scanLine(y), static_cast<const uint8_t*>(data) + static_cast<size_t>(y) * pitch, row);
    } else {
      impl->image.fill(Qt::transparent);
    }
  }
  if (impl->image.isNull()) return E_OUTOFMEMORY;
  out = std::make_shared<Bitmap>(std::move(impl), Domain(), format, options);
  return S_OK;
}

HRESULT DeviceContext::CreateBitmapFromSwapChain(const SwapChain& chain, BitmapOptions options, BitmapPtr& out) {
  out.reset();
  if (chain.GetDevice()->Domain() != Domain()) return kWrongResourceDomain;
  if (impl_->device->GetDeviceRemovedReason() != S_OK) return impl_->device->GetDeviceRemovedReason();
  auto impl = std::make_unique<BitmapImpl>();
  impl->chain = chain.State();
  impl->chainSurface = true;
  out = std::make_shared<Bitmap>(std::move(impl), Domain(), chain.Format(), options);
  return S_OK;
}

HRESULT DeviceContext::CreateEffect(EffectKind kind, std::shared_ptr<Effect>& out) {
  out.reset();
  if (Faults().failEffectMask & (1u << static_cast<unsigned>(kind))) return E_OUTOFMEMORY;
  out = std::make_shared<Effect>(kind, Domain());
  return S_OK;
}

HRESULT DeviceContext::CreateSolidColorBrush(ColorF color, std::shared_ptr<SolidColorBrush>& out) {
  out = std::make_shared<SolidColorBrush>(Domain(), color);
  return S_OK;
}

HRESULT DeviceContext::CreateBitmapBrush(const BitmapPtr& bitmap, std::shared_ptr<BitmapBrush>& out) {
  out.reset();
  if (!bitmap) return E_INVALIDARG;
  out = std::make_shared<BitmapBrush>(Domain(), bitmap);
  return S_OK;
}

void DeviceContext::SetTarget(BitmapPtr target) {
  if (impl_->drawing) {
    if (!impl_->held.empty()) impl_->DrawHeld();
    impl_->holding = false;
    // Switching targets inside a frame: finish painting the old one first.
    while (!impl_->layers.empty()) PopLayer();
    if (impl_->painter) impl_->painter->end();
    impl_->painter.reset();
  }
  impl_->target = std::move(target);
  impl_->targetImage = nullptr;
  if (impl_->drawing && impl_->target) {
    impl_->targetImage = ResolveImage(*impl_->target);
    if (impl_->targetImage) {
      impl_->painter = std::make_unique<QPainter>(impl_->targetImage);
      impl_->clips.clear();
    }
  }
}

const BitmapPtr& DeviceContext::GetTarget() const { return impl_->target; }

bool DeviceContext::IsDrawing() const { return impl_->drawing; }

void DeviceContext::BeginDraw() {
  ContextImpl& c = *impl_;
  if (c.drawing) {
    c.Fail(kWrongState);
    return;
  }
  c.drawing = true;
  c.error = S_OK;
  c.clips.clear();
  c.layers.clear();
  c.held.clear();
  c.holding = false;
  c.targetImage = c.target ? ResolveImage(*c.target) : nullptr;
  if (c.target && !c.Owns(c.target->Domain())) c.targetImage = nullptr;
  if (c.targetImage) c.painter = std::make_unique<QPainter>(c.targetImage);
}

HRESULT DeviceContext::EndDraw() {
  ContextImpl& c = *impl_;
  if (!c.drawing) return kWrongState;
  while (!c.layers.empty()) PopLayer();
  if (!c.held.empty()) c.DrawHeld();
  c.holding = false;
  if (c.painter) c.painter->end();
  c.painter.reset();
  c.drawing = false;
  c.clips.clear();
  if (!c.target) c.Fail(kWrongState);
  DeviceFaults& f = Faults();
  if (f.endDrawCount > 0) {
    --f.endDrawCount;
    c.Fail(f.endDrawResult);
  }
  if (c.device->GetDeviceRemovedReason() != S_OK) return kRecreateTarget;
  return c.error;
}

void DeviceContext::SetTransform(const Matrix& m) { impl_->transform = m; }
Matrix DeviceContext::GetTransform() const { return impl_->transform; }
void DeviceContext::SetAntialiasMode(AntialiasMode m) { impl_->aa = m; }
AntialiasMode DeviceContext::GetAntialiasMode() const { return impl_->aa; }

void DeviceContext::Clear(ColorF color) {
  ContextImpl& c = *impl_;
  Surface s = c.Unheld();
  if (!s.image) return;
  const QRect r = c.ClipRect(*s.image);
  if (c.MayHold(*s.image)) {
    HeldDraw d;
    d.clip = d.area = r;
    d.fill = true;
    d.colour = ToQColor(color, 1);
    if (!r.isEmpty()) c.held.push_back(std::move(d));
    return;
  }
  s = c.Current();
  if (IsHalf(*s.image)) {
    FillHalf(*s.image, r, color, CompositeMode::SourceCopy);
    return;
  }
  s.painter->save();
  s.painter->resetTransform();
  s.painter->setCompositionMode(QPainter::CompositionMode_Source);
  s.painter->fillRect(r, ToQColor(color, 1));
  s.painter->restore();
}

namespace {
bool AxisAligned(const Matrix& m) { return m.m12 == 0 && m.m21 == 0; }
}  // namespace

// Draws a primitive whose colour may exceed 1 (linear output): straight on 8-bit surfaces,
// via a half-float scratch scaled back up on half-float ones.
template <typename Fn>
static void ExtendedPrimitive(ContextImpl& c, const QRectF& deviceBounds, ColorF color, float opacity, Fn&& draw) {
  Surface s = c.Current();
  if (!s.image) return;
  const float m = std::max({color.r, color.g, color.b, 1.0f});
  if (!IsHalf(*s.image) || m <= 1.0f) {
    s.painter->save();
    c.ApplyPainterState(*s.painter);
    draw(*s.painter, ToQColor(color, opacity));
    s.painter->restore();
    return;
  }
  const QRect r = PixelsCovered(deviceBounds.adjusted(-2, -2, 2, 2)) & c.ClipRect(*s.image);
  if (r.isEmpty()) return;
  QImage tmp(r.size(), QImage::Format_ARGB32_Premultiplied);
  tmp.fill(Qt::transparent);
  {
    QPainter tp(&tmp);
    tp.setWorldTransform(ToQt(c.transform) * QTransform::fromTranslate(-r.left(), -r.top()));
    tp.setRenderHint(QPainter::Antialiasing, c.aa == AntialiasMode::PerPrimitive);
    ColorF n{color.r / m, color.g / m, color.b / m, color.a};
    draw(tp, ToQColor(n, opacity));
  }
  // The scratch holds sRGB-free values: scale colour back by m while compositing.
  CompositeRows(tmp, QRect(QPoint(0, 0), r.size()), *s.image, r.topLeft(), {}, CompositeMode::SourceOver, 1.0f, m);
}

// Source-over of one premultiplied colour on a block of pixels, with the raster engine's own
// sums (the same bytes its solid fill writes).
static void BlendSolidRowRange(uchar* base, qsizetype stride, const QRect& r, int top, int bottom, uint32_t src) {
  for (int y = top; y <= bottom; ++y) BlendSolidRow(reinterpret_cast<uint32_t*>(base + y * stride) + r.left(), r.width(), src);
}

// A veil over the whole canvas is a pass over every pixel of the frame: large blocks are
// blended in bands of rows on the band pool, as the painter's own fill would on its threads.
static void BlendSolidRows(QImage& img, const QRect& r, uint32_t src) {
  // The buffer the painter draws into, as it is: a detach here would part the two.
  uchar* const base = const_cast<uchar*>(img.constBits());
  const qsizetype stride = img.bytesPerLine();
  constexpr int kBandRows = 64;
  constexpr qint64 kPooledPixels = 256 * 1024;
  if (static_cast<qint64>(r.width()) * r.height() < kPooledPixels) {
    BlendSolidRowRange(base, stride, r, r.top(), r.bottom(), src);
    return;
  }
  const int bands = (r.height() + kBandRows - 1) / kBandRows;
  plat::RunBands(static_cast<size_t>(bands), [&](size_t b) {
    const int top = r.top() + static_cast<int>(b) * kBandRows;
    BlendSolidRowRange(base, stride, r, top, std::min(r.bottom(), top + kBandRows - 1), src);
  });
}

// The share of pixel [x, x + 1) that [lo, hi) covers on one axis.
static float AxisCover(float lo, float hi, int x) {
  return std::clamp(std::min(hi, x + 1.0f) - std::max(lo, static_cast<float>(x)), 0.0f, 1.0f);
}

// Source-over of a solid colour on the pixels an axis-aligned shape covers, the shape being
// the rectangle `outer` less the rectangle `inner` inside it (none for a fill), blended row by
// row instead of through the painter's rasterizer, which hands each fill to its thread pool.
// Each pixel takes the colour scaled by the share of it the shape covers, as the antialiased
// painter's coverage gives it, so a pixel an edge crosses is blended once, never twice; fully
// covered pixels get the painter's own bytes. Aliased drawing first rounds each edge to the
// nearest pixel boundary, halves up, as the painter's aliased fill does. False when the painter
// must draw it: a turn or scale, a colour beyond 1, another pixel format. `cell` takes each
// block of pixels with the one premultiplied colour it is blended with.
template <typename Cell>
static bool CoveredCells(ContextImpl& c, const QImage& img, const RectF& outerRect, const RectF* innerRect,
                         ColorF color, float opacity, Cell&& cell) {
  const Matrix& m = c.transform;
  if (m.m11 != 1 || m.m22 != 1 || m.m12 != 0 || m.m21 != 0) return false;
  if (img.format() != QImage::Format_ARGB32_Premultiplied || color.r > 1 || color.g > 1 || color.b > 1) return false;
  const bool aliased = c.aa != AntialiasMode::PerPrimitive;
  auto device = [&](const RectF& r, float e[4]) {
    e[0] = r.left + m.dx, e[1] = r.top + m.dy, e[2] = r.right + m.dx, e[3] = r.bottom + m.dy;
    for (int k = 0; k < 4; ++k) {
      if (!(std::fabs(e[k]) < 1e7f)) return false;
      if (aliased) e[k] = std::floor(e[k] + 0.5f);
    }
    return true;
  };
  float o[4], in[4] = {0, 0, 0, 0};
  if (!device(outerRect, o) || (innerRect && !device(*innerRect, in))) return false;
  const bool hollow = innerRect && in[2] > in[0] && in[3] > in[1];
  // The pixel boundaries between which both rectangles' coverage stays the same: each edge
  // starts a one-pixel step of its own.
  auto breaks = [&](int axis, int out[8]) {
    int n = 0;
    for (const float* e : {o, in}) {
      if (e == in && !hollow) continue;
      for (float v : {e[axis], e[axis + 2]}) {
        const int f = static_cast<int>(std::floor(v));
        out[n++] = f;
        out[n++] = f + 1;
      }
    }
    std::sort(out, out + n);
    return static_cast<int>(std::unique(out, out + n) - out);
  };
  int xb[8], yb[8];
  const int nx = breaks(0, xb), ny = breaks(1, yb);
  const QRect clip = c.ClipRect(img);
  for (int j = 0; j + 1 < ny; ++j) {
    const float oy = AxisCover(o[1], o[3], yb[j]), iy = hollow ? AxisCover(in[1], in[3], yb[j]) : 0;
    if (oy <= 0) continue;
    for (int i = 0; i + 1 < nx; ++i) {
      const float ox = AxisCover(o[0], o[2], xb[i]), ix = hollow ? AxisCover(in[0], in[2], xb[i]) : 0;
      const float coverage = ox * oy - ix * iy;
      if (coverage <= 0) continue;
      const QRect r = QRect(QPoint(xb[i], yb[j]), QPoint(xb[i + 1] - 1, yb[j + 1] - 1)) & clip;
      const uint32_t src = qPremultiply(ToQColor(color, opacity * coverage).rgba64()).toArgb32();
      // A clear colour shows nothing through source-over.
      if (!r.isEmpty() && src != 0) cell(r, src);
    }
  }
  return true;
}

static bool BlendCoveredRows(ContextImpl& c, QImage& img, const RectF& outerRect, const RectF* innerRect,
                             ColorF color, float opacity) {
  return CoveredCells(c, img, outerRect, innerRect, color, opacity,
                      [&](const QRect& r, uint32_t src) { BlendSolidRows(img, r, src); });
}

void DeviceContext::BeginHold() { impl_->holding = impl_->drawing && !Faults().noVeilHold; }

void DeviceContext::FillVeil(const RectF* rects, size_t count, const SolidColorBrush& brush) {
  ContextImpl& c = *impl_;
  c.holding = false;
  if (!c.Owns(brush.Domain())) return;
  // The blocks of every fill, in order, when all of them are plain blends onto the target.
  struct Block {
    QRect rect;
    uint32_t src;
  };
  std::vector<Block> blocks;
  QImage* const img = c.targetImage;
  bool banded = !c.held.empty() && img && c.layers.empty() && !IsHalf(*img);
  for (size_t i = 0; banded && i < count; ++i) {
    const RectF& r = rects[i];
    if (r.Width() <= 0 || r.Height() <= 0) continue;
    banded = CoveredCells(c, *img, r, nullptr, brush.GetColor(), brush.GetOpacity(),
                          [&](const QRect& b, uint32_t src) { blocks.push_back({b, src}); });
  }
  if (!banded) {
    for (size_t i = 0; i < count; ++i) FillRectangle(rects[i], brush);
    return;
  }
  // Each band of rows: the held draws, then the fills, while the band's pixels are in cache.
  std::vector<HeldDraw> draws = std::move(c.held);
  c.held.clear();
  c.veiledDraws += draws.size();
  // Each row, when every held draw is a row operation: the draws, then the fills.
  std::vector<VeilBlock> veil;
  for (const Block& k : blocks)
    if (const QRect r = k.rect & img->rect(); !r.isEmpty()) veil.push_back({r, k.src});
  if (LayByRows(c, draws, *img, veil.data(), veil.size())) {
    c.veiledRowDraws += draws.size();
    return;
  }
  uchar* const base = const_cast<uchar*>(img->constBits());
  const qsizetype stride = img->bytesPerLine();
  constexpr int kBandRows = 64;
  const int height = img->height();
  const int bands = (height + kBandRows - 1) / kBandRows;
  plat::RunBands(static_cast<size_t>(bands), [&](size_t b) {
    const int top = static_cast<int>(b) * kBandRows, bottom = std::min(height, top + kBandRows) - 1;
    const QRect rows(0, top, img->width(), bottom - top + 1);
    if (std::any_of(draws.begin(), draws.end(), [&](const HeldDraw& d) { return d.area.intersects(rows); })) {
      QImage view = TargetRows(*img, bottom + 1);
      QPainter p(&view);
      for (const HeldDraw& d : draws) Replay(p, d, rows);
    }
    for (const Block& k : blocks) {
      const QRect r = k.rect & rows;
      if (!r.isEmpty()) BlendSolidRowRange(base, stride, r, r.top(), r.bottom(), k.src);
    }
  });
}

void DeviceContext::FillRectangle(const RectF& rect, const SolidColorBrush& brush) {
  ContextImpl& c = *impl_;
  if (!c.Owns(brush.Domain())) return;
  Surface s = c.Current();
  if (!s.image || rect.Width() <= 0 || rect.Height() <= 0) return;
  if (IsHalf(*s.image) && AxisAligned(c.transform)) {
    const QRect r = PixelsCovered(MappedBounds(rect, c.transform)) & c.ClipRect(*s.image);
    ColorF col = brush.GetColor();
    col.a *= brush.GetOpacity();
    FillHalf(*s.image, r, col, CompositeMode::SourceOver);
    return;
  }
  if (BlendCoveredRows(c, *s.image, rect, nullptr, brush.GetColor(), brush.GetOpacity())) return;
  ExtendedPrimitive(c, MappedBounds(rect, c.transform), brush.GetColor(), brush.GetOpacity(),
                    [&](QPainter& p, QColor q) { p.fillRect(QRectF(rect.left, rect.top, rect.Width(), rect.Height()), q); });
}

void DeviceContext::FillRectangle(const RectF& rect, const BitmapBrush& brush) {
  ContextImpl& c = *impl_;
  if (!c.Owns(brush.Domain()) || !brush.GetBitmap() || !c.Owns(brush.GetBitmap()->Domain())) return;
  Surface s = c.Current();
  const QImage* tex = ResolveImage(*brush.GetBitmap());
  if (!s.image || !tex || rect.Width() <= 0 || rect.Height() <= 0) return;
  if (IsHalf(*s.image) || IsHalf(*tex)) {
    const QRect r = PixelsCovered(MappedBounds(rect, c.transform)) & c.ClipRect(*s.image);
    FillPatternHalf(*s.image, r, rect, c.transform, *tex, brush.GetTransform());
    return;
  }
  s.painter->save();
  c.ApplyPainterState(*s.painter);
  QBrush qb(*tex);
  qb.setTransform(ToQt(brush.GetTransform()));
  s.painter->setRenderHint(QPainter::SmoothPixmapTransform, brush.GetInterpolation() != Interpolation::NearestNeighbor);
  s.painter->fillRect(QRectF(rect.left, rect.top, rect.Width(), rect.Height()), qb);
  s.painter->restore();
}

void DeviceContext::DrawRectangle(const RectF& rect, const SolidColorBrush& brush, float strokeWidth) {
  ContextImpl& c = *impl_;
  if (!c.Owns(brush.Domain())) return;
  // A mitred outline of an axis-aligned rectangle is the band between the rectangle grown and
  // shrunk by half the pen. A width of 0 is the painter's one-pixel cosmetic pen.
  Surface s = c.Current();
  if (s.image && !IsHalf(*s.image) && strokeWidth > 0 && c.aa == AntialiasMode::PerPrimitive && rect.Width() >= 0 &&
      rect.Height() >= 0) {
    const float h = strokeWidth / 2;
    const RectF grown{rect.left - h, rect.top - h, rect.right + h, rect.bottom + h};
    const RectF shrunk{rect.left + h, rect.top + h, rect.right - h, rect.bottom - h};
    if (BlendCoveredRows(c, *s.image, grown, &shrunk, brush.GetColor(), brush.GetOpacity())) return;
  }
  RectF outer{rect.left - strokeWidth, rect.top - strokeWidth, rect.right + strokeWidth, rect.bottom + strokeWidth};
  ExtendedPrimitive(c, MappedBounds(outer, c.transform), brush.GetColor(), brush.GetOpacity(), [&](QPainter& p, QColor q) {
    QPen pen(q);
    pen.setWidthF(strokeWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(rect.left, rect.top, rect.Width(), rect.Height()));
  });
}

void DeviceContext::FillRoundedRectangle(const RectF& rect, float rx, float ry, const SolidColorBrush& brush) {
  ContextImpl& c = *impl_;
  if (!c.Owns(brush.Domain())) return;
  ExtendedPrimitive(c, MappedBounds(rect, c.transform), brush.GetColor(), brush.GetOpacity(), [&](QPainter& p, QColor q) {
    p.setPen(Qt::NoPen);
    p.setBrush(q);
    p.drawRoundedRect(QRectF(rect.left, rect.top, rect.Width(), rect.Height()), rx, ry);
  });
}

void DeviceContext::DrawRoundedRectangle(const RectF& rect, float rx, float ry, const SolidColorBrush& brush,
                                         float strokeWidth) {
  ContextImpl& c = *impl_;
  if (!c.Owns(brush.Domain())) return;
  const float g = strokeWidth / 2;
  RectF outer{rect.left - g, rect.top - g, rect.right + g, rect.bottom + g};
  ExtendedPrimitive(c, MappedBounds(outer, c.transform), brush.GetColor(), brush.GetOpacity(), [&](QPainter& p, QColor q) {
    QPen pen(q);
    pen.setWidthF(strokeWidth);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect.left, rect.top, rect.Width(), rect.Height()), rx, ry);
  });
}

void DeviceContext::DrawLine(float x0, float y0, float x1, float y1, const SolidColorBrush& brush, float strokeWidth) {
  ContextImpl& c = *impl_;
  if (!c.Owns(brush.Domain())) return;
  RectF b{std::min(x0, x1) - strokeWidth, std::min(y0, y1) - strokeWidth, std::max(x0, x1) + strokeWidth,
          std::max(y0, y1) + strokeWidth};
  ExtendedPrimitive(c, MappedBounds(b, c.transform), brush.GetColor(), brush.GetOpacity(), [&](QPainter& p, QColor q) {
    QPen pen(q);
    pen.setWidthF(strokeWidth);
    p.setPen(pen);
    p.drawLine(QPointF(x0, y0), QPointF(x1, y1));
  });
}

void DeviceContext::FillEllipse(float cx, float cy, float rx, float ry, const SolidColorBrush& brush) {
  ContextImpl& c = *impl_;
  if (!c.Owns(brush.Domain())) return;
  RectF b{cx - rx, cy - ry, cx + rx, cy + ry};
  ExtendedPrimitive(c, MappedBounds(b, c.transform), brush.GetColor(), brush.GetOpacity(), [&](QPainter& p, QColor q) {
    p.setPen(Qt::NoPen);
    p.setBrush(q);
    p.drawEllipse(QPointF(cx, cy), rx, ry);
  });
}

void DeviceContext::DrawEllipse(float cx, float cy, float rx, float ry, const SolidColorBrush& brush,
                                float strokeWidth) {
  ContextImpl& c = *impl_;
  if (!c.Owns(brush.Domain())) return;
  const float g = strokeWidth / 2;
  RectF b{cx - rx - g, cy - ry - g, cx + rx + g, cy + ry + g};
  ExtendedPrimitive(c, MappedBounds(b, c.transform), brush.GetColor(), brush.GetOpacity(), [&](QPainter& p, QColor q) {
    QPen pen(q);
    pen.setWidthF(strokeWidth);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(cx, cy), rx, ry);
  });
}

void DeviceContext::DrawBitmap(const BitmapPtr& bitmap, const RectF& dest, float opacity, Interpolation interpolation,
                               const RectF* source) {
  ContextImpl& c = *impl_;
  if (!bitmap || !c.Owns(bitmap->Domain())) return;
  if (bitmap->Options().cannotDraw) {
    c.Fail(kInvalidCall);
    return;
  }
  // Its blits onto the target may wait for a veil; anything else it draws comes after the
  // held draws.
  Surface s = c.Unheld();
  const QImage* img = ResolveImage(*bitmap);
  if (!s.image || !img) return;
  if (!c.MayHold(*s.image)) s = c.Current();
  RectF src = source ? *source : RectF{0, 0, static_cast<float>(img->width()), static_cast<float>(img->height())};
  if (src.Width() <= 0 || src.Height() <= 0 || dest.Width() <= 0 || dest.Height() <= 0) return;
  const Matrix full = SourceToSurface(src, dest, c.transform);
  const QRect visible = PixelsCovered(MappedBounds(dest, c.transform)) & c.ClipRect(*s.image);
  if (visible.isEmpty()) return;
  DrawSource(c, *s.painter, *s.image, visible, bitmap, *img, QRectF(src.left, src.top, src.Width(), src.Height()), full,
             interpolation, opacity);
}

void DeviceContext::PrescaleAhead(const BitmapDraw* draws, size_t count) {
  ContextImpl& c = *impl_;
  // The surface the draws will land on; nothing is drawn here, so held draws stay held.
  const Surface s = c.Unheld();
  if (!s.image) return;
  struct Build {
    BitmapPtr owner;
    const QImage* img;
    QRectF src;
    ResampleKernel kernel;
    PrescalePlan plan;
    QImage made;
  };
  std::vector<Build> builds;
  for (size_t i = 0; i < count; ++i) {
    const BitmapDraw& d = draws[i];
    // A bitmap its draw will refuse is left to that draw, which reports it.
    if (!d.bitmap || d.bitmap->Domain() != c.device->Domain() || d.bitmap->Options().cannotDraw) continue;
    const QImage* img = ResolveImage(*d.bitmap);
    if (!img || img->width() <= 0 || img->height() <= 0 || d.dest.Width() <= 0 || d.dest.Height() <= 0) continue;
    // The same mapping, visible part and choice of a pre-scale as DrawBitmap and DrawSource make.
    const RectF whole{0, 0, static_cast<float>(img->width()), static_cast<float>(img->height())};
    const Matrix full = SourceToSurface(whole, d.dest, c.transform);
    const QRect visible = PixelsCovered(MappedBounds(d.dest, c.transform)) & c.ClipRect(*s.image);
    if (visible.isEmpty() || !PrescaleWanted(full, *img, *s.image)) continue;
    Build b{d.bitmap, img, QRectF(0, 0, img->width(), img->height()), KernelOf(d.interpolation), {}, {}};
    if (PlanPrescale(b.owner, b.src, full, b.kernel, visible, b.plan) != PlanOutcome::Planned) continue;
    if (static_cast<int64_t>(b.plan.nU) * b.plan.nV > kPrescaleWholeLimit || FindPrescale(c, b.plan.key)) continue;
    if (OfferServes(b.owner, *img, GridOf(b.owner, b.plan.key, b.plan.au, b.plan.av, b.plan.nU, b.plan.nV))) continue;
    bool twice = false;
    for (const Build& o : builds) twice = twice || o.plan.key == b.plan.key;
    if (!twice) builds.push_back(std::move(b));
  }
  // A single pre-scale is left to its own draw: there is nothing to build beside it.
  if (builds.size() < 2) return;
  plat::RunBands(builds.size(), [&builds](size_t i) {
    Build& b = builds[i];
    b.made = BuildPrescale(*b.img, b.src, b.plan.au, b.plan.av, 0, b.plan.nU, 0, b.plan.nV, b.kernel, true);
  });
  for (Build& b : builds) KeepPrescale(c, b.plan.key, std::move(b.made), b.owner);
}

namespace {

// Rows of a sparse blit are short runs far apart, which the hardware's own prefetch does not
// foresee, and the target's lines have left the cache under the picture drawn before: each
// row's source and target lines are asked for this many rows ahead (the target's to write).
constexpr int kPrefetchRows = 2;
constexpr int kPrefetchWidth = 64;

}  // namespace

void DeviceContext::DrawSparseBitmap(const BitmapPtr& bitmap, const RectF& dest, float opacity,
                                     Interpolation interpolation, const RectF* source, const RowSpan* spans,
                                     size_t spanCount) {
  ContextImpl& c = *impl_;
  const QImage* img = bitmap && bitmap->Domain() == c.device->Domain() && !bitmap->Options().cannotDraw
                          ? ResolveImage(*bitmap)
                          : nullptr;
  const RectF src = source ? *source
                           : RectF{0, 0, img ? static_cast<float>(img->width()) : 0.0f,
                                   img ? static_cast<float>(img->height()) : 0.0f};
  const Matrix& t = c.transform;
  const auto whole = [](float v) { return v == std::floor(v) && std::fabs(v) < 1e7f; };
  const Surface s = c.Unheld();
  // One to one on whole pixels, no layer: the blit is a plain per-pixel source-over, which
  // the spans can bound.
  const bool plain =
      img && spans && s.image && s.image == c.targetImage && opacity == 1.0f &&
      img->format() == QImage::Format_ARGB32_Premultiplied &&
      s.image->format() == QImage::Format_ARGB32_Premultiplied && spanCount >= static_cast<size_t>(img->height()) &&
      t.m11 == 1 && t.m22 == 1 && t.m12 == 0 && t.m21 == 0 && whole(t.dx) && whole(t.dy) && whole(dest.left) &&
      whole(dest.top) && whole(src.left) && whole(src.top) && whole(src.Width()) && whole(src.Height()) &&
      dest.Width() == src.Width() && dest.Height() == src.Height() && src.Width() > 0 && src.Height() > 0;
  if (!plain) {
    // The held pictures are laid first, by rows where they can be: the painter's blit of
    // this one, held with them, would have them all replayed through the painter.
    if (s.image && c.MayHold(*s.image) && !c.held.empty()) c.DrawHeld();
    DrawBitmap(bitmap, dest, opacity, interpolation, source);
    return;
  }
  const int ox = static_cast<int>(dest.left + t.dx - src.left), oy = static_cast<int>(dest.top + t.dy - src.top);
  if (c.MayHold(*s.image)) {
    // Laid with the held pictures under it, row by row, while each row is in the cache.
    // The source is kept within the bitmap (the panel's view may reach below its rows), as
    // a blit from whole pixels is laid by rows only from pixels the picture has.
    const QRect within = QRect(static_cast<int>(src.left), static_cast<int>(src.top), static_cast<int>(src.Width()),
                               static_cast<int>(src.Height())) &
                         img->rect();
    // A blit the hold does not take is blended now, after the held draws, as below.
    if (within.isEmpty() || HoldImage(c, *s.image, bitmap, *img, QTransform::fromTranslate(ox, oy), false,
                                      QRectF(within), false, 1.0f, false, spans))
      return;
  }
  const QRect placed(static_cast<int>(dest.left + t.dx), static_cast<int>(dest.top + t.dy),
                     static_cast<int>(dest.Width()), static_cast<int>(dest.Height()));
  QImage& target = *c.Current().image;
  // Target pixels the blit may write: the destination, the clip, the bitmap's own pixels.
  QRect area = placed & c.ClipRect(target) & QRect(ox, oy, img->width(), img->height());
  if (area.isEmpty()) return;
  uchar* const base = const_cast<uchar*>(target.constBits());
  const qsizetype stride = target.bytesPerLine();
  const uchar* const from = img->constBits();
  const qsizetype fromStride = img->bytesPerLine();
  // A narrow bitmap's rows (a scroll bar's) are one regular stride the processor foresees.
  const bool prefetch = img->width() >= kPrefetchWidth;
  const auto rows = [&](int top, int bottom) {
    for (int y = top; y <= bottom; ++y) {
      if (const int ahead = y + kPrefetchRows; prefetch && ahead <= bottom) {
        const RowSpan& next = spans[ahead - oy];
        const int left = std::max(area.left(), static_cast<int>(next.left) + ox);
        const int right = std::min(area.right() + 1, static_cast<int>(next.right) + ox);
        if (left < right) {
          PrefetchPixels<0>(from + (ahead - oy) * fromStride + (left - ox) * 4, right - left);
          PrefetchPixels<1>(base + ahead * stride + left * 4, right - left);
        }
      }
      const RowSpan& span = spans[y - oy];
      const int left = std::max(area.left(), static_cast<int>(span.left) + ox);
      const int right = std::min(area.right() + 1, static_cast<int>(span.right) + ox);
      if (left >= right) continue;
      BlendPremultipliedRow(reinterpret_cast<uint32_t*>(base + y * stride) + left,
                            reinterpret_cast<const uint32_t*>(from + (y - oy) * fromStride) + (left - ox),
                            right - left);
    }
  };
  // Many pixels go to the band pool in bands of rows, as the painter spreads a large blit;
  // under a few hundred thousand, waking the pool's threads costs the frame more than the
  // rows take on this one.
  constexpr int kBandRows = 64;
  constexpr qint64 kPooledPixels = 512 * 1024;
  qint64 pixels = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    const RowSpan& span = spans[y - oy];
    if (span.right > span.left) pixels += span.right - span.left;
  }
  const int bands = (area.height() + kBandRows - 1) / kBandRows;
  if (pixels < kPooledPixels || bands < 2) {
    rows(area.top(), area.bottom());
    return;
  }
  plat::RunBands(static_cast<size_t>(bands), [&](size_t b) {
    const int top = area.top() + static_cast<int>(b) * kBandRows;
    rows(top, std::min(area.bottom(), top + kBandRows - 1));
  });
}

void DeviceContext::DrawMovingBitmap(const BitmapPtr& bitmap, const RectF& dest, float opacity,
                                     Interpolation interpolation, const RectF* source, const Matrix& largest) {
  ContextImpl& c = *impl_;
  // What this cannot draw, DrawBitmap draws or refuses with its own errors.
  const QImage* img = bitmap && bitmap->Domain() == c.device->Domain() && !bitmap->Options().cannotDraw
                          ? ResolveImage(*bitmap)
                          : nullptr;
  Surface s = c.Unheld();
  if (img && s.image) {
    if (!c.MayHold(*s.image)) s = c.Current();
    const RectF src = source ? *source : RectF{0, 0, static_cast<float>(img->width()), static_cast<float>(img->height())};
    if (src.Width() <= 0 || src.Height() <= 0 || dest.Width() <= 0 || dest.Height() <= 0) return;
    const QRect visible = PixelsCovered(MappedBounds(dest, c.transform)) & c.ClipRect(*s.image);
    if (visible.isEmpty()) return;
    const float sx = dest.Width() / src.Width(), sy = dest.Height() / src.Height();
    const Matrix place{sx, 0, 0, sy, dest.left - sx * src.left, dest.top - sy * src.top};
    if (DrawMovingPrescaled(c, *s.painter, *s.image, visible, bitmap, *img, QRectF(src.left, src.top, src.Width(), src.Height()),
                            place.Then(c.transform), place.Then(largest), KernelOf(interpolation), opacity))
      return;
  }
  DrawBitmap(bitmap, dest, opacity, interpolation, source);
}

// Point sampling of an 8-bit premultiplied image through an axis-aligned placement `t`:
// each output pixel centre is mapped back into the source and read bilinearly (or nearest),
// edges clamped, so a large reduction costs the output's pixels only. False for other shapes.
static bool SampleAxisAligned(const QImage& src, QImage& dst, const Matrix& t, bool linear) {
  if (t.m12 != 0 || t.m21 != 0 || t.m11 <= 0 || t.m22 <= 0) return false;
  if (src.format() != QImage::Format_ARGB32_Premultiplied || dst.format() != QImage::Format_ARGB32_Premultiplied)
    return false;
  const int sw = src.width(), sh = src.height();
  if (sw < 1 || sh < 1) return false;
  std::vector<int> x0(dst.width()), x1(dst.width());
  std::vector<uint16_t> wx(dst.width());
  for (int x = 0; x < dst.width(); ++x) {
    const float u = std::clamp((x + 0.5f - t.dx) / t.m11 - 0.5f, 0.0f, static_cast<float>(sw - 1));
    const int i = static_cast<int>(u);
    x0[x] = linear ? i : std::min(sw - 1, static_cast<int>(std::lround(u)));
    x1[x] = std::min(i + 1, sw - 1);
    wx[x] = linear ? static_cast<uint16_t>((u - i) * 256) : 0;
  }
  std::vector<uint64_t> columnRb(static_cast<size_t>(sw)), columnGa(static_cast<size_t>(sw));
  for (int y = 0; y < dst.height(); ++y) {
    const float v = std::clamp((y + 0.5f - t.dy) / t.m22 - 0.5f, 0.0f, static_cast<float>(sh - 1));
    const int j = linear ? static_cast<int>(v) : std::min(sh - 1, static_cast<int>(std::lround(v)));
    const int j1 = std::min(j + 1, sh - 1);
    const uint32_t wy = linear ? static_cast<uint32_t>((v - static_cast<int>(v)) * 256) : 0;
    const uint32_t* __restrict r0 = reinterpret_cast<const uint32_t*>(src.constScanLine(j));
    const uint32_t* __restrict r1 = reinterpret_cast<const uint32_t*>(src.constScanLine(j1));
    // Whole pixels are read and stored, so the stores cannot alias the tables being read.
    uint32_t* __restrict o = reinterpret_cast<uint32_t*>(dst.scanLine(y));
    const int* __restrict c0 = x0.data();
    const int* __restrict c1 = x1.data();
    const uint16_t* __restrict cw = wx.data();
    const uint32_t vy = 256 - wy;
    const int width = dst.width();
    if (sw <= width) {
      // Enlarging: the vertical step once per source column, as two channels a 64-bit word
      // (lanes of 32 bits), then the horizontal one per pixel. The sums are those of the
      // general loop below, in the other order, so the pixels are the same.
      for (int i = 0; i < sw; ++i) {
        const uint64_t p0 = r0[i], p1 = r1[i];
        const uint64_t rb = ((p0 & 0xFF00FFu) * vy + (p1 & 0xFF00FFu) * wy);
        const uint64_t ga = (((p0 >> 8) & 0xFF00FFu) * vy + ((p1 >> 8) & 0xFF00FFu) * wy);
        // Lanes of 16 bits would overflow past the next channel: spread them to 32 bits.
        columnRb[i] = (rb & 0xFFFFu) | ((rb & 0xFFFF0000u) << 16);
        columnGa[i] = (ga & 0xFFFFu) | ((ga & 0xFFFF0000u) << 16);
      }
      const uint64_t* __restrict vr = columnRb.data();
      const uint64_t* __restrict vg = columnGa.data();
      constexpr uint64_t kRound = (uint64_t{32768} << 32) | 32768u;
      constexpr uint64_t kLane = (uint64_t{0xFF} << 32) | 0xFFu;
      for (int x = 0; x < width; ++x) {
        const uint64_t w = cw[x], v = 256 - w;
        const uint64_t rb = ((vr[c0[x]] * v + vr[c1[x]] * w + kRound) >> 16) & kLane;
        const uint64_t ga = ((vg[c0[x]] * v + vg[c1[x]] * w + kRound) >> 16) & kLane;
        o[x] = static_cast<uint32_t>(rb | (rb >> 16)) | (static_cast<uint32_t>(ga | (ga >> 16)) << 8);
      }
      continue;
    }
    // Reducing: both steps per pixel, two channels a 64-bit word (lanes of 32 bits), with the
    // sums of one channel at a time.
    constexpr uint64_t kRound = (uint64_t{32768} << 32) | 32768u;
    constexpr uint64_t kLane = (uint64_t{0xFF} << 32) | 0xFFu;
    const auto spread = [](uint32_t p) { return (uint64_t{p} & 0xFFu) | ((uint64_t{p} & 0xFF0000u) << 16); };
    for (int x = 0; x < width; ++x) {
      const uint32_t a = r0[c0[x]], b = r0[c1[x]], cc = r1[c0[x]], d = r1[c1[x]];
      const uint64_t w = cw[x], v = 256 - w;
      const uint64_t rbTop = spread(a) * v + spread(b) * w, rbBottom = spread(cc) * v + spread(d) * w;
      const uint64_t gaTop = spread(a >> 8) * v + spread(b >> 8) * w;
      const uint64_t gaBottom = spread(cc >> 8) * v + spread(d >> 8) * w;
      const uint64_t rb = ((rbTop * vy + rbBottom * wy + kRound) >> 16) & kLane;
      const uint64_t ga = ((gaTop * vy + gaBottom * wy + kRound) >> 16) & kLane;
      o[x] = static_cast<uint32_t>(rb | (rb >> 16)) | (static_cast<uint32_t>(ga | (ga >> 16)) << 8);
    }
  }
  return true;
}

// A scaled input under one wide blur (the blur reduces by k anyway): the input is sampled at
// 1/k of the output's size, blurred and given its pointwise stages there, and enlarged
// bilinearly onto the target. Equivalent to sampling at full size (the blur's own reduction
// averages the same area) within a level of the smooth result, at a k-th squared of the work.
static bool DrawReducedBlurChain(ContextImpl& c, const QImage& img, QImage& target, const QRect& r, const Matrix& t,
                                 const std::vector<const Effect*>& blurs, const std::vector<const Effect*>& pointwise,
                                 Interpolation interpolation, bool clampEdges, CompositeMode composite, bool scaled) {
  // Only a scale stage samples its input (bilinear or nearest) by definition; a plain draw
  // keeps its full-size area average.
  if (!scaled || blurs.size() != 1 || StagesNeedNeighbours(pointwise)) return false;
  if (img.format() != QImage::Format_ARGB32_Premultiplied || target.format() != QImage::Format_ARGB32_Premultiplied)
    return false;
  if (t.m12 != 0 || t.m21 != 0 || t.m11 <= 0 || t.m22 <= 0) return false;
  const float sigma = blurs[0]->standardDeviation;
  const int k = ReducedBlurFactor(sigma);
  if (k < 2 || r.width() < 2 * k || r.height() < 2 * k) return false;
  const int sw = (r.width() + k - 1) / k, sh = (r.height() + k - 1) / k;
  // Sample centres of the small picture fall on the centres of the k x k blocks it stands for.
  const Matrix toSmall = t.Then(Matrix::Translation(static_cast<float>(-r.left()), static_cast<float>(-r.top())))
                             .Then(Matrix::Scale(1.0f / static_cast<float>(k), 1.0f / static_cast<float>(k)));
  QImage small(sw, sh, QImage::Format_ARGB32_Premultiplied);
  if (small.isNull() ||
      !SampleAxisAligned(img, small, toSmall, interpolation != Interpolation::NearestNeighbor))
    return false;
  GaussianBlurInPlace(small, sigma / static_cast<float>(k), clampEdges);
  QImage staged(sw, sh, QImage::Format_ARGB32_Premultiplied);
  if (staged.isNull()) return false;
  staged.fill(Qt::transparent);
  CompositeRows(small, small.rect(), staged, QPoint(0, 0), pointwise, CompositeMode::SourceCopy, 1.0f);
  QImage& tmp = c.Scratch(r.size(), QImage::Format_ARGB32_Premultiplied);
  if (!SampleAxisAligned(staged, tmp, Matrix::Scale(static_cast<float>(k), static_cast<float>(k)), true)) return false;
  CompositeRows(tmp, QRect(QPoint(0, 0), r.size()), target, r.topLeft(), {}, composite, 1.0f);
  return true;
}

void DeviceContext::DrawImage(const BitmapPtr& input, const std::vector<const Effect*>& stages, const RectF* imageRect,
                              Interpolation interpolation, CompositeMode composite) {
  ContextImpl& c = *impl_;
  if (!input || !c.Owns(input->Domain())) return;
  for (const Effect* e : stages)
    if (!e || !c.Owns(e->domain)) return;
  Surface s = c.Current();
  const QImage* img = ResolveImage(*input);
  if (!s.image || !img) return;
  RectF src = imageRect ? *imageRect : RectF{0, 0, static_cast<float>(img->width()), static_cast<float>(img->height())};
  if (src.Width() <= 0 || src.Height() <= 0) return;
  // Scale stages place the input before it is sampled; the blur runs over the drawn pixels;
  // the rest are pointwise and run while compositing.
  Matrix place;
  std::vector<const Effect*> pointwise;
  std::vector<const Effect*> blurs;
  bool clampEdges = false;
  for (const Effect* e : stages) {
    if (e->kind == EffectKind::Scale) {
      place = place.Then(Matrix::Scale(e->scaleX, e->scaleY));
      if (!e->scaleLinear) interpolation = Interpolation::NearestNeighbor;
    } else if (e->kind == EffectKind::GaussianBlur) {
      if (e->standardDeviation > 0) blurs.push_back(e);
    } else {
      if (e->kind == EffectKind::Border && blurs.empty()) clampEdges = true;
      pointwise.push_back(e);
    }
  }
  const Matrix t = place.Then(c.transform);
  const QRect r = PixelsCovered(MappedBounds(src, t)) & c.ClipRect(*s.image);
  if (r.isEmpty()) return;
  // The input drawn at the destination's size, in its own format; then the stages.
  const bool direct = blurs.empty() && t.m11 == 1 && t.m22 == 1 && t.m12 == 0 && t.m21 == 0 &&
                      t.dx == std::floor(t.dx) && t.dy == std::floor(t.dy) && !StagesNeedNeighbours(pointwise);
  if (direct) {
    // One texel per pixel: the stages read the input where it is.
    const QRect srcRect = r.translated(-static_cast<int>(t.dx), -static_cast<int>(t.dy));
    CompositeRows(*img, srcRect, *s.image, r.topLeft(), pointwise, composite, 1.0f);
    return;
  }
  if (DrawReducedBlurChain(c, *img, *s.image, r, t, blurs, pointwise, interpolation, clampEdges, composite,
                           !place.IsIdentity()))
    return;
  // The scratch image is kept between frames (a fresh one costs its pages every frame).
  QImage& tmp = c.Scratch(r.size(), img->format());
  {
    QPainter tp(&tmp);
    const Matrix shifted = t.Then(Matrix::Translation(static_cast<float>(-r.left()), static_cast<float>(-r.top())));
    // A scale stage samples its input at the output's pixels (bilinear or nearest), as a
    // one-off draw: no pre-scaled copy of the input is built or kept.
    if (place.IsIdentity() || !SampleAxisAligned(*img, tmp, shifted, interpolation != Interpolation::NearestNeighbor))
      DrawSource(c, tp, tmp, QRect(QPoint(0, 0), r.size()), input, *img,
                 QRectF(src.left, src.top, src.Width(), src.Height()), shifted, interpolation, 1.0f,
                 place.IsIdentity());
  }
  for (const Effect* b : blurs) GaussianBlurInPlace(tmp, b->standardDeviation, clampEdges);
  ApplyNeighbourStages(tmp, pointwise);
  CompositeRows(tmp, QRect(QPoint(0, 0), r.size()), *s.image, r.topLeft(), pointwise, composite, 1.0f);
}

void DeviceContext::PushAxisAlignedClip(const RectF& rect) {
  ContextImpl& c = *impl_;
  // A held draw keeps the clip it was drawn under.
  Surface s = c.Unheld();
  if (!s.image) {
    c.clips.push_back(QRect());
    return;
  }
  QRect r = PixelsCovered(MappedBounds(rect, c.transform));
  if (!c.clips.empty()) r &= c.clips.back();
  c.clips.push_back(r);
  s.painter->setClipRect(r);
}

void DeviceContext::PopAxisAlignedClip() {
  ContextImpl& c = *impl_;
  if (c.clips.empty()) {
    c.Fail(kWrongState);
    return;
  }
  c.clips.pop_back();
  Surface s = c.Unheld();
  if (!s.painter) return;
  if (c.clips.empty()) s.painter->setClipping(false);
  else s.painter->setClipRect(c.clips.back());
}

void DeviceContext::PushLayer(const RectF& bounds, float opacity) { PushLayerImpl(bounds, opacity, nullptr); }

void DeviceContext::PushEllipseLayer(const RectF& bounds, const EllipseF& mask, float opacity) {
  PushLayerImpl(bounds, opacity, &mask);
}

void DeviceContext::PushLayerImpl(const RectF& bounds, float opacity, const EllipseF* mask) {
  ContextImpl& c = *impl_;
  Surface s = c.Current();
  if (!s.image) return;
  LayerEntry e;
  e.bounds = PixelsCovered(MappedBounds(bounds, c.transform)) & c.ClipRect(*s.image);
  e.opacity = opacity;
  e.clipDepth = c.clips.size();
  if (mask) {
    // The mask is taken in device pixels: its own transform is the identity.
    e.masked = true;
    e.mask.addEllipse(QPointF(mask->cx, mask->cy), mask->rx, mask->ry);
    e.bounds &= PixelsCovered(e.mask.boundingRect().adjusted(-1, -1, 1, 1));
  }
  e.image = std::make_unique<QImage>(s.image->size(), s.image->format());
  e.image->fill(Qt::transparent);
  e.painter = std::make_unique<QPainter>(e.image.get());
  e.painter->setClipRect(e.bounds);
  c.layers.push_back(std::move(e));
}

namespace {
// Multiplies the layer's premultiplied pixels inside `r` by the antialiased coverage of `path`.
void ApplyMask(QImage& img, const QRect& r, const QPainterPath& path) {
  QImage cover(r.size(), QImage::Format_Alpha8);
  cover.fill(0);
  {
    QPainter p(&cover);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.translate(-r.left(), -r.top());
    p.fillPath(path, QColor(0, 0, 0, 255));
  }
  for (int y = 0; y < r.height(); ++y) {
    const uint8_t* m = cover.constScanLine(y);
    if (IsHalf(img)) {
      qfloat16* px = reinterpret_cast<qfloat16*>(img.scanLine(r.top() + y)) + static_cast<size_t>(r.left()) * 4;
      for (int x = 0; x < r.width(); ++x, px += 4) {
        if (m[x] == 255) continue;
        const float k = m[x] / 255.0f;
        for (int ch = 0; ch < 4; ++ch) px[ch] = qfloat16(static_cast<float>(px[ch]) * k);
      }
    } else {
      uint8_t* px = img.scanLine(r.top() + y) + static_cast<size_t>(r.left()) * 4;
      for (int x = 0; x < r.width(); ++x, px += 4) {
        if (m[x] == 255) continue;
        for (int ch = 0; ch < 4; ++ch) px[ch] = static_cast<uint8_t>((px[ch] * m[x] + 127) / 255);
      }
    }
  }
}
}  // namespace

void DeviceContext::PopLayer() {
  ContextImpl& c = *impl_;
  if (c.layers.empty()) {
    c.Fail(kWrongState);
    return;
  }
  LayerEntry e = std::move(c.layers.back());
  c.layers.pop_back();
  e.painter->end();
  Surface s = c.Current();
  if (!s.image || e.bounds.isEmpty()) return;
  if (e.masked) ApplyMask(*e.image, e.bounds, e.mask);
  CompositeRows(*e.image, e.bounds, *s.image, e.bounds.topLeft(), {}, CompositeMode::SourceOver, e.opacity);
}

QFont FontOfFormat(const TextFormat& f) {
  QFont font(QString::fromStdString(plat::WideToUtf8(f.family)));
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(f.sizePx))));
  font.setWeight(static_cast<QFont::Weight>(std::clamp(f.weight, 100, 900)));
  font.setItalic(f.italic);
  return font;
}

namespace {

thread_local const DrawnLayoutOffer* t_drawnOffer = nullptr;

bool SameFloatBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

void OfferDrawnLayout(const DrawnLayoutOffer* offer) { t_drawnOffer = offer; }

static void LayoutText(QTextLayout& layout, float width, bool wrap) {
  QTextOption opt;
  opt.setWrapMode(wrap ? QTextOption::WordWrap : QTextOption::NoWrap);
  layout.setTextOption(opt);
  layout.beginLayout();
  float y = 0;
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    if (wrap) line.setLineWidth(width);
    line.setPosition(QPointF(0, y));
    y += line.height();
  }
  layout.endLayout();
}

std::unique_ptr<QTextLayout> MakeDrawnLayout(const QString& shown, const QFont& font, float width, bool wrap) {
  auto layout = std::make_unique<QTextLayout>(shown, font);
  // A kept layout keeps its shaped glyphs too: without this, every draw shapes the text again.
  layout->setCacheEnabled(true);
  LayoutText(*layout, width, wrap);
  return layout;
}

// The text a format shows in a box `width` wide: a single line of a trimming format that is
// wider than the box is cut by character (whole graphemes) and ends in an ellipsis sign.
static QString ShownText(const std::wstring& text, const TextFormat& format, const QFont& font, float width) {
  const QString s = QString::fromStdString(plat::WideToUtf8(text));
  if (!format.trimEllipsis || format.wrap || width <= 0) return s;
  const QFontMetricsF metrics(font);
  if (metrics.horizontalAdvance(s) <= width) return s;
  return metrics.elidedText(s, Qt::ElideRight, width);
}

void DeviceContext::DrawText(const std::wstring& text, const TextFormat& format, const RectF& box,
                             const SolidColorBrush& brush) {
  ContextImpl& c = *impl_;
  if (!c.Owns(brush.Domain()) || text.empty()) return;
  const float width = box.Width();
  const LaidOutText& laid = c.textLayouts.Get(text, format, width, [&](LaidOutText& e) {
    const QFont font = FontOfFormat(format);
    const auto lay = [&](const QString& shown, bool wrap) { return MakeDrawnLayout(shown, font, width, wrap); };
    if (const DrawnLayoutOffer* offer = t_drawnOffer; offer && offer->format == &format && !format.trimEllipsis &&
                                                      !format.wrap && SameFloatBits(offer->width, width) &&
                                                      offer->layout && *offer->layout && *offer->text == text)
      e.layout = std::move(*offer->layout);
    // A trimming line is first laid out whole: when it clearly fits (a pixel to spare, no
    // trailing blank the line's advance might leave out) that layout is the one shown, and the
    // text is shaped once instead of measured and then shaped.
    if (format.trimEllipsis && !format.wrap && width > 0 && !std::iswspace(static_cast<wint_t>(text.back()))) {
      e.layout = lay(QString::fromStdString(plat::WideToUtf8(text)), false);
      if (!(e.layout->lineCount() == 1 && e.layout->lineAt(0).horizontalAdvance() <= width - 1)) e.layout.reset();
    }
    if (!e.layout) e.layout = lay(ShownText(text, format, font, width), format.wrap);
    QTextLayout& layout = *e.layout;
    e.bounds = layout.boundingRect();
    for (int i = 0; i < layout.lineCount(); ++i) {
      QTextLine line = layout.lineAt(i);
      float lx = 0;
      if (format.hAlign == 1) lx = (width - line.naturalTextWidth()) / 2;
      if (format.hAlign == 2) lx = width - line.naturalTextWidth();
      line.setPosition(QPointF(lx, line.position().y()));
    }
  });
  const QRectF& br = laid.bounds;
  float x = box.left, y = box.top;
  if (format.vAlign == 1) y += (box.Height() - br.height()) / 2;
  if (format.vAlign == 2) y += box.Height() - br.height();
  ExtendedPrimitive(c, MappedBounds(RectF{x, y, x + std::max(width, static_cast<float>(br.width())),
                                          y + static_cast<float>(br.height())},
                                    c.transform),
                    brush.GetColor(), brush.GetOpacity(), [&](QPainter& p, QColor q) {
                      p.setPen(q);
                      laid.layout->draw(&p, QPointF(x, y));
                    });
}

SizeF DeviceContext::MeasureText(const std::wstring& text, const TextFormat& format, float maxWidth) {
  const QFont font = FontOfFormat(format);
  QTextLayout layout(ShownText(text, format, font, maxWidth), font);
  LayoutText(layout, maxWidth, format.wrap && maxWidth > 0);
  float w = 0;
  for (int i = 0; i < layout.lineCount(); ++i) w = std::max(w, static_cast<float>(layout.lineAt(i).naturalTextWidth()));
  return {w, static_cast<float>(layout.boundingRect().height())};
}

uint64_t DeviceContext::VeiledDraws() const { return impl_->veiledDraws; }
uint64_t DeviceContext::VeiledRowDraws() const { return impl_->veiledRowDraws; }
uint64_t DeviceContext::HeldRowDraws() const { return impl_->rowDraws; }
size_t DeviceContext::PrescaleCacheEntries() const { return impl_->prescale.size() + impl_->prescaleTiles.Count(); }
uint64_t DeviceContext::PrescaleBuilds() const { return impl_->prescaleBuilds; }
void DeviceContext::ClearPrescaleCache() {
  impl_->prescale.clear();
  impl_->prescaleTiles.Clear();
}
void DeviceContext::AdoptPrescaleCache(DeviceContext& previous) {
  if (&previous == this) return;
  impl_->prescale = std::move(previous.impl_->prescale);
  previous.impl_->prescale.clear();
  std::swap(impl_->prescaleTiles, previous.impl_->prescaleTiles);
  previous.impl_->prescaleTiles.Clear();
}

bool PrescaleGrid::SameAs(const PrescaleGrid& o) const {
  auto r6 = [](double v) { return std::round(v * 1e6) / 1e6; };
  return bitmapWidth == o.bitmapWidth && bitmapHeight == o.bitmapHeight && kernel == o.kernel &&
         swapped == o.swapped && countU == o.countU && countV == o.countV && r6(firstU) == r6(o.firstU) &&
         r6(stepU) == r6(o.stepU) && r6(firstV) == r6(o.firstV) && r6(stepV) == r6(o.stepV) &&
         srcLeft == o.srcLeft && srcTop == o.srcTop && srcRight == o.srcRight && srcBottom == o.srcBottom;
}

std::shared_ptr<const PrescaleOffer> BuildPrescaleOffer(const uint8_t* bgra, uint32_t width, uint32_t height,
                                                        uint32_t stride, const PrescaleGrid& grid) {
  if (!bgra || width != grid.bitmapWidth || height != grid.bitmapHeight || grid.countU < 1 || grid.countV < 1 ||
      static_cast<int64_t>(grid.countU) * grid.countV > kPrescaleWholeLimit || stride < width * 4)
    return nullptr;
  const QImage img(bgra, static_cast<int>(width), static_cast<int>(height), static_cast<qsizetype>(stride),
                   QImage::Format_ARGB32_Premultiplied);
  const QRectF src(QPointF(grid.srcLeft, grid.srcTop), QPointF(grid.srcRight, grid.srcBottom));
  const PrescaleAxis au{0, grid.countU, 0, grid.countU, grid.firstU, grid.stepU};
  const PrescaleAxis av{0, grid.countV, 0, grid.countV, grid.firstV, grid.stepV};
  QImage q = BuildPrescale(img, src, au, av, 0, grid.countU, 0, grid.countV, static_cast<ResampleKernel>(grid.kernel));
  if (q.isNull()) return nullptr;
  auto offer = std::make_shared<PrescaleOffer>();
  offer->grid = grid;
  offer->pixels = bgra;
  offer->image = std::move(q);
  return offer;
}

const void* PrescaleOfferPixels(const PrescaleOffer& offer) { return offer.pixels; }
const PrescaleGrid& PrescaleOfferGrid(const PrescaleOffer& offer) { return offer.grid; }

bool DeviceContext::LastPrescaleGrid(const BitmapPtr& bitmap, PrescaleGrid& grid) const {
  if (!bitmap || impl_->lastGridSerial == 0 || impl_->lastGridSerial != bitmap->Serial()) return false;
  grid = impl_->lastGrid;
  return true;
}

uint64_t DeviceContext::PrescaleOffersTaken() const { return impl_->offersTaken; }

}  // namespace plat::gfx
