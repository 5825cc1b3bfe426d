/*
 * Draws the viewed picture, whole or in tiles, through optional effect stages for adjustment and
 * linear output. SetAdjustChain records which stages are wanted and drops effects of an older
 * device generation; the Ensure methods create effects and brushes at first use, and a failed
 * effect is remembered until the generation changes. DrawShownImage runs a frame in a fixed order:
 * pan clamp, transform, slideshow motion, shadow, transparency background, picture, frame.
 * OpaquePictureArea computes the same placement without drawing, so a change to the placement
 * belongs in both.
 */
#include "viewer/render/renderer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/base/perf_log.h"
#include "platform/gfx/half.h"
#include "platform/gfx/window_bridge.h"
#include "viewer/render/gfx_device.h"

namespace render {

using namespace plat::gfx;

namespace {
void SetSrgbTables(Effect& e) {
  const float* t = SrgbToLinearTable();
  for (auto& ch : e.table) ch.assign(t, t + 256);
}
// Scales colour by `rgb` and alpha by `a`, with no offsets. Clamping is off so that results above
// 1 survive, as an output scale of 2 makes of white.
void SetDiagonal(Effect& e, float rgb, float a) {
  for (auto& row : e.matrix) std::fill(std::begin(row), std::end(row), 0.0f);
  e.matrix[0][0] = e.matrix[1][1] = e.matrix[2][2] = rgb;
  e.matrix[3][3] = a;
  e.alphaMode = EffectAlphaMode::Premultiplied;
  e.clampOutput = false;
}
}  // namespace

void Renderer::ResetForGeneration(uint32_t g) {
  if (g == fxGeneration) return;
  sharpenFx.reset();
  adjustMatrixFx.reset();
  gammaFx.reset();
  chainDirty = true;
  // The failure flags belong to the lost device; clearing them gives the new one a fresh try.
  chainFailed = false;
  linearTransfer.reset();
  linearMatrix.reset();
  linearFxFailed = false;
  borderFx.reset();
  borderFailed = false;
  backdropBitmap.reset();
  backdropName.clear();
  backdropScaleFx.reset();
  backdropBlurFx.reset();
  backdropMatrixFx.reset();
  backdropFailed = false;
  // The brushes carry generations of their own, since a draw may already have rebuilt one for `g`
  // before this runs; such a brush is kept.
  if (checkerGeneration != g) checkerBrush.reset();
  if (scratchGeneration != g) scratchBrush.reset();
  fxGeneration = g;
  perf::Log("present", "renderer fx reset gen=%u (device-lost)", g);
}

void Renderer::SetAdjustChain(const AdjustValues& v, int mode, uint32_t g) {
  ResetForGeneration(g);
  // Mode 4 sharpens by 0.7 on its own, but only while the user's sharpen value is 0. It also
  // switches the chain on when all the values are neutral.
  const float autoSh = mode == 4 && v.sharpen == 0 ? 0.7f : 0.0f;
  const bool on = v.brightness != 0 || v.contrast != 0 || v.gamma != 100 || v.saturation != 100 || v.sharpen != 0 ||
                  mode == 4;
  // Unchanged settings leave the effects alone. The generation check above has to come before this
  // return, or effects of a lost device would stay in use.
  if (v == adjust && autoSh == autoSharpen && on == chainOn) return;
  adjust = v;
  autoSharpen = autoSh;
  chainOn = on;
  // A stage whose values are neutral is left out of the draw instead of running as an identity.
  sharpenStage = v.sharpen > 0 || autoSh > 0;
  matrixStage = v.brightness != 0 || v.contrast != 0 || v.saturation != 100;
  gammaStage = v.gamma != 100;
  chainDirty = true;
  perf::Log("adjust", "chain %s b=%d c=%d g=%d s=%d sh=%d auto=%.1f", on ? "on" : "off", v.brightness, v.contrast,
            v.gamma, v.saturation, v.sharpen, autoSh);
}

// Makes the adjustment effects exist and carry the current values. The matrix and gamma effects
// are required together, while sharpening is optional. False means that the picture has to be
// drawn without adjustment.
bool Renderer::EnsureAdjustFx(DeviceContext* ctx) {
  if (chainFailed || !ctx) return false;
  if (adjustMatrixFx && gammaFx && !chainDirty) return true;
  if (!adjustMatrixFx || !gammaFx) {
    HRESULT hr = S_OK;
    if (!adjustMatrixFx) hr = ctx->CreateEffect(EffectKind::ColorMatrix, adjustMatrixFx);
    if (SUCCEEDED(hr) && !gammaFx) hr = ctx->CreateEffect(EffectKind::GammaTransfer, gammaFx);
    if (FAILED(hr)) {
      // Both are dropped, so that no half-made pair remains, and chainFailed stops further
      // attempts on this device.
      adjustMatrixFx.reset();
      gammaFx.reset();
      chainFailed = true;
      perf::Log("adjust", "effect create FAIL hr=0x%08lX", static_cast<unsigned long>(static_cast<uint32_t>(hr)));
      return false;
    }
    // A failure here only loses sharpening: the draw tests the pointer. It is not tried again
    // while the matrix and gamma effects exist.
    if (!sharpenFx && FAILED(ctx->CreateEffect(EffectKind::Sharpen, sharpenFx))) {
      sharpenFx.reset();
      perf::Log("adjust", "sharpen effect unavailable");
    }
  }
  // `s` is the saturation factor, `t` the share of luma mixed in and `k` the contrast factor.
  // Saturation 150 gives s = 1.5 and t = -0.5; contrast 20 gives k = 1.2.
  const float s = adjust.saturation / 100.0f, t = 1 - s, k = (adjust.contrast + 100) / 100.0f;
  // Rec. 709 luma weights. They add up to 1, so a grey pixel stays as it is whatever the
  // saturation.
  const float lr = 0.2126f, lg = 0.7152f, lb = 0.0722f;
  Effect& m = *adjustMatrixFx;
  // Rows are input channels, columns output channels, and the last row is added. Its 0.5 - 0.5k
  // keeps middle grey in place: contrast 20 gives an offset of -0.1, and 0.5 x 1.2 - 0.1 is 0.5
  // again. Brightness 10 then adds 0.1.
  const float rows[5][4] = {{(t * lr + s) * k, t * lr * k, t * lr * k, 0},
                            {t * lg * k, (t * lg + s) * k, t * lg * k, 0},
                            {t * lb * k, t * lb * k, (t * lb + s) * k, 0},
                            {0, 0, 0, 1},
                            {0.5f - 0.5f * k + adjust.brightness / 100.0f, 0.5f - 0.5f * k + adjust.brightness / 100.0f,
                             0.5f - 0.5f * k + adjust.brightness / 100.0f, 0}};
  std::copy(&rows[0][0], &rows[0][0] + 20, &m.matrix[0][0]);
  // The added row is right only for colours not multiplied by alpha; on premultiplied ones it
  // would give colour to fully transparent pixels. Clamping hands the gamma stage values from 0 to
  // 1.
  m.alphaMode = EffectAlphaMode::Straight;
  m.clampOutput = true;
  // The clamp keeps the divisor away from zero. Gamma 200 gives the exponent 0.5, which lifts 0.25
  // to 0.5.
  const float g = static_cast<float>(std::clamp(adjust.gamma, 20, 300));
  gammaFx->exponent = {100.0f / g, 100.0f / g, 100.0f / g};
  if (sharpenFx) {
    // A user value of 50 becomes a sharpness of 1.0; below 1 the automatic amount applies, which
    // may be 0.
    sharpenFx->sharpness = adjust.sharpen >= 1 ? adjust.sharpen / 100.0f * 2.0f : autoSharpen;
    sharpenFx->threshold = 0;
  }
  chainDirty = false;
  return true;
}

bool Renderer::EnsureLinearFx(DeviceContext* ctx) {
  if (linearFxFailed) return false;
  if (linearTransfer && linearMatrix) return true;
  // A null context is not remembered as a failure, unlike a failed creation below.
  if (!ctx) return false;
  HRESULT hr = ctx->CreateEffect(EffectKind::TableTransfer, linearTransfer);
  if (SUCCEEDED(hr)) hr = ctx->CreateEffect(EffectKind::ColorMatrix, linearMatrix);
  if (FAILED(hr)) {
    linearTransfer.reset();
    linearMatrix.reset();
    linearFxFailed = true;
    perf::Log("hdr", "renderer fx create FAIL hr=0x%08lX", static_cast<unsigned long>(static_cast<uint32_t>(hr)));
    return false;
  }
  // The table never changes, so it is filled once at creation. The matrix is set at each use,
  // because it depends on outputScale.
  SetSrgbTables(*linearTransfer);
  return true;
}

// A null context counts as a failure here and is remembered, so callers check theirs first.
bool Renderer::EnsureBorderFx(DeviceContext* ctx) {
  if (borderFailed) return false;
  if (borderFx) return true;
  if (!ctx || FAILED(ctx->CreateEffect(EffectKind::Border, borderFx))) {
    borderFx.reset();
    borderFailed = true;
    perf::Log("adjust", "border effect unavailable");
    return false;
  }
  return true;
}

// Draws the bitmap in its own pixel coordinates and lets the transform carry it to `dest`. The
// caller must have ruled out an empty bitmap, since its sides are divisors here.
static void DrawStages(DeviceContext* ctx, const plat::gfx::BitmapPtr& bitmap, const RectF& dest,
                       Interpolation interpolation, const std::vector<const Effect*>& stages, const Effect* border) {
  std::vector<const Effect*> all = stages;
  if (border) all.push_back(border);
  const SizeF bs = bitmap->Size();
  const RectF imageRect{0, 0, bs.width, bs.height};
  const Matrix saved = ctx->GetTransform();
  // Scale first, then shift: a 400 x 200 bitmap for the rectangle from (10,20) to (210,120) is
  // halved and then moved by (10,20). The view's own transform follows.
  const Matrix m = Matrix::Scale(dest.Width() / bs.width, dest.Height() / bs.height)
                       .Then(Matrix::Translation(dest.left, dest.top));
  ctx->SetTransform(m.Then(saved));
  ctx->DrawImage(bitmap, all, &imageRect, interpolation, CompositeMode::SourceOver);
  // The previous transform is put back because DrawTiled sets it once for all its tiles.
  ctx->SetTransform(saved);
}

// Adds what turns the colours into scaled linear output. A bitmap that is already linear, at an
// output scale of 1, needs no stage; DrawLinear then returns false and the caller draws it
// plainly.
void Renderer::AppendLinearStages(std::vector<const Effect*>& stages, bool alreadyLinear) {
  if (!alreadyLinear) stages.push_back(linearTransfer.get());
  if (outputScale != 1.0f) {
    SetDiagonal(*linearMatrix, outputScale, 1);
    stages.push_back(linearMatrix.get());
  }
}

// False means that nothing was drawn and the caller still has to draw the plain bitmap.
bool Renderer::DrawImageWithEffects(DeviceContext* ctx, const plat::gfx::BitmapPtr& bitmap, const RectF& dest,
                                    Interpolation interpolation) {
  if (!(chainOn || linear) || !ctx || !bitmap) return false;
  const SizeF bs = bitmap->Size();
  // Written as negated comparisons so that a NaN side is refused as well.
  if (!(bs.width > 0 && bs.height > 0) || !(dest.Width() > 0 && dest.Height() > 0)) return false;
  std::vector<const Effect*> stages;
  // The adjustments work on the values as stored, so they come before the conversion to linear
  // light. Either group is left out when its effects cannot be made.
  if (chainOn && EnsureAdjustFx(ctx)) {
    if (sharpenStage && sharpenFx) stages.push_back(sharpenFx.get());
    if (matrixStage) stages.push_back(adjustMatrixFx.get());
    if (gammaStage) stages.push_back(gammaFx.get());
  }
  if (linear && EnsureLinearFx(ctx)) AppendLinearStages(stages, false);
  if (stages.empty()) return false;
  DrawStages(ctx, bitmap, dest, interpolation, stages, EnsureBorderFx(ctx) ? borderFx.get() : nullptr);
  return true;
}

// The linear path alone: the adjustment stages are not applied here, even when the chain is on.
bool Renderer::DrawLinear(DeviceContext* ctx, const plat::gfx::BitmapPtr& bitmap, const RectF& dest,
                          Interpolation interpolation, bool alreadyLinear) {
  if (!linear || !ctx || !bitmap || !EnsureLinearFx(ctx)) return false;
  const SizeF bs = bitmap->Size();
  if (!(bs.width > 0 && bs.height > 0) || !(dest.Width() > 0 && dest.Height() > 0)) return false;
  std::vector<const Effect*> stages;
  AppendLinearStages(stages, alreadyLinear);
  if (stages.empty()) return false;
  DrawStages(ctx, bitmap, dest, interpolation, stages, EnsureBorderFx(ctx) ? borderFx.get() : nullptr);
  return true;
}

// One brush shared by the helpers that fill or outline in a plain colour. It keeps the colour of
// its last user, so set the colour before each use. Null when it cannot be created; the next call
// tries again.
SolidColorBrush* Renderer::ScratchBrush(DeviceContext* ctx, uint32_t g) {
  if (!ctx) return nullptr;
  if (!scratchBrush || scratchGeneration != g) {
    scratchBrush.reset();
    if (FAILED(ctx->CreateSolidColorBrush({0, 0, 0, 1}, scratchBrush))) {
      scratchBrush.reset();
      return nullptr;
    }
    scratchGeneration = g;
  }
  return scratchBrush.get();
}

bool Renderer::EnsureCheckerBrush(DeviceContext* ctx, uint32_t g) {
  // The pixel format and greys differ between linear and ordinary output, so a change of mode
  // rebuilds the brush as a new generation does.
  if (checkerBrush && checkerGeneration == g && checkerLinear == linear) return true;
  checkerBrush.reset();
  if (!ctx) return false;
  plat::gfx::BitmapPtr bmp;
  HRESULT hr;
  if (!linear) {
    // One repeat of the pattern is 32 x 32 pixels, in squares of 16. Pixel (0,0) sums to 0 and is
    // light, (16,0) sums to 1 and is dark, (16,16) sums to 2 and is light again. A row takes 32 x
    // 4 = 128 bytes.
    std::vector<uint32_t> px(32 * 32);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) px[y * 32 + x] = ((x / 16) + (y / 16)) % 2 == 0 ? 0xFFCCCCCCu : 0xFF999999u;
    hr = ctx->CreateBitmap({32, 32}, px.data(), 128, PixelFormat::Bgra8Premultiplied, {}, nullptr, bmp);
  } else {
    // The same two greys as above, 0xCC / 255 = 0.8 and 0x99 / 255 = 0.6, taken to linear light.
    // Four half floats a pixel make rows of 256 bytes.
    const uint16_t light = FloatToHalf(outputScale * SrgbToLinear(0.8f));
    const uint16_t dark = FloatToHalf(outputScale * SrgbToLinear(0.6f));
    const uint16_t one = FloatToHalf(1.0f);
    std::vector<uint16_t> px(32 * 32 * 4);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        const uint16_t v = ((x / 16) + (y / 16)) % 2 == 0 ? light : dark;
        uint16_t* p = &px[(y * 32 + x) * 4];
        p[0] = p[1] = p[2] = v;
        p[3] = one;
      }
    hr = ctx->CreateBitmap({32, 32}, px.data(), 256, PixelFormat::RgbaHalfPremultiplied, {}, nullptr, bmp);
  }
  if (FAILED(hr) || FAILED(ctx->CreateBitmapBrush(bmp, checkerBrush))) {
    checkerBrush.reset();
    return false;
  }
  checkerBrush->SetInterpolation(Interpolation::Linear);
  checkerGeneration = g;
  checkerLinear = linear;
  checkerScale = outputScale;
  return true;
}

