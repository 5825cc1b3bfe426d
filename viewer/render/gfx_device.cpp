/*
 * Owns the drawing device of one window and paints its frames. Init builds a chain in which each
 * link needs the one before: device, swap chain, drawing context, wrapped back buffer,
 * composition. RenderFrame then secures a context and a target, picks an output path, lets a
 * callback draw, ends the drawing and presents. A loss reported along the way leads to
 * OnDeviceLost, which tears the chain down and builds it anew; if that fails, a timer repaints the
 * window and RenderFrame tries again. The busy flag keeps these rebuilds from nesting.
 */
#include "viewer/render/gfx_device.h"

#include <algorithm>
#include <cmath>

#include "core/base/perf_log.h"
#include "platform/gfx/window_bridge.h"
#include "platform/window/window.h"

namespace render {

using namespace plat::gfx;

namespace {

// The timer does no work on the device itself; it asks for a repaint, and RenderFrame then reaches
// RetryInitIfDue.
void InitRetryTimerProc(HWND hwnd, UINT, UINT_PTR, DWORD) {
  if (Bridge().invalidate) Bridge().invalidate(hwnd);
}

}  // namespace

// Negative input becomes 0, and values above 1 follow the curve on without a clamp. 0.5 gives
// (0.555 / 1.055)^2.4, about 0.214.
float SrgbToLinear(float c) {
  if (c <= 0) return 0;
  if (c <= 0.04045f) return c / 12.92f;
  return std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// Built at the first call and kept until the program ends, so the pointer may be held. It has 256
// entries, indexed by the 8-bit channel value.
const float* SrgbToLinearTable() {
  static const auto table = [] {
    std::array<float, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = i == 0 ? 0.0f : SrgbToLinear(i / 255.0f);
    return t;
  }();
  return table.data();
}

GfxDevice::GfxDevice() = default;

GfxDevice::~GfxDevice() {
  // The timer is stopped first so that it does not fire for a device that is gone.
  if (retryPending && hwnd && Bridge().killTimer) Bridge().killTimer(hwnd, kInitRetryTimerId);
  ReleaseResources();
  dwriteFactory.reset();
}

void GfxDevice::InvalidateWindow() {
  if (hwnd && Bridge().invalidate) Bridge().invalidate(hwnd);
}

bool GfxDevice::IsLossCode(HRESULT hr) const {
  return hr == kRecreateTarget || hr == kWrongResourceDomain || hr == kDeviceRemoved || hr == kDeviceReset;
}

bool GfxDevice::DeviceRemoved() const { return d3dDevice && FAILED(d3dDevice->GetDeviceRemovedReason()); }

ColorF GfxDevice::CanvasColorF() const {
  // All bits set means the default dark grey, so white has to be given with another top byte, as
  // in 0x00FFFFFF. The top byte is otherwise ignored: 0x00336699 gives 0.2, 0.4, 0.6.
  if (canvasColor == 0xFFFFFFFFu) return {32 / 255.0f, 32 / 255.0f, 32 / 255.0f, 1};
  return {((canvasColor >> 16) & 0xFF) / 255.0f, ((canvasColor >> 8) & 0xFF) / 255.0f, (canvasColor & 0xFF) / 255.0f,
          1};
}

bool GfxDevice::Init(HWND window) {
  const double t0 = perf::NowMs();
  // Stored before anything is created, as CreateResources takes the client size from the window
  // and the composition is bound to it.
  hwnd = window;
  const bool ok = CreateResources();
  if (ok) {
    if (retryPending && hwnd && Bridge().killTimer) Bridge().killTimer(hwnd, kInitRetryTimerId);
    retryPending = false;
    retryCount = 0;
    retryDueMs = 0;
  } else {
    perf::Log("startup", "GfxDevice.Init FAILED - release partial state");
    // Partial state must go: RenderFrame takes an existing context as the sign of a working device
    // and would not retry.
    ReleaseResources();
  }
  perf::Log("startup", "%s %.3fms", "GfxDevice.Init", perf::NowMs() - t0);
  return ok;
}

bool GfxDevice::CreateResources() {
  int w = 1, h = 1;
  if (!(hwnd && Bridge().clientPixelSize && Bridge().clientPixelSize(hwnd, w, h))) w = h = 1;
  // A window without a client area still gets buffers of 1 x 1; a later ResizeBuffers brings the
  // real size.
  w = std::max(1, w);
  h = std::max(1, h);
  d3dDevice.reset();
  d3dContext = false;
  if (FAILED(Device::Create(DriverType::Hardware, d3dDevice))) {
    d3dDevice.reset();
    if (FAILED(Device::Create(DriverType::Warp, d3dDevice))) {
      d3dDevice.reset();
      return false;
    }
    perf::Log("startup", "D3D11 hardware unavailable - WARP fallback");
  }
  d3dContext = true;
  if (!CreateSwapChain(static_cast<uint32_t>(w), static_cast<uint32_t>(h))) {
    // Only an HDR chain has a second chance: hdrOutput is cleared and the same size is tried again
    // in the 8-bit format.
    if (!hdrOutput) return false;
    hdrOutput = 0;
    perf::Log("hdr", "fp16 swapchain FAILED on init - fallback SDR");
    if (!CreateSwapChain(static_cast<uint32_t>(w), static_cast<uint32_t>(h))) return false;
  }
  if (!CreateD2DContext()) return false;
  if (!WrapBackBuffer()) return false;
  return CreateComposition();
}

bool GfxDevice::ApplyScRgbColorSpace(SwapChain& chain) {
  HRESULT hr;
  // Bit 1 of the support flags says that the chain can present in this colour space. The outcome
  // is kept in colorSpaceResult, also on failure.
  if (chain.CheckColorSpaceSupport(ColorSpace::ScRgbLinear) & 1u) hr = chain.SetColorSpace(ColorSpace::ScRgbLinear);
  else hr = E_FAIL;
  colorSpaceResult = hr;
  perf::Log("hdr", "swapchain fp16 %ux%u scRGB hr=0x%08lX", chain.Width(), chain.Height(),
            static_cast<unsigned long>(static_cast<uint32_t>(hr)));
  return SUCCEEDED(hr);
}

bool GfxDevice::CreateSwapChain(uint32_t width, uint32_t height) {
  if (!d3dDevice) return false;
  swapChain.reset();
  std::shared_ptr<SwapChain> chain;
  const PixelFormat fmt = hdrOutput ? PixelFormat::RgbaHalfPremultiplied : PixelFormat::Bgra8Premultiplied;
  if (FAILED(d3dDevice->CreateSwapChainForComposition(width, height, fmt, 2, chain))) return false;
  colorSpaceResult = 0;
  // The chain becomes the member only after this test, so a half-configured HDR chain is dropped
  // and swapChain stays empty.
  if (hdrOutput && !ApplyScRgbColorSpace(*chain)) return false;
  swapChain = std::move(chain);
  return true;
}

bool GfxDevice::CreateD2DContext() {
  if (FAILED(Factory::Create(d2dFactory))) return false;
  // The text factory does not depend on the device: ReleaseResources leaves it alone, and it is
  // created here only when there is none.
  if (!dwriteFactory) TextFactory::Create(dwriteFactory);
  if (FAILED(d2dFactory->CreateDrawingDevice(d3dDevice, d2dDevice))) return false;
  return SUCCEEDED(d2dDevice->CreateDeviceContext(context));
}

bool GfxDevice::WrapBackBuffer() {
  // Each forced failure uses up one count: a value of 2 makes the next two wraps fail, then real
  // wrapping resumes.
  if (forcedWrapFailures > 0) {
    --forcedWrapFailures;
    perf::Log("present", "WrapBackBuffer FORCED FAIL (verify hook, left=%d)", static_cast<int>(forcedWrapFailures));
    return false;
  }
  if (!context || !swapChain) return false;
  BitmapPtr bmp;
  if (FAILED(context->CreateBitmapFromSwapChain(*swapChain, BitmapOptions{true, true}, bmp))) return false;
  targetBitmap = bmp;
  context->SetTarget(bmp);
  return true;
}

// Makes a plain area in the canvas colour to lie behind the picture. It is optional: on failure
// the members stay empty and CreateComposition goes on without it.
bool GfxDevice::CreateBackdropVisual() {
  if (!dcompDevice || !context) return false;
  std::shared_ptr<CompositionSurface> surface;
  if (FAILED(dcompDevice->CreateSurface(64, 64, PixelFormat::Bgra8Premultiplied, surface))) return false;
  BitmapPtr pixels;
  POINT offset{};
  if (FAILED(surface->BeginDraw(pixels, offset))) return false;
  // The surface is drawn with the context for a moment, then the context's target comes back.
  BitmapPtr previous = context->GetTarget();
  context->SetTarget(pixels);
  context->BeginDraw();
  // The surface may hand out a place inside a larger bitmap, so drawing has to be moved by the
  // offset it reports.
  context->SetTransform(Matrix::Translation(static_cast<float>(offset.x), static_cast<float>(offset.y)));
  context->Clear(CanvasColorF());
  context->SetTransform(Matrix::Identity());
  const HRESULT hr = context->EndDraw();
  context->SetTarget(previous);
  surface->EndDraw();
  if (FAILED(hr)) return false;
  std::shared_ptr<Visual> visual;
  if (FAILED(dcompDevice->CreateVisual(visual))) return false;
  visual->SetContent(surface);
  // The 64 pixel surface is stretched to 64 * 512 = 32768 pixels a side, so it need not follow the
  // window's size.
  visual->SetTransform(Matrix::Scale(512, 512));
  backdropSurface = std::move(surface);
  backdropVisual = std::move(visual);
  return true;
}

bool GfxDevice::CreateComposition() {
  if (!d3dDevice || !hwnd) return false;
  if (FAILED(CompositionDevice::Create(d3dDevice, dcompDevice))) return false;
  if (FAILED(dcompDevice->CreateTargetForHwnd(hwnd, true, dcompTarget))) return false;
  if (FAILED(dcompDevice->CreateVisual(rootVisual)) || FAILED(dcompDevice->CreateVisual(contentVisual))) return false;
  contentVisual->SetContent(swapChain);
  CreateBackdropVisual();
  if (FAILED(rootVisual->AddVisual(contentVisual, true, nullptr))) return false;
  // Inserted below the content visual, so the backdrop shows only where the swap chain leaves the
  // window uncovered.
  if (backdropVisual && FAILED(rootVisual->AddVisual(backdropVisual, false, contentVisual))) return false;
  if (FAILED(dcompTarget->SetRoot(rootVisual))) return false;
  ++targetGeneration;
  // Nothing built above takes effect on screen before the commit.
  return SUCCEEDED(dcompDevice->Commit());
}

void GfxDevice::ReleaseComposition() {
  if (dcompTarget) dcompTarget->SetRoot(nullptr);
  backdropVisual.reset();
  backdropSurface.reset();
  contentVisual.reset();
  rootVisual.reset();
  dcompTarget.reset();
  if (dcompDevice) dcompDevice->Commit();  // the window stops showing the released chain
  dcompDevice.reset();
}

void GfxDevice::ReleaseResources() {
  // The context holds a reference to the back buffer through its target, which has to go before
  // the chain can be freed.
  if (context) context->SetTarget(nullptr);
  ReleaseComposition();
  uiTransfer.reset();
  uiMatrix.reset();
  uiEffectsFailed = false;
  sceneBitmap.reset();
  sceneTransfer.reset();
  sceneMatrix.reset();
  sceneFailed = false;
  fp16Reverted = false;
  // A switch of the output that was under way is abandoned along with its old chain. The window,
  // canvasColor and hdrOutput stay, so the next Init builds for the same settings.
  swapPending = false;
  oldSwapChain.reset();
  monitor = nullptr;
  brush.reset();
  targetBitmap.reset();
  context.reset();
  d2dDevice.reset();
  d2dFactory.reset();
  swapChain.reset();
  if (d3dDevice) {
    // Direct3D 11 puts off the destruction of objects; clearing the state and flushing lets go of
    // what the released chain still holds.
    d3dDevice->ClearState();
    d3dDevice->Flush();
  }
  d3dContext = false;
  d3dDevice.reset();
}

void GfxDevice::ScheduleInitRetry() {
  static const double kDelays[8] = {500, 500, 1000, 1000, 2000, 2000, 4000, 4000};
  retryPending = true;
  // The first retry waits 500 ms and the eighth comes about 15 s after the first failure, if each
  // try fails. Higher counts keep to 4000 ms.
  const double delay = kDelays[std::min<uint32_t>(retryCount, 7)];
  retryDueMs = perf::NowMs() + delay;
  if (hwnd && Bridge().setTimer)
    Bridge().setTimer(hwnd, kInitRetryTimerId, static_cast<UINT>(delay + 30), InitRetryTimerProc);
  perf::Log("present", "device init retry scheduled in %.0fms (try=%d)", delay, static_cast<int>(retryCount + 1));
}

bool GfxDevice::OnDeviceLost(HRESULT hr) {
  // A loss reported while a device is being built is left to the build that is running; otherwise
  // the two would nest.
  if (busy) return false;
  perf::Log("present", "device-lost hr=0x%08lX -> recreate", static_cast<unsigned long>(static_cast<uint32_t>(hr)));
  return Recreate();
}

bool GfxDevice::Recreate() {
  busy = true;
  // The old context lives on until the new one has taken over its pre-scaled pictures: they
  // hold no device object, and scaling a large picture again is the bulk of a re-creation.
  const std::shared_ptr<DeviceContext> previous = context;
  ReleaseResources();
  // Counted up before Init, so the number changes even when the new device fails.
  ++deviceGeneration;
  wrapFailures = 0;
  const bool ok = Init(hwnd);
  if (ok && previous) context->AdoptPrescaleCache(*previous);
  busy = false;
  // The new buffers hold no picture yet, so success asks for a repaint; failure hands over to the
  // timed retries.
  if (ok) InvalidateWindow();
  else ScheduleInitRetry();
  return ok;
}

bool GfxDevice::Reinit() {
  if (busy || !hwnd) return false;
  const double t0 = perf::NowMs();
  const bool ok = Recreate();
  perf::Log("uimode", "gfx reinit ok=%d gen=%u targetGen=%u %.2fms", ok ? 1 : 0, deviceGeneration, targetGeneration,
            perf::NowMs() - t0);
  return ok;
}

void GfxDevice::ResizeBuffers(uint32_t width, uint32_t height) {
  // A size of zero, as a minimised window has, keeps the old buffers.
  if (!swapChain || width == 0 || height == 0) return;
  // The buffers can be resized only once nothing refers to them, so both the context's target and
  // the wrapped bitmap are let go.
  if (context) context->SetTarget(nullptr);
  targetBitmap.reset();
  const HRESULT hr = swapChain->ResizeBuffers(width, height);
  if (FAILED(hr)) {
    perf::Log("present", "ResizeBuffers %ux%u FAILED hr=0x%08lX", width, height,
              static_cast<unsigned long>(static_cast<uint32_t>(hr)));
    if (IsLossCode(hr) || DeviceRemoved()) OnDeviceLost(hr);
    // After a failure that is no loss the target stays empty, and EnsureTargetBitmap wraps the
    // buffers at the next frame.
    return;
  }
  // A failure counts towards the limit in EnsureTargetBitmap: one here and one at the next frame
  // already make a device loss.
  if (WrapBackBuffer()) wrapFailures = 0;
  else ++wrapFailures;
  // A shown window draws into its new buffers next (the second after its first present); a
  // hidden one may never draw into them. A window shown inside a frame still being laid out
  // (the explorer's grid before the frame's first show) counts as shown: it draws as soon as
  // the frame appears.
  if (hwnd && (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_VISIBLE)) swapChain->PrefaultFreshBuffers();
}

void GfxDevice::PrefaultFreshBuffers() {
  if (swapChain) swapChain->PrefaultFreshBuffers();
}

// Binds the existing visuals to a new target, which spares rebuilding them. The old target is
// released first, since DirectComposition gives a window one target for each topmost setting. If
// that fails, the whole composition is rebuilt.
bool GfxDevice::RebindCompositionTarget() {
  if (!hwnd || !dcompDevice || !rootVisual || !swapChain) return false;
  const double t0 = perf::NowMs();
  if (dcompTarget) dcompTarget->SetRoot(nullptr);
  dcompTarget.reset();
  std::shared_ptr<CompositionTarget> target;
  HRESULT hr = dcompDevice->CreateTargetForHwnd(hwnd, true, target);
  if (SUCCEEDED(hr)) hr = target->SetRoot(rootVisual);
  if (SUCCEEDED(hr)) {
    dcompTarget = std::move(target);
    ++targetGeneration;
    hr = dcompDevice->Commit();
    perf::Log("uimode", "dcomp rebind target gen=%u hr=0x%08lX %.2fms", targetGeneration,
              static_cast<unsigned long>(static_cast<uint32_t>(hr)), perf::NowMs() - t0);
    return SUCCEEDED(hr);
  }
  perf::Log("uimode", "dcomp rebind target FAILED hr=0x%08lX - rebuild composition",
            static_cast<unsigned long>(static_cast<uint32_t>(hr)));
  ReleaseComposition();
  const bool ok = CreateComposition();
  // CreateComposition shows the new chain, which has no presented frame while a switch is pending;
  // the old chain goes back in until PresentFrame finishes the switch.
  if (ok && swapPending && oldSwapChain) {
    contentVisual->SetContent(oldSwapChain);
    dcompDevice->Commit();
  }
  perf::Log("uimode", "dcomp composition rebuild ok=%d gen=%u %.2fms", ok ? 1 : 0, targetGeneration,
            perf::NowMs() - t0);
  return ok;
}

void GfxDevice::ClearIfDeferred() {
  if (!clearDeferred) return;
  // The flag falls before the clear, so a second call in the same frame cannot wipe what was drawn
  // in between. The transform is left at identity, and a caller in need of another must set it
  // again.
  clearDeferred = false;
  if (context) {
    context->SetTransform(Matrix::Identity());
    context->Clear(OutputColor(CanvasColorF()));
  }
}

// Without a device: the pending timed retry of its creation, when due (at most 8 tries).
// Whether a device exists afterwards.
bool GfxDevice::RetryInitIfDue() {
  // Ordinary repaints come through here too; the time test keeps them from using up the tries
  // early.
  if (retryPending && !busy && hwnd && perf::NowMs() >= retryDueMs) {
    if (retryCount < 8) {
      ++retryCount;
      busy = true;
      const bool ok = Init(hwnd);
      busy = false;
      perf::Log("present", "device init retry #%d -> %s", static_cast<int>(retryCount), ok ? "OK" : "FAIL");
      if (ok) {
        constexpr bool kForce = true;
        RefreshDisplayCaps(kForce);
        InvalidateWindow();
      } else {
        ScheduleInitRetry();
      }
    } else {
      // With retryPending off, later frames no longer try by themselves.
      retryPending = false;
      if (Bridge().killTimer) Bridge().killTimer(hwnd, kInitRetryTimerId);
      perf::Log("present", "device init retry GAVE UP after %d tries", static_cast<int>(retryCount));
    }
  }
  return context != nullptr;
}

// A target lost by a failed wrap or resize is wrapped again; a second failure in a row, or a
// removed device, is a device loss.
bool GfxDevice::EnsureTargetBitmap() {
  // A target that is already wrapped costs nothing here, and the first failed wrap only skips the
  // frame.
  if (swapChain && !targetBitmap) {
    if (!WrapBackBuffer()) {
      ++wrapFailures;
      const bool removed = DeviceRemoved();
      if (!removed && wrapFailures < 2) return false;
      perf::Log("present", "back-buffer wrap failed x%d (removed=%d) -> device-lost", static_cast<int>(wrapFailures),
                removed ? 1 : 0);
      wrapFailures = 0;
      OnDeviceLost(removed ? kDeviceRemoved : kDeviceReset);
      return false;
    }
    wrapFailures = 0;
  }
  return targetBitmap != nullptr;
}

// HDR output draws linear or through the scene bitmap; without their resources it reverts
// to SDR for good.
bool GfxDevice::ChooseOutputPath(OutputPath& path) {
  path = OutputPath::Sdr;
  if (!hdrOutput) return true;
  // Only the resources for the current mode are asked for: the interface effects for a linear
  // frame, the scene bitmap and its effects otherwise.
  const bool ready = linearFrame ? (EnsureUiEffects() && !uiEffectsFailed) : EnsureSceneResources();
  if (ready) {
    path = linearFrame ? OutputPath::Linear : OutputPath::Scene;
    return true;
  }
  fp16Reverted = true;
  perf::Log("hdr", "fp16 color resources unavailable - revert to SDR");
  constexpr bool kSdr = false;
  SetHdrOutput(kSdr);
  return targetBitmap != nullptr;
}

// The clear and the callback's drawing. A callback that covers the whole target with opaque
// pixels makes the clear moot: it is deferred to ClearIfDeferred. `hold`: a veil or an overlay
// is expected, which the clear and the picture wait for.
void GfxDevice::DrawFrameContent(OutputPath path, bool expectCover, bool hold, DrawCallback draw, void* user) {
  context->BeginDraw();
  context->SetTransform(Matrix::Identity());
  if (hold && draw) context->BeginHold();
  const bool deferClear = expectCover && path == OutputPath::Sdr && draw;
  if (path == OutputPath::Scene) {
    context->SetTarget(sceneBitmap);
    // The scene bitmap gets the canvas colour unconverted, because ResolveSceneToTarget converts
    // the whole picture later.
    context->Clear(CanvasColorF());
  } else if (deferClear) {
    clearDeferred = true;
  } else {
    context->Clear(OutputColor(CanvasColorF()));
  }
  if (draw) draw(user, context.get());
  // A clear still pending here covers the target, so a callback that draws has to settle the flag
  // before its first drawing.
  ClearIfDeferred();
}

// The scene bitmap into the target through the transfer, scaled to the SDR white level.
void GfxDevice::ResolveSceneToTarget() {
  context->SetTarget(targetBitmap);
  context->SetTransform(Matrix::Identity());
  std::vector<const Effect*> stages{sceneTransfer.get()};
  const float scale = SdrScale();
  // At a scale of 1 the matrix stage is left out. Otherwise it multiplies red, green and blue and
  // keeps alpha; without a clamp, values above 1 survive.
  if (scale != 1.0f) {
    Effect& m = *sceneMatrix;
    for (auto& row : m.matrix) std::fill(std::begin(row), std::end(row), 0.0f);
    m.matrix[0][0] = m.matrix[1][1] = m.matrix[2][2] = scale;
    m.matrix[3][3] = 1;
    m.alphaMode = EffectAlphaMode::Premultiplied;
    m.clampOutput = false;
    stages.push_back(sceneMatrix.get());
  }
  // SourceCopy replaces the target's pixels, so nothing from an earlier frame shows through.
  context->DrawImage(sceneBitmap, stages, nullptr, Interpolation::NearestNeighbor, CompositeMode::SourceCopy);
}

bool GfxDevice::EndDrawing() {
  const HRESULT hr = context->EndDraw();
  if (SUCCEEDED(hr)) return true;
  // Other errors only drop this frame, and the device is kept.
  if (IsLossCode(hr) || DeviceRemoved()) OnDeviceLost(hr);
  return false;
}

void GfxDevice::CaptureIfAsked() {
  if (capturePath.empty()) return;
  CaptureFrame();
  // The path is cleared whatever the capture's outcome, so one request gives one attempt.
  capturePath.clear();
}

// Presents the frame; a new chain's first frame finishes the output switch.
void GfxDevice::PresentFrame(double tEnd) {
  // A failure that is no loss leaves swapPending set, and the next frame that is presented
  // finishes the switch.
  const HRESULT hr = swapChain->Present(1);
  if (FAILED(hr)) {
    if (IsLossCode(hr) || DeviceRemoved()) {
      OnDeviceLost(hr);
      return;
    }
  } else if (swapPending) {
    FinishOutputSwitch();
  }
  perf::Log("present", "%.2fms", perf::NowMs() - tEnd);
}

void GfxDevice::RenderFrame(DrawCallback draw, void* user) {
  // The expectation belongs to this frame only, also when it draws nothing.
  const bool expectCover = coverExpected, hold = veilExpected || overlayExpected;
  coverExpected = veilExpected = overlayExpected = false;
  if (!context && !RetryInitIfDue()) return;
  if (!EnsureTargetBitmap()) return;
  OutputPath path = OutputPath::Sdr;
  if (!ChooseOutputPath(path)) return;
  DrawFrameContent(path, expectCover, hold, draw, user);
  if (path == OutputPath::Scene) ResolveSceneToTarget();
  const double tEnd = perf::NowMs();
  // When the drawing fails, nothing is captured or presented, and a requested capture waits for a
  // later frame.
  if (!EndDrawing()) return;
  // The capture precedes Present, after which the back buffer no longer reliably holds this frame.
  CaptureIfAsked();
  PresentFrame(tEnd);
}

}  // namespace render
