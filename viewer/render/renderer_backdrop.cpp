// The renderer's blurred backdrops: the bake of a picture (or of a two-page spread) into a
// small blurred, saturated and dimmed bitmap, and its cover-stretch over the canvas.
#include <algorithm>
#include <cmath>

#include "core/base/perf_log.h"
#include "viewer/render/renderer.h"

namespace render {

using namespace plat::gfx;

namespace {
// A picture whose longer side is at or under this is baked at its own size, not enlarged.
constexpr float kBakeSide = 512;

// With y pointing down, a positive angle turns clockwise: at 90 degrees the point (1, 0) goes to
// (0, 1).
Matrix Rotation(float degrees) {
  const double r = degrees * 3.14159265358979323846 / 180.0;
  const float c = static_cast<float>(std::cos(r)), s = static_cast<float>(std::sin(r));
  return {c, s, -s, c, 0, 0};
}

// Draws the cached bitmap (0, 0, bw, bh) through `m`, then back to the identity.
void DrawCached(Renderer& r, DeviceContext* ctx, const Matrix& m) {
  const SizeF b = r.backdropBitmap->Size();
  ctx->SetTransform(m);
  const RectF dest{0, 0, b.width, b.height};
  // DrawLinear gets the first try, and the plain bitmap draw is used when it returns false. The
  // bake holds sRGB values, hence alreadyLinear is false.
  if (!r.DrawLinear(ctx, r.backdropBitmap, dest, Interpolation::Linear, false))
    ctx->DrawBitmap(r.backdropBitmap, dest, 1.0f, Interpolation::Linear, nullptr);
  // The caller's own transform is not restored, so code that draws after this starts from the
  // identity.
  ctx->SetTransform(Matrix::Identity());
}
}  // namespace

// The divisor divides the blur's sigma, so a smaller one blurs more: a bake 512 long gets sigma 8,
// 16 or about 36.6.
BackdropLevelParams BackdropParamsForLevel(int32_t level) {
  if (level <= 1) return {64, 0.75f};
  if (level == 2) return {32, 0.75f};
  return {14, 0.66f};
}

// On success this sets backdropBitmap and backdropName but not backdropLevel; the caller stores
// the level, or the next cache test compares with an old one. `source` must not refer to
// backdropBitmap itself, which is reset before the draw.
bool Renderer::BakeBackdrop(DeviceContext* ctx, const BitmapPtr& source, const std::wstring& name, int32_t level) {
  if (!ctx || !source) return false;
  const double t0 = perf::NowMs();
  const SizeF s = source->Size();
  if (!(s.width > 0 && s.height > 0)) return false;
  const float longer = std::max(s.width, s.height);
  const float f = longer > kBakeSide ? kBakeSide / longer : 1.0f;
  // The lower bound of 1 keeps very thin pictures valid: 10000x5 has f = 0.0512, and its height of
  // 0.256 would round to 0.
  const uint32_t W = static_cast<uint32_t>(std::max(1L, std::lround(f * s.width)));
  const uint32_t H = static_cast<uint32_t>(std::max(1L, std::lround(f * s.height)));
  const BackdropLevelParams lp = BackdropParamsForLevel(level);
  // The floor of 32 keeps some blur on tiny pictures: a 10x10 one at level 1 gets sigma 0.5
  // instead of about 0.16.
  const float sigma = std::max(32.0f, static_cast<float>(std::max(W, H))) / lp.divisor;
  const float d = lp.dimming;
  if (!backdropScaleFx || !backdropBlurFx || !backdropMatrixFx) {
    HRESULT hr = ctx->CreateEffect(EffectKind::Scale, backdropScaleFx);
    if (SUCCEEDED(hr)) hr = ctx->CreateEffect(EffectKind::GaussianBlur, backdropBlurFx);
    if (SUCCEEDED(hr)) hr = ctx->CreateEffect(EffectKind::ColorMatrix, backdropMatrixFx);
    if (FAILED(hr)) {
      backdropScaleFx.reset();
      backdropBlurFx.reset();
      backdropMatrixFx.reset();
      backdropFailed = true;
      perf::Log("slideshow", "backdrop fx create FAIL hr=0x%08lX", static_cast<unsigned long>(static_cast<uint32_t>(hr)));
      return false;
    }
  }
  // Saturation 1.15 with the Rec. 709 weights, times the dimming.
  Effect& m = *backdropMatrixFx;
  // Each row is what one input channel adds to the outputs. The three colour columns each sum to
  // d, so greys are only dimmed: white at 0.75 becomes 0.75 grey. Alpha passes unchanged.
  const float rows[5][4] = {{d * 1.11811f, d * -0.031889994f, d * -0.031889994f, 0},
                            {d * -0.107279986f, d * 1.04272f, d * -0.107279986f, 0},
                            {d * -0.010829998f, d * -0.010829998f, d * 1.1391699f, 0},
                            {0, 0, 0, 1},
                            {0, 0, 0, 0}};
  std::copy(&rows[0][0], &rows[0][0] + 20, &m.matrix[0][0]);
  m.alphaMode = EffectAlphaMode::Premultiplied;
  // Raising the saturation can push a channel below zero: pure red at dimming 0.75 gives green
  // about -0.024, which is clamped.
  m.clampOutput = true;
  backdropScaleFx->scaleX = backdropScaleFx->scaleY = f;
  backdropScaleFx->scaleLinear = true;
  // The blur comes after the scaling, so sigma counts pixels of the small bitmap. Pictures 4000
  // and 1000 wide thus look equally soft.
  backdropBlurFx->standardDeviation = sigma;
  std::vector<const Effect*> chain;
  // The border stage has to come first, so that the scale and the blur read its output. If it
  // cannot be created, the bake goes on without it.
  if (EnsureBorderFx(ctx)) chain.push_back(borderFx.get());
  chain.push_back(backdropScaleFx.get());
  chain.push_back(backdropBlurFx.get());
  chain.push_back(backdropMatrixFx.get());

  // The old bake and its name go together, so a failure below cannot leave a name that matches a
  // missing or outdated bitmap.
  backdropBitmap.reset();
  backdropName.clear();
  BitmapPtr baked;
  BitmapOptions opts;
  opts.target = true;
  if (FAILED(ctx->CreateBitmap({W, H}, nullptr, 0, PixelFormat::Bgra8Premultiplied, opts, nullptr, baked)) || !baked) {
    backdropFailed = true;
    perf::Log("slideshow", "backdrop cache bitmap create FAIL %ux%u", W, H);
    return false;
  }
  const BitmapPtr savedTarget = ctx->GetTarget();
  const Matrix savedTransform = ctx->GetTransform();
  // The bake may run inside a frame that is already being drawn; only a drawing session opened
  // here is closed here.
  const bool outside = !ctx->IsDrawing();
  ctx->SetTarget(baked);
  if (outside) ctx->BeginDraw();
  ctx->SetTransform(Matrix::Identity());
  ctx->Clear({0, 0, 0, 0});
  const RectF imageRect{0, 0, s.width, s.height};
  ctx->DrawImage(source, chain, &imageRect, Interpolation::Linear, CompositeMode::SourceOver);
  if (outside) ctx->EndDraw();
  ctx->SetTransform(savedTransform);
  ctx->SetTarget(savedTarget);
  backdropBitmap = std::move(baked);
  backdropName = name;
  perf::Log("slideshow", "backdrop bake %ux%u sigma=%.1f %.2fms key=%ls", W, H, sigma, perf::NowMs() - t0,
            name.c_str());
  return true;
}

bool Renderer::BackdropCoversCanvas(const std::wstring& name, int32_t level, SizeF canvas, const Viewport& vp) const {
  // Apart from the linear check, this is the reuse test of DrawBackdrop, and the two have to stay
  // in step.
  if (linear || backdropFailed || !backdropBitmap || name.empty() || backdropName != name || backdropLevel != level)
    return false;
  if (!(canvas.width > 0 && canvas.height > 0) || vp.ViewAngle() % 90 != 0) return false;
  // The cover factor fills the canvas along one side and overflows it along the other.
  return backdropBitmap->IsOpaque();
}

bool Renderer::DrawBackdrop(DeviceContext* ctx, const BitmapPtr& bitmap, const std::wstring& name, SizeF canvas,
                            Viewport& vp, uint32_t g, int32_t level, const RectF* keepOut) {
  // This comes before the tests of backdropFailed and the cached bake, so that they see the state
  // for the current device generation.
  ResetForGeneration(g);
  if (!ctx || !bitmap || name.empty() || backdropFailed || !(canvas.width > 0 && canvas.height > 0)) return false;
  if (!(backdropBitmap && backdropName == name && backdropLevel == level)) {
    if (!BakeBackdrop(ctx, bitmap, name, level)) return false;
    backdropLevel = level;
  }
  const SizeF b = backdropBitmap->Size();
  const int32_t angle = vp.ViewAngle();
  const bool sideways = angle == 90 || angle == 270;
  const float cw = sideways ? b.height : b.width, ch = sideways ? b.width : b.height;
  // The user's horizontal flip and the mirroring from the orientation cancel out when both are
  // set.
  const float hs = vp.flipH == vp.orientationMirror ? 1.0f : -1.0f;
  const float vs = vp.flipV ? -1.0f : 1.0f;
  // The larger ratio covers the canvas: a 512x384 bake on 1920x1080 gets max(2.81, 3.75) = 3.75
  // and is drawn 1920x1440, with 180 pixels cut off at the top and the bottom.
  const float v = std::max(canvas.height / ch, canvas.width / cw);
  // The bake's centre is moved to the origin first, so the turn and the flips act around it. The
  // flips follow the turn and so work along the screen's axes.
  const Matrix m = Matrix::Translation(-b.width / 2, -b.height / 2)
                       .Then(Rotation(static_cast<float>(angle)))
                       .Then(Matrix::Scale(v * hs, v * vs))
                       .Then(Matrix::Translation(canvas.width / 2, canvas.height / 2));
  if (!keepOut || !(keepOut->right > keepOut->left && keepOut->bottom > keepOut->top)) {
    DrawCached(*this, ctx, m);
    return true;
  }
  // Only the bands around the kept-out area: above, below, left and right of it.
  const RectF k = *keepOut;
  // The side bands span only the height of the area, so no pixel is drawn twice. For an area
  // 300..1620 by 0..1080 on a 1920x1080 canvas, just the two 300 wide side bands remain.
  const RectF bands[4] = {{0, 0, canvas.width, k.top},
                          {0, k.bottom, canvas.width, canvas.height},
                          {0, k.top, k.left, k.bottom},
                          {k.right, k.top, canvas.width, k.bottom}};
  const AntialiasMode aa = ctx->GetAntialiasMode();
  // Aliased clips cut at whole pixels, which avoids blended seams where the bands meet.
  ctx->SetAntialiasMode(AntialiasMode::Aliased);
  for (const RectF& band : bands) {
    if (!(band.right > band.left && band.bottom > band.top)) continue;
    // The band is in canvas pixels, so the identity must be set when the clip is pushed;
    // DrawCached sets `m` afterwards.
    ctx->SetTransform(Matrix::Identity());
    ctx->PushAxisAlignedClip(band);
    DrawCached(*this, ctx, m);
    ctx->PopAxisAlignedClip();
  }
  ctx->SetAntialiasMode(aa);
  return true;
}

// Lays the pages side by side in equal cells, without blur or dimming; the result then serves as
// the source for BakeBackdrop.
bool Renderer::BakeBackdropSpread(DeviceContext* ctx, const BackdropPage* pages, int32_t n, BitmapPtr& out) {
  out.reset();
  if (!ctx || !pages || n <= 0) return false;
  double sum = 0;
  int counted = 0;
  for (int32_t k = 0; k < n; ++k) {
    if (!pages[k].bitmap) continue;
    SizeF s = pages[k].bitmap->Size();
    if (!(s.width > 0 && s.height > 0)) continue;
    if (pages[k].quarterTurns % 2 != 0) std::swap(s.width, s.height);
    sum += s.width / s.height;
    ++counted;
  }
  // Having no usable page is not recorded in backdropFailed, so a later call can still bake.
  if (counted == 0) return false;
  const double a = std::clamp(sum / counted, 0.25, 4.0);
  uint32_t cellW, cellH;
  // Cells share the pages' mean aspect ratio and the longer side stays near 512. Two 2:3 pages
  // give n * a = 1.33 and cells of 256x384; one 1:2 page gives 0.5 and a cell of 256x512.
  if (n * a >= 1) {
    cellW = static_cast<uint32_t>(512 / n);
    cellH = static_cast<uint32_t>(std::max(1L, std::lround(512.0 / (n * a))));
  } else {
    cellH = 512;
    cellW = static_cast<uint32_t>(std::max(1L, std::lround(a * 512.0)));
  }
  const uint32_t W = static_cast<uint32_t>(n) * cellW, H = cellH;
  BitmapOptions opts;
  opts.target = true;
  BitmapPtr spread;
  if (W == 0 || FAILED(ctx->CreateBitmap({W, H}, nullptr, 0, PixelFormat::Bgra8Premultiplied, opts, nullptr, spread)) ||
      !spread) {
    backdropFailed = true;
    perf::Log("slideshow", "backdrop spread bitmap create FAIL %ux%u", W, H);
    return false;
  }
  const BitmapPtr savedTarget = ctx->GetTarget();
  const Matrix savedTransform = ctx->GetTransform();
  const AntialiasMode savedAa = ctx->GetAntialiasMode();
  const bool outside = !ctx->IsDrawing();
  ctx->SetTarget(spread);
  if (outside) ctx->BeginDraw();
  ctx->SetTransform(Matrix::Identity());
  ctx->Clear({0, 0, 0, 0});
  for (int32_t k = 0; k < n; ++k) {
    if (!pages[k].bitmap) continue;
    const SizeF s = pages[k].bitmap->Size();
    if (!(s.width > 0 && s.height > 0)) continue;
    const bool odd = pages[k].quarterTurns % 2 != 0;
    const float rw = odd ? s.height : s.width, rh = odd ? s.width : s.height;
    const float x0 = static_cast<float>(k * cellW);
    ctx->SetTransform(Matrix::Identity());
    ctx->SetAntialiasMode(AntialiasMode::Aliased);
    // A page is scaled to cover its cell and may overflow it, so the clip keeps it out of its
    // neighbour.
    ctx->PushAxisAlignedClip({x0, 0, x0 + cellW, static_cast<float>(cellH)});
    const float v = std::max(cellH / rh, cellW / rw);
    ctx->SetTransform(Matrix::Translation(-s.width / 2, -s.height / 2)
                          .Then(Rotation(pages[k].quarterTurns * 90.0f))
                          .Then(Matrix::Scale(v, v))
                          .Then(Matrix::Translation(x0 + cellW / 2.0f, cellH / 2.0f)));
    ctx->DrawBitmap(pages[k].bitmap, {0, 0, s.width, s.height}, 1.0f, Interpolation::Linear, nullptr);
    ctx->SetTransform(Matrix::Identity());
    ctx->PopAxisAlignedClip();
  }
  if (outside) ctx->EndDraw();
  ctx->SetAntialiasMode(savedAa);
  ctx->SetTransform(savedTransform);
  ctx->SetTarget(savedTarget);
  out = std::move(spread);
  return true;
}

int32_t Renderer::DrawBackdropSpread(DeviceContext* ctx, const BackdropPage* pages, int32_t cells,
                                     const std::wstring& name, SizeF canvas, uint32_t g, int32_t level,
                                     bool allowStale) {
  ResetForGeneration(g);
  if (!ctx || !pages || (cells != 1 && cells != 2) || name.empty() || backdropFailed ||
      !(canvas.width > 0 && canvas.height > 0))
    return 0;
  int32_t result = 0;
  if (backdropBitmap && backdropName == name && backdropLevel == level) {
    result = 1;
  } else if (allowStale && backdropBitmap && !backdropName.empty() && backdropName[0] == L'|') {
    // A leading '|' in the cached name marks a spread's bake. Such a bake is accepted here even if
    // its level differs too, while a single picture's bake is not.
    result = 2;
  } else {
    const double t0 = perf::NowMs();
    BitmapPtr spread;
    // A failure here leaves the previous bake in place, since only BakeBackdrop replaces it.
    if (!BakeBackdropSpread(ctx, pages, cells, spread)) return 0;
    if (!BakeBackdrop(ctx, spread, name, level)) return 0;
    backdropLevel = level;
    int present = 0;
    for (int32_t k = 0; k < cells; ++k) present += pages[k].bitmap ? 1 : 0;
    perf::Log("slideshow", "backdrop spread cells=%d pages=%d %ux%u level=%d %.2fms", cells, present, spread->Width(),
              spread->Height(), level, perf::NowMs() - t0);
    result = 1;
  }
  const SizeF b = backdropBitmap->Size();
  // No angle or flip is applied, as the pages' turns are already in the bake.
  const float v = std::max(canvas.height / b.height, canvas.width / b.width);
  DrawCached(*this, ctx,
             Matrix::Translation(-b.width / 2, -b.height / 2)
                 .Then(Matrix::Scale(v, v))
                 .Then(Matrix::Translation(canvas.width / 2, canvas.height / 2)));
  return result;
}

}  // namespace render
