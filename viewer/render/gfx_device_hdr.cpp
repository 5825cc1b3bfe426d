/*
 * Switches the window's output between SDR and linear half-float, follows the HDR state of the
 * display under the window, and converts colours, bitmaps and captures to match.
 * RefreshDisplayCaps records the display's peak and SDR white level; that white level over 80 is
 * the factor OutputColor applies to brushes and DrawImage to bitmaps while LinearOutput holds.
 * SetHdrOutput builds a new swap chain beside the old one, and FinishOutputSwitch must then commit
 * it to the composition tree before the old one is let go. Effects and the scene bitmap are
 * created on demand, and a failed creation is remembered so that later frames do not repeat it.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/base/perf_log.h"
#include "platform/gfx/display.h"
#include "platform/gfx/half.h"
#include "platform/gfx/png_writer.h"
#include "platform/gfx/window_bridge.h"
#include "viewer/render/gfx_device.h"

namespace render {

using namespace plat::gfx;

// Level 2500 gives 2.5 * 80 = 200 nits.
float SdrWhiteLevelToNits(uint32_t level) { return level == 0 ? 80.0f : level / 1000.0f * 80.0f; }

float QuerySdrWhiteNits(MonitorHandle monitor) {
  uint32_t level = 0;
  if (!QuerySdrWhiteLevel(monitor, level) || level == 0) return 80.0f;
  return SdrWhiteLevelToNits(level);
}

// With SDR white at 240 nits the factor is 3, so plain white is written as 3.0 in linear output.
float GfxDevice::SdrScale() const { return hdrOutput && displayHdr ? sdrWhiteNits / 80.0f : 1.0f; }

// Returns true only when the HDR flag, peak or white level differs from the stored values. Without
// force the work is skipped while the window stays on the same monitor, so a change of that
// monitor's own settings is picked up only by a forced call.
bool GfxDevice::RefreshDisplayCaps(bool force) {
  if (!hwnd || !d3dDevice) return false;
  const MonitorHandle now = Bridge().monitorOf ? Bridge().monitorOf(hwnd) : nullptr;
  if (!force && now == monitor) return false;
  RECT wr{};
  const bool haveRect = Bridge().windowScreenRect && Bridge().windowScreenRect(hwnd, wr);
  bool hdr = false;
  float peak = 0, white = 80;
  const std::vector<OutputDesc> outputs = EnumerateOutputs();
  const OutputDesc* best = nullptr;
  int64_t bestArea = 0;
  // The output sharing the largest area with the window decides. A window with 700 of its 1000
  // columns on one output and 300 on another, at equal height, takes the first one's values; on a
  // tie the output listed earlier wins. Without a window rectangle or any overlap the SDR defaults
  // stay.
  for (const OutputDesc& o : outputs) {
    if (!haveRect) break;
    const LONG l = std::max(wr.left, o.desktop.left), t = std::max(wr.top, o.desktop.top);
    const LONG r = std::min(wr.right, o.desktop.right), b = std::min(wr.bottom, o.desktop.bottom);
    if (r <= l || b <= t) continue;
    const int64_t area = static_cast<int64_t>(r - l) * (b - t);
    if (area > bestArea) {
      bestArea = area;
      best = &o;
    }
  }
  if (best) {
    hdr = best->colorSpace == ColorSpace::Hdr10Pq;
    // An infinite, NaN, zero or negative peak becomes 0; a usable one is held to 80..10000, so a
    // reported 50 becomes 80.
    peak = std::isfinite(best->maxLuminance) && best->maxLuminance > 0 ? std::clamp(best->maxLuminance, 80.0f, 10000.0f)
                                                                       : 0.0f;
    // The white level is queried for an HDR output only. Elsewhere it stays 80, which makes the
    // scale 1.
    if (hdr) white = std::clamp(QuerySdrWhiteNits(best->monitor), 80.0f, 1000.0f);
  }
  // The override replaces what was measured: 0 forces SDR, 1 forces HDR with a white of 240 and so
  // a scale of 3. Other values, such as the default -1, leave the measurement alone.
  if (capsOverride == 0) {
    hdr = false, peak = 0, white = 80;
  } else if (capsOverride == 1) {
    hdr = true, peak = 1000, white = 240;
  }
  monitor = now;
  const bool changed = hdr != displayHdr || peak != maxNits || white != sdrWhiteNits;
  displayHdr = hdr;
  maxNits = peak;
  sdrWhiteNits = white;
  perf::Log("hdr", "display caps hdr=%d maxNits=%.0f sdrWhite=%.1f%s", hdr ? 1 : 0, peak, white,
            changed ? " (changed)" : "");
  return changed;
}

// Returns true when the requested output is in place, including when nothing had to change, and
// false when it is refused or rolled back. After fp16Reverted only switching on is refused;
// switching off still works.
bool GfxDevice::SetHdrOutput(bool on) {
  if (on && fp16Reverted) return false;
  if (static_cast<bool>(hdrOutput) == on) return true;
  // With no chain or context yet there is nothing to rebuild, so only the flag is recorded.
  if (!swapChain || !context) {
    hdrOutput = on ? 1 : 0;
    return true;
  }
  const uint8_t before = hdrOutput;
  // The context and targetBitmap let go of the back buffer before the chain is moved aside, so no
  // drawing can reach the old chain while the new one is built.
  context->SetTarget(nullptr);
  targetBitmap.reset();
  std::shared_ptr<SwapChain> aside = std::move(swapChain);
  hdrOutput = on ? 1 : 0;
  int w = static_cast<int>(aside->Width()), h = static_cast<int>(aside->Height());
  if (hwnd && Bridge().clientPixelSize) Bridge().clientPixelSize(hwnd, w, h);
  // An empty client area would ask for buffers of size zero; each side is kept at 1 or more.
  w = std::max(1, w);
  h = std::max(1, h);
  const bool ok = CreateSwapChain(static_cast<uint32_t>(w), static_cast<uint32_t>(h)) && WrapBackBuffer();
  if (ok) {
    // The old chain is held until FinishOutputSwitch has committed the new one to the visual.
    oldSwapChain = std::move(aside);
    swapPending = true;
    if (!on) {
      // The scene bitmap is of no use to SDR output. Clearing sceneFailed as well gives the next
      // switch to HDR a fresh attempt.
      sceneBitmap.reset();
      sceneFailed = false;
    }
    perf::Log("hdr", "output -> %s (%ux%u, scale=%.3f)", on ? "fp16-scRGB" : "sdr", static_cast<unsigned>(w),
              static_cast<unsigned>(h), SdrScale());
    return true;
  }
  // The flag goes back first so that it agrees with the old chain again; then whatever target the
  // failed attempt bound is dropped and the old chain's back buffer is wrapped anew.
  hdrOutput = before;
  if (context) context->SetTarget(nullptr);
  targetBitmap.reset();
  swapChain = std::move(aside);
  colorSpaceResult = 0;
  WrapBackBuffer();
  perf::Log("hdr", "SetHdrOutput(%d) FAILED - rollback", on ? 1 : 0);
  return false;
}

void GfxDevice::FinishOutputSwitch() {
  if (!contentVisual || !dcompDevice) return;
  contentVisual->SetContent(swapChain);
  // On a failed commit swapPending stays set and oldSwapChain stays alive, so the switch still
  // counts as unfinished.
  if (FAILED(dcompDevice->Commit())) return;
  swapPending = false;
  oldSwapChain.reset();
  perf::Log("hdr", "visual swap committed (%s)", hdrOutput ? "fp16" : "sdr");
}

// Outside linear output the colour passes through unchanged. Otherwise the channels are made
// linear and scaled: sRGB 1.0 at a 240-nit white becomes 3.0. Alpha is neither converted nor
// scaled.
ColorF GfxDevice::OutputColor(ColorF c) const {
  if (!LinearOutput()) return c;
  const float k = displayHdr ? sdrWhiteNits / 80.0f : 1.0f;
  return {SrgbToLinear(c.r) * k, SrgbToLinear(c.g) * k, SrgbToLinear(c.b) * k, c.a};
}

// One brush is shared by all callers and stays owned by the device. The next call recolours it, so
// the returned pointer does not keep its colour beyond that.
SolidColorBrush* GfxDevice::SolidBrush(ColorF c) {
  if (!context) return nullptr;
  if (!brush) {
    if (FAILED(context->CreateSolidColorBrush(OutputColor(c), brush))) {
      brush.reset();
      return nullptr;
    }
  } else {
    brush->SetColor(OutputColor(c));
  }
  return brush.get();
}

static void ConfigureSrgbTransfer(Effect& e) {
  const float* t = SrgbToLinearTable();
  for (auto& ch : e.table) ch.assign(t, t + 256);
}

bool GfxDevice::EnsureSceneResources() {
  if (sceneFailed || !context || !targetBitmap) return false;
  const SizeU ts = targetBitmap->PixelSize();
  // The scene bitmap must match the target pixel for pixel, so a resized target discards it.
  if (sceneBitmap && (sceneBitmap->Width() != ts.width || sceneBitmap->Height() != ts.height)) sceneBitmap.reset();
  if (!sceneBitmap) {
    if (FAILED(context->CreateBitmap(ts, nullptr, 0, PixelFormat::Bgra8Premultiplied, BitmapOptions{true, false},
                                     nullptr, sceneBitmap))) {
      sceneBitmap.reset();
      sceneFailed = true;
      perf::Log("hdr", "scene bitmap create FAIL %ux%u", ts.width, ts.height);
      return false;
    }
  }
  if (!sceneTransfer || !sceneMatrix) {
    HRESULT hr = context->CreateEffect(EffectKind::TableTransfer, sceneTransfer);
    if (SUCCEEDED(hr)) hr = context->CreateEffect(EffectKind::ColorMatrix, sceneMatrix);
    // The two effects are kept as a pair: if either fails, both are dropped, and no caller sees
    // half a chain.
    if (FAILED(hr)) {
      sceneTransfer.reset();
      sceneMatrix.reset();
      sceneFailed = true;
      perf::Log("hdr", "scene fx create FAIL hr=0x%08lX", static_cast<unsigned long>(static_cast<uint32_t>(hr)));
      return false;
    }
    ConfigureSrgbTransfer(*sceneTransfer);
  }
  return true;
}

bool GfxDevice::EnsureUiEffects() {
  if (uiEffectsFailed || !context) return uiTransfer != nullptr;
  if (uiTransfer && uiMatrix) return true;
  HRESULT hr = context->CreateEffect(EffectKind::TableTransfer, uiTransfer);
  if (SUCCEEDED(hr)) hr = context->CreateEffect(EffectKind::ColorMatrix, uiMatrix);
  if (FAILED(hr)) {
    uiTransfer.reset();
    uiMatrix.reset();
    uiEffectsFailed = true;
    perf::Log("hdr", "ui fx create FAIL hr=0x%08lX", static_cast<unsigned long>(static_cast<uint32_t>(hr)));
    return false;
  }
  ConfigureSrgbTransfer(*uiTransfer);
  return true;
}

void GfxDevice::DrawImage(DeviceContext* ctx, const BitmapPtr& bitmap, const RectF& dest, float opacity,
                          const RectF* source) {
  if (!ctx || !bitmap) return;
  if (LinearOutput() && EnsureUiEffects()) {
    // Without a source rectangle the whole bitmap is drawn. The check below also keeps the later
    // division by the source size from dividing by zero.
    const RectF src = source ? *source : RectF{0, 0, bitmap->Size().width, bitmap->Size().height};
    if (src.Width() <= 0 || src.Height() <= 0 || dest.Width() <= 0 || dest.Height() <= 0) return;
    std::vector<const Effect*> stages{uiTransfer.get()};
    const float scale = SdrScale();
    if (scale != 1.0f || opacity != 1.0f) {
      Effect& m = *uiMatrix;
      // The matrix effect is reused between draws, so it is cleared first. The pixels are
      // premultiplied, so opacity must scale colour as well as alpha: scale 3 at opacity 0.5 gives
      // 1.5 for colour and 0.5 for alpha. Clamping is off because linear values above 1 are
      // wanted.
      for (auto& row : m.matrix) std::fill(std::begin(row), std::end(row), 0.0f);
      m.matrix[0][0] = m.matrix[1][1] = m.matrix[2][2] = scale * opacity;
      m.matrix[3][3] = opacity;
      m.alphaMode = EffectAlphaMode::Premultiplied;
      m.clampOutput = false;
      stages.push_back(uiMatrix.get());
    }
    const Matrix saved = ctx->GetTransform();
    const float sx = dest.Width() / src.Width(), sy = dest.Height() / src.Height();
    // Maps source to destination: source left 100, width 200 onto left 10, width 400 gives a
    // factor of 2 and an offset of 10 - 200 = -190, so 100 lands on 10. The caller's transform is
    // applied after it and restored below.
    const Matrix s{sx, 0, 0, sy, dest.left - sx * src.left, dest.top - sy * src.top};
    ctx->SetTransform(s.Then(saved));
    ctx->DrawImage(bitmap, stages, &src, Interpolation::Linear, CompositeMode::SourceOver);
    ctx->SetTransform(saved);
    return;
  }
  ctx->DrawBitmap(bitmap, dest, opacity, Interpolation::Linear, source);
}

bool GfxDevice::CaptureFrame() {
  bool ok = false;
  uint32_t w = 0, h = 0;
  if (swapChain && d3dDevice && d3dContext) {
    const uint8_t* data = nullptr;
    uint32_t pitch = 0;
    w = swapChain->Width();
    h = swapChain->Height();
    if (swapChain->MapBackBuffer(data, pitch)) {
      // Half-float pixels are brought back to 8-bit sRGB by undoing the white scale: at scale 3 a
      // component of 3.0 becomes 1.0 and is stored as 255, and brighter highlights clip there too.
      // Other formats are written as they are mapped.
      if (swapChain->Format() == PixelFormat::RgbaHalfPremultiplied) {
        const float q = sdrWhiteNits / 80.0f;
        const float scale = hdrOutput && displayHdr && q > 0 ? q : 1.0f;
        std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
        float lo = 1e30f, hi = -1e30f;
        auto encode = [](float c) {
          c = std::clamp(c, 0.0f, 1.0f);
          return c <= 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
        };
        auto to8 = [](float v) { return static_cast<uint8_t>(static_cast<int>(v * 255.0f + 0.5f)); };
        for (uint32_t y = 0; y < h; ++y) {
          const uint8_t* row = data + static_cast<size_t>(y) * pitch;
          uint8_t* dst = &out[static_cast<size_t>(y) * w * 4];
          for (uint32_t x = 0; x < w; ++x, dst += 4) {
            uint16_t hv[4];
            // Each pixel is four 16-bit halves, red first; the output is blue first, hence the
            // swapped indices below. Alpha is clamped but gets no transfer curve.
            std::memcpy(hv, row + static_cast<size_t>(x) * 8, 8);
            float c[3];
            for (int k = 0; k < 3; ++k) {
              c[k] = HalfToFloatForCapture(hv[k]);
              lo = std::min(lo, c[k]);
              hi = std::max(hi, c[k]);
            }
            const float a = std::clamp(HalfToFloatForCapture(hv[3]), 0.0f, 1.0f);
            dst[2] = to8(encode(c[0] / scale));
            dst[1] = to8(encode(c[1] / scale));
            dst[0] = to8(encode(c[2] / scale));
            dst[3] = to8(a);
          }
        }
        perf::Log("hdr", "capture fp16 %ux%u min=%.4f max=%.4f scale=%.3f", w, h, lo, hi, scale);
        ok = WritePngBgra(capturePath, out.data(), w, h, w * 4);
      } else {
        ok = WritePngBgra(capturePath, data, w, h, pitch);
      }
    }
  }
  perf::Log("present", "frame-capture %ux%u ok=%d -> %ls", w, h, ok ? 1 : 0, capturePath.c_str());
  return ok;
}

}  // namespace render
