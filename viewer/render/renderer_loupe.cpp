// The renderer's loupes: the round press-and-hold loupe of the single view and the square
// magnifier of the colour picker, both drawing picture pixels with nearest-neighbour sampling.
#include <algorithm>
#include <cmath>

#include "core/base/perf_log.h"
#include "platform/gfx/half.h"
#include "viewer/render/gfx_device.h"
#include "viewer/render/renderer.h"

namespace render {

using namespace plat::gfx;

namespace {

// The loupe's dark fill, converted for the linear target.
ColorF LoupeFill(const Renderer& r) {
  // The value is an sRGB grey. A linear target holds light values instead, so the grey is decoded
  // first and then multiplied by outputScale, in that order because the sRGB curve is not linear.
  const float v = 32.0f / 255.0f;
  if (!r.linear) return {v, v, v, 1};
  const float l = SrgbToLinear(v) * r.outputScale;
  return {l, l, l, 1};
}

// Tries the linear or the effects path first and falls back to a plain DrawBitmap when that path
// reports that it drew nothing. `dest` is in picture coordinates, so the caller sets the picture's
// transform beforehand.
void DrawPicturePixels(Renderer& r, DeviceContext* ctx, const BitmapPtr& bitmap, const RectF& dest, bool alreadyLinear) {
  const Interpolation nn = Interpolation::NearestNeighbor;
  bool drawn = false;
  if (alreadyLinear) drawn = r.DrawLinear(ctx, bitmap, dest, nn, true);
  else drawn = r.DrawImageWithEffects(ctx, bitmap, dest, nn);
  if (!drawn) ctx->DrawBitmap(bitmap, dest, 1.0f, nn, nullptr);
}

// The stated picture size wins over the bitmap's own, because scales and sample points are
// measured in picture pixels; a size with a side that is not positive counts as not given.
SizeF PictureSizeOf(const BitmapPtr& bitmap, SizeF pictureSize) {
  if (pictureSize.width > 0 && pictureSize.height > 0) return pictureSize;
  return bitmap->Size();
}
}  // namespace

// Magnifies the current view about `point`, so the picture detail under that point stays where it
// is. UpdateTransform also stores the fresh matrix in `vp`.
void Renderer::DrawHoverLoupe(DeviceContext* ctx, const BitmapPtr& bitmap, SizeF canvas, Viewport& vp,
                              SizeF pictureSize, bool alreadyLinear, PointF point, int dpi, uint32_t g) {
  if (!ctx || !bitmap) return;
  const SizeF bs = bitmap->Size();
  // The negated comparisons turn away NaN as well as zero and negative sizes.
  if (!(bs.width > 0 && bs.height > 0) || !(canvas.width > 0 && canvas.height > 0)) return;
  const SizeF p = PictureSizeOf(bitmap, pictureSize);
  const float s = vp.DisplayScale(p.width, p.height, canvas.width, canvas.height);
  if (!(s > 0)) return;
  const float r = dpi * 140.0f / 96.0f;
  if (!(r > 0)) return;
  // One picture pixel covers s * m screen pixels, so the second term guarantees at least 2: at s =
  // 0.25, m is 8 and gives 2, while at s = 1 the floor of 4 applies.
  const float m = std::max(4.0f, 2.0f / s);
  if (!loupeScaleLogged || loupeScale != m) {
    perf::Log("view", "loupe-scale x%.2f", m);
    loupeScaleLogged = true;
    loupeScale = m;
  }
  const Matrix t = ToMatrix(vp.UpdateTransform(p.width, p.height, canvas.width, canvas.height))
                       .Then(Matrix::Scale(m, m, point.x, point.y));
  // Circle, fill and rim are given in canvas coordinates; only the picture is drawn under `t`.
  ctx->SetTransform(Matrix::Identity());
  const EllipseF circle{point.x, point.y, r, r};
  ctx->PushEllipseLayer({point.x - r - 2, point.y - r - 2, point.x + r + 2, point.y + r + 2}, circle, 1.0f);
  // The fill goes beneath the picture and shows wherever the loupe reaches past the picture's
  // edge.
  if (SolidColorBrush* b = ScratchBrush(ctx, g)) {
    b->SetColor(LoupeFill(*this));
    ctx->FillEllipse(point.x, point.y, r, r, *b);
  }
  ctx->SetTransform(t);
  DrawPicturePixels(*this, ctx, bitmap, {0, 0, p.width, p.height}, alreadyLinear);
  ctx->SetTransform(Matrix::Identity());
  ctx->PopLayer();
  // The rim follows PopLayer because its dark ring spans r to r + 3, outside the circle that the
  // layer clips to.
  if (SolidColorBrush* b = ScratchBrush(ctx, g)) {
    b->SetColor({0, 0, 0, 0.55f});
    ctx->DrawEllipse(point.x, point.y, r + 1.5f, r + 1.5f, *b, 3.0f);
    b->SetColor({1, 1, 1, 0.9f});
    ctx->DrawEllipse(point.x, point.y, r, r, *b, 1.5f);
  }
}

// Places the picture point `sample` at the centre of `box`, with a picture pixel about
// `magnification` screen pixels wide, keeping the view's turn and flips.
void Renderer::DrawLoupe(DeviceContext* ctx, const BitmapPtr& bitmap, SizeF canvas, Viewport& vp, SizeF pictureSize,
                         bool alreadyLinear, PointF sample, const RectF& box, float magnification, uint32_t g,
                         const TiledImage* tiled, SizeF tiledSize, int sampleSize) {
  if (!ctx || !bitmap || !(magnification > 0)) return;
  const SizeF bs = bitmap->Size();
  if (!(bs.width > 0 && bs.height > 0) || !(box.Width() > 0 && box.Height() > 0)) return;
  const SizeF p = PictureSizeOf(bitmap, pictureSize);
  const float s = vp.DisplayScale(p.width, p.height, canvas.width, canvas.height);
  const Matrix V = ToMatrix(vp.UpdateTransform(p.width, p.height, canvas.width, canvas.height));
  if (!(s > 0) || !vp.valid) return;
  // The view already scales by s, so only the rest is added: magnification 8 at s = 0.5 gives k =
  // 16.
  const float k = magnification / s;
  float px, py;
  V.Map(sample.x, sample.y, px, py);
  const float bcx = (box.left + box.right) / 2, bcy = (box.top + box.bottom) / 2;
  // Scaling about (px, py) leaves the sampled point in place, and the translation then carries it
  // to the box centre.
  const Matrix T = V.Then(Matrix::Scale(k, k, px, py)).Then(Matrix::Translation(bcx - px, bcy - py));
  SolidColorBrush* b = ScratchBrush(ctx, g);
  const AntialiasMode aa = ctx->GetAntialiasMode();
  ctx->SetTransform(Matrix::Identity());
  // Aliased mode holds only while the clip is pushed, to give the box hard edges; the earlier mode
  // returns before anything is drawn.
  ctx->SetAntialiasMode(AntialiasMode::Aliased);
  ctx->PushAxisAlignedClip(box);
  ctx->SetAntialiasMode(aa);
  if (b) {
    b->SetColor(LoupeFill(*this));
    ctx->FillRectangle(box, *b);
  }
  ctx->SetTransform(T);
  DrawPicturePixels(*this, ctx, bitmap, {0, 0, p.width, p.height}, alreadyLinear);
  if (tiled && !tiled->tiles.empty() && tiledSize.width > 0 && tiledSize.height > 0) {
    // Tiles have their own pixel grid: with a picture 1000 wide and tiles spanning 4000, sx is
    // 0.25 and x0 = 2048 lands at 512. Tiles without a bitmap leave the base picture visible.
    const float sx = p.width / tiledSize.width, sy = p.height / tiledSize.height;
    for (const ImageTile& tile : tiled->tiles) {
      if (!tile.bitmap) continue;
      ctx->DrawBitmap(tile.bitmap, {sx * tile.x0, sy * tile.y0, sx * tile.x1, sy * tile.y1}, 1.0f,
                      Interpolation::NearestNeighbor, nullptr);
    }
  }
  if (b) {
    // Markers in picture coordinates, widths divided by the magnification.
    const float ix = std::floor(sample.x), iy = std::floor(sample.y), mg = magnification;
    b->SetColor({0, 0, 0, 0.6f});
    ctx->DrawRectangle({ix, iy, ix + 1, iy + 1}, *b, 3 / mg);
    b->SetColor({1, 1, 1, 0.95f});
    ctx->DrawRectangle({ix, iy, ix + 1, iy + 1}, *b, 1.5f / mg);
    // Width plus height exceeds the box's diagonal, so the arms reach its edges at any view angle
    // and the clip trims them.
    const float L = (box.Width() + box.Height()) / mg;
    b->SetColor({1, 1, 1, 0.28f});
    ctx->DrawLine(ix + 0.5f, iy, ix + 0.5f, iy - L, *b, 1 / mg);
    ctx->DrawLine(ix + 0.5f, iy + 1, ix + 0.5f, iy + 1 + L, *b, 1 / mg);
    ctx->DrawLine(ix, iy + 0.5f, ix - L, iy + 0.5f, *b, 1 / mg);
    ctx->DrawLine(ix + 1, iy + 0.5f, ix + 1 + L, iy + 0.5f, *b, 1 / mg);
    if (sampleSize > 1) {
      // A sample size of 5 gives q = 2, a frame from ix - 2 to ix + 3.
      const float q = static_cast<float>(sampleSize / 2);
      b->SetColor({0, 0, 0, 0.45f});
      ctx->DrawRectangle({ix - q, iy - q, ix + 1 + q, iy + 1 + q}, *b, 2 / mg);
      b->SetColor({1, 1, 1, 0.7f});
      ctx->DrawRectangle({ix - q, iy - q, ix + 1 + q, iy + 1 + q}, *b, 1 / mg);
    }
  }
  ctx->SetTransform(Matrix::Identity());
  ctx->PopAxisAlignedClip();
  if (b) {
    // This frame lies outside the box, so it has to wait until the clip is popped.
    b->SetColor({0, 0, 0, 0.55f});
    ctx->DrawRectangle({box.left - 1, box.top - 1, box.right + 1, box.bottom + 1}, *b, 2);
    b->SetColor({1, 1, 1, 0.6f});
    ctx->DrawRectangle(box, *b, 1);
  }
}

}  // namespace render
