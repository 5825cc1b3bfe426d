#pragma once
// The device context of the software device: draws into a target bitmap with a current
// transform, axis-aligned clips, layers, solid and bitmap brushes, bitmaps, effect chains
// and text. One unit is one pixel. Failures are collected and reported by EndDraw.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/effects.h"
#include "platform/gfx/gfx_types.h"
#include "platform/gfx/prescale_offer.h"
#include "platform/gfx/span_blend.h"

namespace plat::gfx {

class Device;
class SwapChain;
struct ContextImpl;

class SolidColorBrush {
 public:
  SolidColorBrush(uint64_t domain, ColorF c) : domain_(domain), color_(c) {}
  void SetColor(ColorF c) { color_ = c; }
  ColorF GetColor() const { return color_; }
  void SetOpacity(float o) { opacity_ = o; }
  float GetOpacity() const { return opacity_; }
  uint64_t Domain() const { return domain_; }

 private:
  uint64_t domain_;
  ColorF color_;
  float opacity_ = 1;
};

// A bitmap repeated over the plane (extend mode wrap on both axes).
class BitmapBrush {
 public:
  BitmapBrush(uint64_t domain, BitmapPtr bitmap) : domain_(domain), bitmap_(std::move(bitmap)) {}
  void SetTransform(const Matrix& m) { transform_ = m; }
  const Matrix& GetTransform() const { return transform_; }
  void SetInterpolation(Interpolation i) { interpolation_ = i; }
  Interpolation GetInterpolation() const { return interpolation_; }
  const BitmapPtr& GetBitmap() const { return bitmap_; }
  uint64_t Domain() const { return domain_; }

 private:
  uint64_t domain_;
  BitmapPtr bitmap_;
  Matrix transform_;
  Interpolation interpolation_ = Interpolation::Linear;
};

struct EllipseF {
  float cx = 0, cy = 0, rx = 0, ry = 0;
};

struct TextFormat {
  std::wstring family;
  float sizePx = 12;
  int weight = 400;  // 100..900
  bool italic = false;
  int hAlign = 0;  // 0 leading, 1 centre, 2 trailing
  int vAlign = 0;  // 0 top, 1 centre, 2 bottom
  bool wrap = true;
  // A single line (wrap off) wider than its box is cut by character and ends in an ellipsis
  // sign, so it never runs past the box.
  bool trimEllipsis = false;
};

class DeviceContext {
 public:
  explicit DeviceContext(std::shared_ptr<Device> device);
  ~DeviceContext();
  DeviceContext(const DeviceContext&) = delete;
  DeviceContext& operator=(const DeviceContext&) = delete;

  uint64_t Domain() const;
  const std::shared_ptr<Device>& GetDevice() const;
  uint32_t GetMaximumBitmapSize() const { return kMaxBitmapSide; }

  // A bitmap over `data` (rows `pitch` bytes apart). With keepAlive the pixels are
  // shared, never copied, and the owner is kept alive; without it they are copied. Null
  // data makes a cleared bitmap of its own.
  HRESULT CreateBitmap(SizeU size, const void* data, uint32_t pitch, PixelFormat format, BitmapOptions options,
                       std::shared_ptr<const void> keepAlive, BitmapPtr& out);
  // Buffer 0 of a swap chain: always the chain's current back buffer.
  HRESULT CreateBitmapFromSwapChain(const SwapChain& chain, BitmapOptions options, BitmapPtr& out);
  HRESULT CreateEffect(EffectKind kind, std::shared_ptr<Effect>& out);
  HRESULT CreateSolidColorBrush(ColorF color, std::shared_ptr<SolidColorBrush>& out);
  HRESULT CreateBitmapBrush(const BitmapPtr& bitmap, std::shared_ptr<BitmapBrush>& out);

  void SetTarget(BitmapPtr target);
  const BitmapPtr& GetTarget() const;

  void BeginDraw();
  HRESULT EndDraw();
  // Between BeginDraw and EndDraw.
  bool IsDrawing() const;

  void SetTransform(const Matrix& m);
  Matrix GetTransform() const;
  void SetAntialiasMode(AntialiasMode m);
  AntialiasMode GetAntialiasMode() const;

  // Fills the target (inside the current clip) with the colour, ignoring the transform.
  void Clear(ColorF color);
  void FillRectangle(const RectF& rect, const SolidColorBrush& brush);
  void FillRectangle(const RectF& rect, const BitmapBrush& brush);
  void DrawRectangle(const RectF& rect, const SolidColorBrush& brush, float strokeWidth);
  void FillRoundedRectangle(const RectF& rect, float radiusX, float radiusY, const SolidColorBrush& brush);
  // The outline of a rounded rectangle, the stroke centred on its edge.
  void DrawRoundedRectangle(const RectF& rect, float radiusX, float radiusY, const SolidColorBrush& brush,
                            float strokeWidth);
  void DrawLine(float x0, float y0, float x1, float y1, const SolidColorBrush& brush, float strokeWidth);
  void FillEllipse(float cx, float cy, float rx, float ry, const SolidColorBrush& brush);
  void DrawEllipse(float cx, float cy, float rx, float ry, const SolidColorBrush& brush, float strokeWidth);