// The plain colour behind transparent pixels, white for modes without a case. Mode 0 is the
// checker, which callers handle before asking for a colour.
ColorF Renderer::BackgroundColor() const {
  ColorF c{1, 1, 1, 1};
  switch (transparencyMode) {
    case 2: c = {0, 0, 0, 1}; break;
    case 3: c = {0.5019608f, 0.5019608f, 0.5019608f, 1}; break;
    case 4:
      // Red sits in the lowest byte: 0x00FF8000 gives red 0, green 0.502 and blue 1.
      c = {(transparencyColor & 0xFF) / 255.0f, ((transparencyColor >> 8) & 0xFF) / 255.0f,
           ((transparencyColor >> 16) & 0xFF) / 255.0f, 1};
      break;
    default: break;
  }
  // The brush bypasses the effect stages, so the conversion they would do happens here. Alpha is
  // left alone.
  if (linear) {
    c.r = SrgbToLinear(c.r) * outputScale;
    c.g = SrgbToLinear(c.g) * outputScale;
    c.b = SrgbToLinear(c.b) * outputScale;
  }
  return c;
}

void Renderer::FillBackground(DeviceContext* ctx, const RectF& rect, uint32_t g, float squareSize) {
  if (!ctx || rect.Width() <= 0 || rect.Height() <= 0) return;
  if (transparencyMode == 0) {
    if (!EnsureCheckerBrush(ctx, g)) return;
    // The pattern's squares are 16 wide: a squareSize of 8 gives k = 0.5, and zero or less keeps
    // 16. The shift starts the pattern at the rectangle's corner.
    const float k = squareSize > 0 ? squareSize / 16.0f : 1.0f;
    checkerBrush->SetTransform(Matrix::Scale(k, k).Then(Matrix::Translation(rect.left, rect.top)));
    ctx->FillRectangle(rect, *checkerBrush);
    return;
  }
  SolidColorBrush* b = ScratchBrush(ctx, g);
  if (!b) return;
  b->SetColor(BackgroundColor());
  ctx->FillRectangle(rect, *b);
}

