#pragma once
// The effect renderer of the main window: the user's adjustment chain (sharpen,
// brightness/contrast/saturation, gamma), the linear stage of the half-float output, the
// transparency background, and the drawing of the shown picture and of its tiles.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/device_context.h"
#include "platform/gfx/effects.h"
#include "platform/win/types.h"
#include "viewer/render/gpu_upload.h"
#include "viewer/render/viewport.h"

namespace render {

struct KenBurnsPose {
  float scale = 1;
  float panX = 0;
  float panY = 0;
};

struct AdjustValues {
  int32_t brightness = 0;
  int32_t contrast = 0;
  int32_t gamma = 100;
  int32_t saturation = 100;
  int32_t sharpen = 0;
  bool operator==(const AdjustValues& o) const {
    return brightness == o.brightness && contrast == o.contrast && gamma == o.gamma && saturation == o.saturation &&
           sharpen == o.sharpen;
  }
};

// Crop of the shown bitmap as fractions 0..1.
struct CropRect {
  float left = 0, top = 0, right = 1, bottom = 1;
};

// A page of the two-page view's backdrop with its rotation in quarter turns clockwise.
struct BackdropPage {
  plat::gfx::BitmapPtr bitmap;  // null: an empty cell
  int32_t quarterTurns = 0;
};

// Blur divisor and dimming of a backdrop blur level (1 and below, 2, 3 and above).
struct BackdropLevelParams {
  float divisor = 64;
  float dimming = 0.75f;
};
BackdropLevelParams BackdropParamsForLevel(int32_t level);

struct Renderer {
  using BitmapPtr = plat::gfx::BitmapPtr;
  using EffectPtr = std::shared_ptr<plat::gfx::Effect>;

  std::uint32_t gpuCacheGeneration = 0;  // device generation the GPU caches were last flushed for
  int hdrOverride = -1;                  // the HDR output mode set over HdrDisplayOutput; -1 follows it

  std::shared_ptr<plat::gfx::BitmapBrush> checkerBrush;
  uint32_t checkerGeneration = 0;
  bool checkerLinear = false;
  float checkerScale = 1;  // output scale the checkerboard was built with
  int32_t backdropLevel = 0;
  std::shared_ptr<plat::gfx::SolidColorBrush> scratchBrush;
  uint32_t scratchGeneration = 0;
  int32_t transparencyMode = 0;
  uint32_t transparencyColor = 0;
  bool loupeScaleLogged = false;
  float loupeScale = 0;
  bool panClampLogged = false;
  float panClampX = 0, panClampY = 0;
  bool iconicHoldLogged = false;
  float iconicHoldX = 0, iconicHoldY = 0;
  // Last logged snap state.
  float snapLogScale = -1, snapLogDx = 0, snapLogDy = 0, snapLogW = 0, snapLogH = 0, snapLogBw = 0, snapLogBh = 0,
        snapLogCw = 0, snapLogCh = 0, snapLogTop = 0, snapLogRight = 0, snapLogBottom = 0;
  int32_t snapLogRotation = 0;
  bool snapLogCrop = false;
  AdjustValues adjust;
  bool chainOn = false;
  float autoSharpen = 0;
  bool sharpenStage = false, matrixStage = false, gammaStage = false;
  bool chainDirty = false;
  bool chainFailed = false;
  uint32_t fxGeneration = 0;
  EffectPtr sharpenFx, adjustMatrixFx, gammaFx;
  bool linear = false;
  float outputScale = 1;
  bool linearFxFailed = false;
  EffectPtr linearTransfer, linearMatrix;
  bool borderFailed = false;
  EffectPtr borderFx;
  BitmapPtr backdropBitmap;
  std::wstring backdropName;
  bool backdropFailed = false;
  EffectPtr backdropScaleFx, backdropBlurFx, backdropMatrixFx;

  void ResetForGeneration(uint32_t generation);
  void SetAdjustChain(const AdjustValues& values, int interpolationMode, uint32_t generation);
  bool DrawImageWithEffects(plat::gfx::DeviceContext* ctx, const BitmapPtr& bitmap, const plat::gfx::RectF& dest,
                            plat::gfx::Interpolation interpolation);
  bool DrawLinear(plat::gfx::DeviceContext* ctx, const BitmapPtr& bitmap, const plat::gfx::RectF& dest,
                  plat::gfx::Interpolation interpolation, bool alreadyLinear);
  plat::gfx::SolidColorBrush* ScratchBrush(plat::gfx::DeviceContext* ctx, uint32_t generation);
  void FillBackground(plat::gfx::DeviceContext* ctx, const plat::gfx::RectF& rect, uint32_t generation,
                      float squareSize);
  void DrawShownImage(plat::gfx::DeviceContext* ctx, const BitmapPtr& bitmap, plat::gfx::SizeF canvas,
                      Viewport& viewport, int interpolationMode, int upscaleFilter, uint32_t generation,
                      plat::gfx::SizeF pictureSize, bool alreadyLinear, const CropRect* crop, float shrink,
                      const KenBurnsPose* pose, HWND hwnd);
  void DrawTiled(plat::gfx::DeviceContext* ctx, const TiledImage& tiled, float tiledWidth, float tiledHeight,
                 plat::gfx::SizeF canvas, Viewport& viewport, int interpolationMode, int upscaleFilter,
                 plat::gfx::SizeF pictureSize);