  void DrawBitmap(const BitmapPtr& bitmap, const RectF& dest, float opacity, Interpolation interpolation,
                  const RectF* source);
  // A DrawBitmap to come: the whole bitmap into `dest`.
  struct BitmapDraw {
    BitmapPtr bitmap;
    RectF dest;
    Interpolation interpolation;
  };
  // Makes side by side, on the band pool, the whole pre-scales those draws will ask for under
  // the current transform and clip and the cache does not hold yet; the draws then only blit.
  // A view of many small pictures (the explorer's grid of thumbnails) builds them in one pass
  // instead of one after another. What the draws give is the same.
  void PrescaleAhead(const BitmapDraw* draws, size_t count);
  // DrawBitmap of a bitmap whose row y is fully transparent outside spans[y] (spanCount covers
  // its rows). Placed one to one on whole pixels at opacity 1 over an 8-bit target, only the
  // pixels within the spans are blended, to the bytes the whole blit writes; any other
  // placement, or too few spans, is drawn as DrawBitmap draws it. After BeginHold such a
  // blit is held with the pictures under it.
  void DrawSparseBitmap(const BitmapPtr& bitmap, const RectF& dest, float opacity, Interpolation interpolation,
                        const RectF* source, const RowSpan* spans, size_t spanCount);
  // Draws as DrawBitmap a picture whose scale changes from frame to frame, a slow zoom that
  // never passes `largest` (the transform, in place of the current one, at its largest scale):
  // one pre-scale at that scale with the interpolation asked for serves every frame, each drawn
  // from it bilinearly. Shapes it does not suit are drawn as DrawBitmap draws them.
  void DrawMovingBitmap(const BitmapPtr& bitmap, const RectF& dest, float opacity, Interpolation interpolation,
                        const RectF* source, const Matrix& largest);
  // Draws `imageRect` of `input` (whole bitmap when null) at its own coordinates through the
  // current transform, then runs `stages` in order over the drawn pixels and composites them.
  void DrawImage(const BitmapPtr& input, const std::vector<const Effect*>& stages, const RectF* imageRect,
                 Interpolation interpolation, CompositeMode composite);

  void PushAxisAlignedClip(const RectF& rect);
  void PopAxisAlignedClip();
  void PushLayer(const RectF& bounds, float opacity);
  // A layer whose content is masked by an antialiased ellipse given in device pixels.
  void PushEllipseLayer(const RectF& bounds, const EllipseF& mask, float opacity);
  void PopLayer();

  void DrawText(const std::wstring& text, const TextFormat& format, const RectF& layout, const SolidColorBrush& brush);

  // A veil (FillVeil) or sparse bitmaps (DrawSparseBitmap, the metadata panel) are coming over
  // the frame's pictures: from here the clear, the blits of pictures and those of sparse
  // bitmaps placed one to one are held back, until FillVeil, any other drawing, a change of
  // target or EndDraw. Then they are laid band by band, each band's rows taking the pictures,
  // then the bitmaps' spans or the veil, while they are still in the cache, instead of a pass
  // for the pictures and another over their pixels; fills and pictures placed one to one on
  // whole pixels go row by row without the painter. The pixels are those of drawing them one
  // after another.
  void BeginHold();
  // Fills the rectangles with the brush one after the other, as FillRectangle would, over
  // everything drawn so far (the held draws first), and ends the veil. The pixels are those
  // of drawing the held ones and then the fills.
  void FillVeil(const RectF* rects, size_t count, const SolidColorBrush& brush);
  // Draws held back and laid with a veil, since the context was made.
  uint64_t VeiledDraws() const;
  // Of those, the ones laid row by row without the painter.
  uint64_t VeiledRowDraws() const;
  // Held draws laid row by row without the painter, with the veil or before a drawing over
  // them.
  uint64_t HeldRowDraws() const;
  SizeF MeasureText(const std::wstring& text, const TextFormat& format, float maxWidth);

  // Pre-scaled pictures kept for cubic and high-quality drawing.
  size_t PrescaleCacheEntries() const;
  uint64_t PrescaleBuilds() const;
  // The grid of the last whole pre-scale this context drew of `bitmap`; false when its last
  // draw of anything was not one of it.
  bool LastPrescaleGrid(const BitmapPtr& bitmap, PrescaleGrid& grid) const;
  // Whole pre-scales taken from a bitmap's offer instead of being built.
  uint64_t PrescaleOffersTaken() const;
  void ClearPrescaleCache();
  // Takes over the pre-scaled pictures of a context being replaced (a re-created device): they
  // depend only on the pixels they were made of, which bitmaps of this context may read too.
  void AdoptPrescaleCache(DeviceContext& previous);

 private:
  void PushLayerImpl(const RectF& bounds, float opacity, const EllipseF* mask);
  std::unique_ptr<ContextImpl> impl_;
};

}  // namespace plat::gfx