// The slideshow's motion zooms in to 1.1 at most.
constexpr float kMotionLargestScale = 1.1f;

// Enlarges the placed picture about a pivot that stays still on screen. At a scale of 1 or less
// the pan has no effect either.
ViewMatrix ApplyKenBurnsTransform(const ViewMatrix& m, SizeF size, const KenBurnsPose& pose) {
  if (pose.scale <= 1) return m;
  const float w = size.width, h = size.height, s = pose.scale;
  // The pivot is the picture's centre on screen, moved by the pan as a fraction of half its extent
  // there, so a pan of 1 reaches the edge of its bounding box. The absolute values keep that
  // extent positive for flipped and turned pictures.
  const float cx = m.m11 * w / 2 + m.m21 * h / 2 + m.dx + pose.panX * (std::fabs(m.m11) * w + std::fabs(m.m21) * h) / 2;
  const float cy = m.m12 * w / 2 + m.m22 * h / 2 + m.dy + pose.panY * (std::fabs(m.m12) * w + std::fabs(m.m22) * h) / 2;
  ViewMatrix o = m;
  o.m11 *= s, o.m12 *= s, o.m21 *= s, o.m22 *= s;
  // Keeps the pivot in place. With dx = 100, cx = 500 and s = 1.1 the new offset is 110 - 50 = 60;
  // the point 400 to the right of the old offset is now 440 from the new one, at 500 again.
  o.dx = m.dx * s + cx * (1 - s);
  o.dy = m.dy * s + cy * (1 - s);
  return o;
}

