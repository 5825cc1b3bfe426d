#pragma once
// The per-window drawing device: device, composition swap chain, device context over the
// swap chain's back buffer, text factory and the composition tree that shows the chain in
// the window. Every frame of the window goes through RenderFrame.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/gfx/composition.h"
#include "platform/gfx/device.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/effects.h"
#include "platform/gfx/gfx_types.h"
#include "platform/win/types.h"

namespace render {

// Timer of the pending device re-creation.
constexpr UINT_PTR kInitRetryTimerId = 138;

// sRGB-to-linear of i/255, filled once on first use.
const float* SrgbToLinearTable();
float SrgbToLinear(float c);

struct GfxDevice {
  using DrawCallback = void (*)(void* user, plat::gfx::DeviceContext* context);

  GfxDevice();
  ~GfxDevice();
  GfxDevice(const GfxDevice&) = delete;
  GfxDevice& operator=(const GfxDevice&) = delete;

  HWND hwnd = nullptr;
  bool busy = false;
  uint32_t deviceGeneration = 0;
  uint32_t targetGeneration = 0;
  int32_t wrapFailures = 0;
  uint32_t forcedWrapFailures = 0;
  bool retryPending = false;
  uint32_t retryCount = 0;
  double retryDueMs = 0;
  std::wstring capturePath;
  uint8_t hdrOutput = 0;
  bool linearFrame = false;
  bool displayHdr = false;
  float maxNits = 0;
  float sdrWhiteNits = 80;
  plat::gfx::MonitorHandle monitor = nullptr;
  int32_t capsOverride = -1;
  HRESULT colorSpaceResult = 0;
  bool swapPending = false;
  std::shared_ptr<plat::gfx::SwapChain> oldSwapChain;
  bool uiEffectsFailed = false;
  bool fp16Reverted = false;
  std::shared_ptr<plat::gfx::Effect> uiTransfer, uiMatrix;
  bool sceneFailed = false;
  plat::gfx::BitmapPtr sceneBitmap;
  std::shared_ptr<plat::gfx::Effect> sceneTransfer, sceneMatrix;
  std::shared_ptr<plat::gfx::Device> d3dDevice;
  bool d3dContext = false;  // the immediate context is part of the software device
  std::shared_ptr<plat::gfx::SwapChain> swapChain;
  uint32_t canvasColor = 0xFFFFFFFFu;
  // Set before RenderFrame when the frame's first drawing is expected to cover the whole
  // target with opaque pixels: an SDR frame then leaves its clear to the callback, which
  // finds `clearDeferred` and clears through ClearIfDeferred before drawing anything else
  // unless the cover is certain. Both are cleared by the frame.
  bool coverExpected = false;
  bool clearDeferred = false;
  // Set before RenderFrame when the callback lays a veil over the frame (DeviceContext::
  // FillVeil): the clear and the picture then wait for it. Cleared by the frame.
  bool veilExpected = false;
  // Set before RenderFrame when the callback lays sparse bitmaps one to one over the picture
  // (the metadata panel at rest, DeviceContext::BeginHold): the clear and the picture wait
  // for them, to be laid together row by row. Cleared by the frame.
  bool overlayExpected = false;
  std::shared_ptr<plat::gfx::Factory> d2dFactory;
  std::shared_ptr<plat::gfx::DrawingDevice> d2dDevice;
  std::shared_ptr<plat::gfx::DeviceContext> context;
  plat::gfx::BitmapPtr targetBitmap;
  std::shared_ptr<plat::gfx::SolidColorBrush> brush;
  std::shared_ptr<plat::gfx::TextFactory> dwriteFactory;
  std::shared_ptr<plat::gfx::CompositionDevice> dcompDevice;
  std::shared_ptr<plat::gfx::CompositionTarget> dcompTarget;
  std::shared_ptr<plat::gfx::Visual> rootVisual, contentVisual, backdropVisual;
  std::shared_ptr<plat::gfx::CompositionSurface> backdropSurface;

  bool Init(HWND window);
  void RenderFrame(DrawCallback draw, void* user);
  void ResizeBuffers(uint32_t width, uint32_t height);
  // The buffers not presented yet have their pages faulted in on another thread: called after
  // a hidden window's first present, just before it is shown, so that the frame it draws next
  // (into the other buffer) takes no page faults on the window's thread.
  void PrefaultFreshBuffers();
  bool OnDeviceLost(HRESULT hr);
  bool Reinit();
  // A new device generation from scratch; a failed creation schedules the retry timer.
  bool Recreate();
  bool RebindCompositionTarget();
  void ReleaseResources();

  // HDR output and colour conversion.
  bool RefreshDisplayCaps(bool force);
  bool SetHdrOutput(bool on);
  plat::gfx::ColorF OutputColor(plat::gfx::ColorF c) const;
  plat::gfx::SolidColorBrush* SolidBrush(plat::gfx::ColorF c);
  void DrawImage(plat::gfx::DeviceContext* ctx, const plat::gfx::BitmapPtr& bitmap, const plat::gfx::RectF& dest,
                 float opacity, const plat::gfx::RectF* source);
  // sdrWhiteNits / 80 while HDR output runs on an HDR display, else 1.
  float SdrScale() const;
  bool LinearOutput() const { return hdrOutput && linearFrame; }
  plat::gfx::ColorF CanvasColorF() const;
  // The frame's clear with the canvas colour when RenderFrame deferred it.
  void ClearIfDeferred();

  // Steps of creation and of a frame.
  bool CreateResources();
  bool CreateSwapChain(uint32_t width, uint32_t height);
  bool CreateD2DContext();
  bool WrapBackBuffer();
  bool CreateComposition();
  bool CreateBackdropVisual();
  void ReleaseComposition();
  void ScheduleInitRetry();
  bool CaptureFrame();
  bool EnsureSceneResources();
  bool EnsureUiEffects();

 private:
  // The steps of RenderFrame, in order; those returning bool end the frame on false.
  enum class OutputPath { Sdr, Linear, Scene };
  bool RetryInitIfDue();
  bool EnsureTargetBitmap();
  bool ChooseOutputPath(OutputPath& path);
  void DrawFrameContent(OutputPath path, bool expectCover, bool hold, DrawCallback draw, void* user);
  void ResolveSceneToTarget();
  bool EndDrawing();
  void CaptureIfAsked();
  void PresentFrame(double tEnd);

  bool ApplyScRgbColorSpace(plat::gfx::SwapChain& chain);
  void FinishOutputSwitch();
  bool IsLossCode(HRESULT hr) const;
  bool DeviceRemoved() const;
  void InvalidateWindow();
};

// QuerySdrWhiteNits: the SDR white level of a monitor in nits (80 when unknown).
float QuerySdrWhiteNits(plat::gfx::MonitorHandle monitor);
// SDRWhiteLevel units (1000 = 80 nits) to nits; 0 gives 80.
float SdrWhiteLevelToNits(uint32_t level);

}  // namespace render