  // The blurred backdrop: baked once per picture name and level into a bitmap of at most
  // 512 on its longer side, then stretched to cover the canvas with the view's turn and flips.
  bool BakeBackdrop(plat::gfx::DeviceContext* ctx, const BitmapPtr& source, const std::wstring& name, int32_t level);
  // `keepOut` (whole device pixels, may be null): an area that an opaque picture drawn next
  // covers pixel for pixel; the backdrop is drawn only around it.
  bool DrawBackdrop(plat::gfx::DeviceContext* ctx, const BitmapPtr& bitmap, const std::wstring& name,
                    plat::gfx::SizeF canvas, Viewport& viewport, uint32_t generation, int32_t level,
                    const plat::gfx::RectF* keepOut = nullptr);
  // Whether DrawBackdrop at this name and level reuses its bake and that bake, opaque and at a
  // quarter-turn angle, covers every pixel of the canvas.
  bool BackdropCoversCanvas(const std::wstring& name, int32_t level, plat::gfx::SizeF canvas,
                            const Viewport& viewport) const;
  // The device pixels that DrawShownImage with these arguments (no crop or a crop, no pose)
  // covers with fully opaque pixels of `bitmap`: the picture's area shrunk to whole pixels and
  // a pixel more on each side, at quarter-turn angles, for an opaque bitmap drawn without
  // effect stages. False when there is no such area.
  bool OpaquePictureArea(const BitmapPtr& bitmap, plat::gfx::SizeF canvas, const Viewport& viewport,
                         plat::gfx::SizeF pictureSize, float shrink, bool cropped, HWND hwnd,
                         plat::gfx::RectF& out) const;
  // The two-page view's backdrop from one or two pages: 0 nothing drawn, 1 drawn from a fresh
  // or matching bake, 2 drawn from the stale spread bake kept while allowStale.
  bool BakeBackdropSpread(plat::gfx::DeviceContext* ctx, const BackdropPage* pages, int32_t count, BitmapPtr& out);
  int32_t DrawBackdropSpread(plat::gfx::DeviceContext* ctx, const BackdropPage* pages, int32_t cells,
                             const std::wstring& name, plat::gfx::SizeF canvas, uint32_t generation, int32_t level,
                             bool allowStale);
  // The round press-and-hold loupe around `point` (client pixels).
  void DrawHoverLoupe(plat::gfx::DeviceContext* ctx, const BitmapPtr& bitmap, plat::gfx::SizeF canvas,
                      Viewport& viewport, plat::gfx::SizeF pictureSize, bool alreadyLinear, plat::gfx::PointF point,
                      int dpi, uint32_t generation);
  // The colour picker's square magnifier: the sample point on the box centre, one picture
  // pixel drawn as `magnification` screen pixels.
  void DrawLoupe(plat::gfx::DeviceContext* ctx, const BitmapPtr& bitmap, plat::gfx::SizeF canvas, Viewport& viewport,
                 plat::gfx::SizeF pictureSize, bool alreadyLinear, plat::gfx::PointF samplePoint,
                 const plat::gfx::RectF& box, float magnification, uint32_t generation, const TiledImage* tiled,
                 plat::gfx::SizeF tiledSize, int sampleSize);

  bool EnsureAdjustFx(plat::gfx::DeviceContext* ctx);
  bool EnsureLinearFx(plat::gfx::DeviceContext* ctx);
  // The linear output tail: sRGB to linear (unless the source already is) and the SDR scale.
  void AppendLinearStages(std::vector<const plat::gfx::Effect*>& stages, bool alreadyLinear);
  bool EnsureBorderFx(plat::gfx::DeviceContext* ctx);
  bool EnsureCheckerBrush(plat::gfx::DeviceContext* ctx, uint32_t generation);
  plat::gfx::ColorF BackgroundColor() const;
  // Interpolation of the shown picture for display scale d.
  static plat::gfx::Interpolation ChooseInterpolation(float d, float zoom, int interpolationMode, int upscaleFilter);
};

ViewMatrix ApplyKenBurnsTransform(const ViewMatrix& m, plat::gfx::SizeF drawnSize, const KenBurnsPose& pose);

// The view's matrix as the device context takes it.
inline plat::gfx::Matrix ToMatrix(const ViewMatrix& m) { return {m.m11, m.m12, m.m21, m.m22, m.dx, m.dy}; }

}  // namespace render