// Filter 2 shows hard pixels at any enlargement and filter 1 never asks for them; otherwise both
// the zoom must reach 8 and the display scale 4. A zoom of 8 at a display scale of 2 therefore
// still goes by the mode.
Interpolation Renderer::ChooseInterpolation(float d, float zoom, int mode, int upscaleFilter) {
  if (d > 1 && (upscaleFilter == 2 || (upscaleFilter != 1 && zoom >= 8 && d >= 4)))
    return Interpolation::NearestNeighbor;
  switch (mode) {
    case 0: return Interpolation::NearestNeighbor;
    case 2: return Interpolation::Cubic;
    case 3:
    case 4: return Interpolation::HighQualityCubic;
    default: return Interpolation::Linear;
  }
}

namespace {

// The pan clamped to the picture; a minimised window's canvas is not its real size, so its
// pan is kept. Each new clamp or hold is logged once.
void ClampPan(Renderer& r, Viewport& vp, float w, float h, SizeF canvas, HWND hwnd) {
  const float oldX = vp.panX, oldY = vp.panY;
  // With nothing to clamp, both log flags are cleared, so the next clamp or hold is reported even
  // at the same position.
  if (!vp.ClampPan(w, h, canvas.width, canvas.height)) {
    r.panClampLogged = false;
    r.iconicHoldLogged = false;
    return;
  }
  // The bridge's function may be unset, in which case the window counts as not minimised.
  const bool iconic = hwnd && Bridge().isIconic && Bridge().isIconic(hwnd);
  if (iconic) {
    const float skipX = vp.panX, skipY = vp.panY;
    // The clamp has already written to the viewport, so the old pan is restored and the viewport
    // invalidated before the transform is computed.
    vp.panX = oldX, vp.panY = oldY;
    vp.Invalidate();
    if (!r.iconicHoldLogged || r.iconicHoldX != oldX || r.iconicHoldY != oldY) {
      perf::Log("view", "iconic pan hold (%.1f,%.1f) skip->(%.1f,%.1f) dc=%.0fx%.0f inset=%.0f,%.0f", oldX, oldY,
                skipX, skipY, canvas.width, canvas.height, vp.rightInset, vp.bottomInset);
      r.iconicHoldLogged = true, r.iconicHoldX = oldX, r.iconicHoldY = oldY;
    }
  } else if (!r.panClampLogged || r.panClampX != vp.panX || r.panClampY != vp.panY) {
    perf::Log("view", "pan-clamp (%.1f,%.1f)->(%.1f,%.1f)", oldX, oldY, vp.panX, vp.panY);
    r.panClampLogged = true, r.panClampX = vp.panX, r.panClampY = vp.panY;
  }
}

// The snapped placement's line, when any of its facts changed since the last one.
void LogSnapWhenChanged(Renderer& r, const Viewport& vp, float w, float h, SizeF bs, SizeF canvas, bool hasCrop) {
  // Packs angle and flips into one number to compare and log: 90 degrees with a horizontal flip is
  // 1090, with both flips 3090. The horizontal flip counts only where it differs from the
  // orientation's mirror.
  const int32_t rot = static_cast<int32_t>(vp.parts.angle) + (vp.flipH != vp.orientationMirror ? 1000 : 0) +
                      (vp.flipV ? 2000 : 0);
  if (vp.parts.snapScale != r.snapLogScale || vp.parts.snapDx != r.snapLogDx || vp.parts.snapDy != r.snapLogDy ||
      w != r.snapLogW || h != r.snapLogH || bs.width != r.snapLogBw || bs.height != r.snapLogBh ||
      canvas.width != r.snapLogCw || canvas.height != r.snapLogCh || vp.topInset != r.snapLogTop ||
      vp.rightInset != r.snapLogRight || vp.bottomInset != r.snapLogBottom || rot != r.snapLogRotation ||
      hasCrop != r.snapLogCrop) {
    r.snapLogScale = vp.parts.snapScale, r.snapLogDx = vp.parts.snapDx, r.snapLogDy = vp.parts.snapDy;
    r.snapLogW = w, r.snapLogH = h, r.snapLogBw = bs.width, r.snapLogBh = bs.height;
    r.snapLogCw = canvas.width, r.snapLogCh = canvas.height;
    r.snapLogTop = vp.topInset, r.snapLogRight = vp.rightInset, r.snapLogBottom = vp.bottomInset;
    r.snapLogRotation = rot, r.snapLogCrop = hasCrop;
    perf::Log("snap", "snap=%.0f d=(%.2f,%.2f) pic=%.0fx%.0f bmp=%.0fx%.0f dc=%.0fx%.0f inset=%.1f,%.1f,%.1f rot=%d crop=%d",
              vp.parts.snapScale, vp.parts.snapDx, vp.parts.snapDy, w, h, bs.width, bs.height, canvas.width,
              canvas.height, vp.topInset, vp.rightInset, vp.bottomInset, rot, hasCrop ? 1 : 0);
  }
}

// The slideshow's shrink about the view's centre and its Ken Burns pose; the picture's scale
// on screen while shrunk (0 when not), which sizes its shadow and frame.
float ApplyShrinkAndPose(ViewMatrix& m, const Viewport& vp, float w, float h, SizeF canvas, float shrink,
                         const KenBurnsPose* pose, Matrix* largest = nullptr) {
  float u = 0;
  if (shrink < 1) {
    // The centre of the canvas without the right and bottom insets. OpaquePictureArea uses the
    // same point and has to keep doing so.
    const float cx = (canvas.width - vp.rightInset) / 2, cy = (canvas.height - vp.bottomInset) / 2;
    const Matrix s = ToMatrix(m).Then(Matrix::Scale(shrink, shrink, cx, cy));
    m = {s.m11, s.m12, s.m21, s.m22, s.dx, s.dy};
    u = vp.DisplayScale(w, h, canvas.width, canvas.height) * shrink;
  }
  if (pose) {
    // Must be computed before `m` takes the pose, or the motion would be applied twice. The
    // maximum covers a pose that goes beyond the usual largest scale.
    if (largest) {
      const KenBurnsPose top{std::max(kMotionLargestScale, pose->scale), pose->panX, pose->panY};
      *largest = ToMatrix(ApplyKenBurnsTransform(m, {w, h}, top));
    }
    m = ApplyKenBurnsTransform(m, {w, h}, *pose);
    u *= pose->scale;
  }
  return u;
}

// The two soft shadow steps under a shrunk picture, in picture coordinates.
void PaintShadow(Renderer& r, DeviceContext* ctx, uint32_t g, float u, float w, float h) {
  // The transform is already set, so screen distances are divided by `u`: at u = 0.4 the first
  // offset is 4 / 0.4 = 10 picture units, or 4 on screen. `u` must be above 0. Being drawn before
  // the picture, the shadow stays visible only past its edges.
  if (SolidColorBrush* b = r.ScratchBrush(ctx, g)) {
    b->SetColor({0, 0, 0, 0.25f});
    ctx->FillRectangle({4 / u, 4 / u, 4 / u + w, 4 / u + h}, *b);
    b->SetColor({0, 0, 0, 0.13f});
    ctx->FillRectangle({8 / u, 8 / u, 8 / u + w, 8 / u + h}, *b);
  }
}

// The transparency background under the picture (checker or colour); an opaque picture at a
// quarter-turn angle covers it pixel for pixel and needs none.
void PaintTransparencyBackground(Renderer& r, DeviceContext* ctx, uint32_t g, const plat::gfx::BitmapPtr& bitmap,
                                 const Viewport& vp, const RectF& pic) {
  const bool covered = bitmap->IsOpaque() && static_cast<int32_t>(vp.parts.angle) % 90 == 0;
  if (covered) return;
  if (r.transparencyMode == 0) {
    if (r.EnsureCheckerBrush(ctx, g)) {
      // FillBackground leaves its own scale and shift on this shared brush; the identity makes the
      // squares follow the picture's coordinates.
      r.checkerBrush->SetTransform(Matrix::Identity());
      ctx->FillRectangle(pic, *r.checkerBrush);
    }
  } else if (SolidColorBrush* b = r.ScratchBrush(ctx, g)) {
    b->SetColor(r.BackgroundColor());
    ctx->FillRectangle(pic, *b);
  }
}

// The picture through the adjustment or linear path, or as the plain bitmap (always for a crop).
// A moving picture (`largest`: its transform at the motion's largest scale) is drawn as the
// plain bitmap from one pre-scale at that scale; through the stages it is sampled linearly,
// since a cubic or high-quality pre-scale there would be rebuilt every frame.
void PaintPicture(Renderer& r, DeviceContext* ctx, const plat::gfx::BitmapPtr& bitmap, const RectF& pic, SizeF bs,
                  const CropRect* crop, Interpolation interp, bool alreadyLinear, const Matrix* largest) {
  RectF src{0, 0, bs.width, bs.height};
  // The crop is given in fractions of the bitmap: left 0.25 of a 400 wide bitmap starts at 100.
  if (crop) src = {bs.width * crop->left, bs.height * crop->top, bs.width * crop->right, bs.height * crop->bottom};
  bool drawn = false;
  // The staged draws take no source rectangle, so a crop skips them.
  if (!crop) {
    const bool rebuilt = interp == Interpolation::Cubic || interp == Interpolation::HighQualityCubic;
    const Interpolation staged = largest && rebuilt ? Interpolation::Linear : interp;
    drawn = alreadyLinear ? r.DrawLinear(ctx, bitmap, pic, staged, alreadyLinear)
                          : r.DrawImageWithEffects(ctx, bitmap, pic, staged);
  }
  if (drawn) return;
  if (largest) ctx->DrawMovingBitmap(bitmap, pic, 1.0f, interp, &src, *largest);
  else ctx->DrawBitmap(bitmap, pic, 1.0f, interp, &src);
}

// The faint white frame around a shrunk picture.
void PaintFrameLine(Renderer& r, DeviceContext* ctx, uint32_t g, float u, const RectF& pic) {
  if (SolidColorBrush* b = r.ScratchBrush(ctx, g)) {
    // White is 1 in linear light as well, so only the output scale has to be applied.
    const float white = r.linear ? 1.0f * r.outputScale : 1.0f;
    b->SetColor({white, white, white, 0.18f});
    // Divided by `u`, the line stays 1.5 wide on screen however small the picture is.
    ctx->DrawRectangle(pic, *b, 1.5f / u);
  }
}

}  // namespace

void Renderer::DrawShownImage(DeviceContext* ctx, const plat::gfx::BitmapPtr& bitmap, SizeF canvas, Viewport& vp,
                              int interpolationMode, int upscaleFilter, uint32_t g, SizeF pictureSize,
                              bool alreadyLinear, const CropRect* crop, float shrink, const KenBurnsPose* pose,
                              HWND hwnd) {
  if (!ctx || !bitmap) return;
  const SizeF bs = bitmap->Size();
  if (!(bs.width > 0 && bs.height > 0) || !(canvas.width > 0 && canvas.height > 0)) return;
  // The picture's size is the unit of pan, zoom and placement and may differ from the bitmap's.
  // Unless both sides are positive, the bitmap's size stands in.
  const float w = pictureSize.width > 0 && pictureSize.height > 0 ? pictureSize.width : bs.width;
  const float h = pictureSize.width > 0 && pictureSize.height > 0 ? pictureSize.height : bs.height;
  // The clamp precedes UpdateTransform, which builds the placement from the pan.
  ClampPan(*this, vp, w, h, canvas, hwnd);
  ViewMatrix m = vp.UpdateTransform(w, h, canvas.width, canvas.height);
  if (perf::IsActive()) LogSnapWhenChanged(*this, vp, w, h, bs, canvas, crop != nullptr);
  Matrix largest;
  const float u = ApplyShrinkAndPose(m, vp, w, h, canvas, shrink, pose, &largest);
  ctx->SetTransform(ToMatrix(m));
  if (u > 0) PaintShadow(*this, ctx, g, u, w, h);
  // Antialiasing is off for the background and the picture alone; the shadow before and the frame
  // after use the context's own mode.
  const AntialiasMode aa = ctx->GetAntialiasMode();
  ctx->SetAntialiasMode(AntialiasMode::Aliased);
  const RectF pic{0, 0, w, h};
  PaintTransparencyBackground(*this, ctx, g, bitmap, vp, pic);
  // Taken without the slideshow's shrink and pose, so the filter does not switch while those move.
  const float d = vp.DisplayScale(w, h, canvas.width, canvas.height);
  const Interpolation interp = ChooseInterpolation(d, vp.zoom, interpolationMode, upscaleFilter);
  PaintPicture(*this, ctx, bitmap, pic, bs, crop, interp, alreadyLinear, pose ? &largest : nullptr);
  ctx->SetAntialiasMode(aa);
  if (u > 0) PaintFrameLine(*this, ctx, g, u, pic);
  // Leaves the identity, not the transform the context had before the call.
  ctx->SetTransform(Matrix::Identity());
}

// Finds the canvas rectangle that the picture is certain to cover with opaque pixels. Each doubt
// returns false and leaves `out` untouched. The viewport is copied, so asking does not move the
// shown picture.
bool Renderer::OpaquePictureArea(const plat::gfx::BitmapPtr& bitmap, SizeF canvas, const Viewport& viewport,
                                 SizeF pictureSize, float shrink, bool cropped, HWND hwnd, RectF& out) const {
  // A crop draws the plain bitmap; otherwise effect stages may touch alpha.
  if (!bitmap || linear || (chainOn && !cropped)) return false;
  const SizeF bs = bitmap->Size();
  if (!(bs.width > 0 && bs.height > 0) || !(canvas.width > 0 && canvas.height > 0)) return false;
  if (!bitmap->IsOpaque()) return false;
  const float w = pictureSize.width > 0 && pictureSize.height > 0 ? pictureSize.width : bs.width;
  const float h = pictureSize.width > 0 && pictureSize.height > 0 ? pictureSize.height : bs.height;
  // The placement DrawShownImage will use: its pan clamp on a copy (a minimised window keeps
  // its pan, so nothing is promised then).
  Viewport vp = viewport;
  if (vp.ClampPan(w, h, canvas.width, canvas.height) && hwnd && Bridge().isIconic && Bridge().isIconic(hwnd))
    return false;
  ViewMatrix m = vp.UpdateTransform(w, h, canvas.width, canvas.height);
  if (static_cast<int32_t>(vp.parts.angle) % 90 != 0) return false;
  Matrix t = ToMatrix(m);
  if (shrink < 1) {
    const float cx = (canvas.width - vp.rightInset) / 2, cy = (canvas.height - vp.bottomInset) / 2;
    t = t.Then(Matrix::Scale(shrink, shrink, cx, cy));
  }
  // Only an upright or quarter-turned picture covers a rectangle parallel to the canvas; the
  // tolerance absorbs rounding in the sines and cosines.
  const bool straight = std::fabs(t.m12) < 1e-6f && std::fabs(t.m21) < 1e-6f;
  const bool turned = std::fabs(t.m11) < 1e-6f && std::fabs(t.m22) < 1e-6f;
  if (!straight && !turned) return false;
  float xs[4], ys[4];
  // All four corners are mapped, because a flip or turn changes which of them is leftmost or
  // topmost.
  t.Map(0, 0, xs[0], ys[0]);
  t.Map(w, 0, xs[1], ys[1]);
  t.Map(0, h, xs[2], ys[2]);
  t.Map(w, h, xs[3], ys[3]);
  // Whole pixels inside the picture's edges, and one more: edge pixels may be partly covered.
  const float left = std::max(0.0f, std::ceil(*std::min_element(xs, xs + 4)) + 1);
  const float top = std::max(0.0f, std::ceil(*std::min_element(ys, ys + 4)) + 1);
  // Edges at 10.3 and 200.6 give 11 + 1 = 12 on the left and 200 - 1 = 199 on the right.
  const float right = std::min(canvas.width, std::floor(*std::max_element(xs, xs + 4)) - 1);
  const float bottom = std::min(canvas.height, std::floor(*std::max_element(ys, ys + 4)) - 1);
  // A very thin picture, or one outside the canvas, leaves nothing after the rounding.
  if (!(right > left && bottom > top)) return false;
  out = {left, top, right, bottom};
  return true;
}

// Draws a picture held as tiles under one view transform. Unlike DrawShownImage it neither clamps
// the pan nor paints a background, shadow or frame.
void Renderer::DrawTiled(DeviceContext* ctx, const TiledImage& tiled, float tw, float th, SizeF canvas, Viewport& vp,
                         int interpolationMode, int upscaleFilter, SizeF pictureSize) {
  if (!ctx || tiled.tiles.empty() || !(tw > 0 && th > 0) || !(canvas.width > 0 && canvas.height > 0)) return;
  const float w = pictureSize.width > 0 && pictureSize.height > 0 ? pictureSize.width : tw;
  const float h = pictureSize.width > 0 && pictureSize.height > 0 ? pictureSize.height : th;
  // Tile edges are given in the tiled image's size and scaled to the picture's: with tw = 8000 and
  // w = 4000, a tile from 512 to 1024 lands at 256 to 512.
  const float sx = w / tw, sy = h / th;
  const ViewMatrix m = vp.UpdateTransform(w, h, canvas.width, canvas.height);
  const float d = vp.DisplayScale(w, h, canvas.width, canvas.height);
  const Interpolation interp = ChooseInterpolation(d, vp.zoom, interpolationMode, upscaleFilter);
  ctx->SetTransform(ToMatrix(m));
  for (const ImageTile& t : tiled.tiles) {
    // A tile without a bitmap is passed over, and what lies beneath stays visible there.
    if (!t.bitmap) continue;
    const RectF dest{sx * t.x0, sy * t.y0, sx * t.x1, sy * t.y1};
    if (!DrawImageWithEffects(ctx, t.bitmap, dest, interp)) ctx->DrawBitmap(t.bitmap, dest, 1.0f, interp, nullptr);
  }
  ctx->SetTransform(Matrix::Identity());
}

}  // namespace render
