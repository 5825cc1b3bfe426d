/*
 * Paints one picture and a caption line into a child window through a graphics device of its own.
 * Show, Clear, SetCaption and SetDark change fields and invalidate; the next WM_PAINT hands
 * DrawCallback to RenderFrame, and Draw uploads the kept image if needed and paints background,
 * bitmap and caption in that order. The image stays in memory after its upload, which lets Draw
 * rebuild the bitmap when the device's generation changes. Without a window, Invalidate and Draw
 * do nothing, but the setters still keep their values for a later Create.
 */
#include "viewer/explorer/pane/pane_preview.h"

#include <algorithm>

#include "core/base/perf_log.h"
#include "platform/window/window.h"
#include "viewer/explorer/frame/explorer_parts.h"
#include "viewer/explorer/grid/grid_host.h"
#include "viewer/foundation/lang.h"

namespace explorer {
namespace {

constexpr const wchar_t* kPreviewClass = L"PellavoExpPreview";

float DipOf(int dpi, float v) { return static_cast<float>(dpi) * v / 96.0f; }

}  // namespace

ExpPreview& Preview() { return Parts().preview; }

// Fits the bitmap by the tighter of the two axes and centres it above the caption strip. A 412 x
// 332 client at 96 dpi with a caption leaves 400 x 300; an 800 x 400 bitmap scales by 0.5 and
// lands at (6, 56)-(406, 256).
PreviewPlacement PlacePreview(int clientWidth, int clientHeight, int dpi, bool hasCaption, float bw, float bh) {
  PreviewPlacement out;
  const float captionHeight = hasCaption ? DipOf(dpi, 20) : 0.0f;
  const float margin = DipOf(dpi, 6);
  const float aw = static_cast<float>(clientWidth) - 2 * margin;
  const float ah = static_cast<float>(clientHeight) - captionHeight - 2 * margin;
  // Zero bitmap sizes must leave here, before the divisions below; the caller sees draw still
  // false.
  if (aw <= 8 || ah <= 8 || bw <= 0 || bh <= 0) return out;
  const float s = std::min(aw / bw, ah / bh);
  const float x = margin + (aw - s * bw) / 2, y = margin + (ah - s * bh) / 2;
  out.draw = true;
  out.dest = plat::gfx::RectF{x, y, x + s * bw, y + s * bh};
  out.interpolation = s > 1 ? plat::gfx::Interpolation::HighQualityCubic : plat::gfx::Interpolation::Linear;
  return out;
}

void ExpPreview::Create(HWND parent, int dpiValue) {
  // A second call while the window lives returns before it touches dpi.
  if (window || !parent) return;
  dpi = dpiValue;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &ExpPreview::StaticWndProc;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kPreviewClass;
  // The result goes unread: on a Create after Destroy the class is already registered, and the
  // window can still be made from it.
  RegisterClassExW(&wc);
  // The this pointer comes back in WM_NCCREATE as lpCreateParams. The window starts hidden and 0 x
  // 0.
  window = CreateWindowExW(WS_EX_NOREDIRECTIONBITMAP, kPreviewClass, L"", WS_CHILD, 0, 0, 0, 0, parent, nullptr,
                           nullptr, this);
  if (!window) {
    perf::Log("explorer", "preview create failed");
    return;
  }
  device.reset(explorer::host::NewDevice());
  if (!explorer::host::InitDevice(*device, window)) {
    perf::Log("explorer", "preview gfx init failed");
    device.reset();
  }
}

void ExpPreview::Show(const vrellcore::ImageData& picture, bool isFull) {
  // ClearPicture resets full, so the next entry can start with a thumbnail again.
  if (!isFull && full) return;
  if (!picture.IsValid()) return;
  if (picture.width > kPreviewLongSide || picture.height > kPreviewLongSide) {
    vrellcore::ImageData small = vrellcore::ResizeToLongSide(picture, kPreviewLongSide);
    if (!small.IsValid()) return;
    image = std::move(small);
  } else {
    image = picture;
  }
  dirty = true;
  full = isFull;
  Invalidate();
}

void ExpPreview::Clear() {
  ClearPicture();
  caption.clear();
  entryPath.clear();
  Invalidate();
}

void ExpPreview::ClearPicture() {
  image = vrellcore::ImageData{};
  dirty = false;
  full = false;
  bitmap.reset();
  Invalidate();
}

void ExpPreview::SetCaption(const std::wstring& text) {
  caption = text;
  Invalidate();
}

void ExpPreview::SetDark(bool isDark) {
  dark = isDark;
  background = isDark ? plat::gfx::ColorF{0.13f, 0.13f, 0.14f, 1.0f} : plat::gfx::ColorF{0.965f, 0.965f, 0.97f, 1.0f};
  textColour = isDark ? plat::gfx::ColorF{0.82f, 0.82f, 0.84f, 1.0f} : plat::gfx::ColorF{0.25f, 0.25f, 0.27f, 1.0f};
  Invalidate();
}

void ExpPreview::Destroy() {
  // The bitmap goes before the device it was uploaded to, and the window goes last, when a late
  // message finds no device to draw with.
  bitmap.reset();
  captionFormatMade = false;
  device.reset();
  image = vrellcore::ImageData{};
  dirty = full = false;
  caption.clear();
  entryPath.clear();
  if (window && IsWindow(window)) DestroyWindow(window);
  window = nullptr;
}

void ExpPreview::Invalidate() const {
  if (window) InvalidateRect(window, nullptr, FALSE);
}

void ExpPreview::DrawCallback(void* preview, plat::gfx::DeviceContext* dc) {
  static_cast<ExpPreview*>(preview)->Draw(dc);
}

void ExpPreview::Draw(plat::gfx::DeviceContext* dc) {
  if (!window || !device || !dc) return;
  const std::uint32_t generation = explorer::host::Generation(*device);
  // A bitmap belongs to the device generation it was uploaded under, so a new generation drops it
  // and uploads the kept image again.
  if (generation != deviceGeneration) {
    bitmap.reset();
    dirty = image.IsValid();
    deviceGeneration = generation;
  }
  if (dirty) {
    if (plat::gfx::BitmapPtr uploaded = explorer::host::Upload(dc, image)) {
      bitmap = std::move(uploaded);
      ++uploads;
    }
    // Cleared after a failed upload too, so such a picture costs one attempt and not one at each
    // paint.
    dirty = false;
  }
  RECT client{};
  GetClientRect(window, &client);
  const plat::gfx::RectF whole{0, 0, static_cast<float>(client.right), static_cast<float>(client.bottom)};
  if (auto* brush = explorer::host::SolidBrush(*device, background)) dc->FillRectangle(whole, *brush);
  if (bitmap) {
    const plat::gfx::SizeF size = bitmap->Size();
    const PreviewPlacement place =
        PlacePreview(client.right, client.bottom, dpi, !caption.empty(), size.width, size.height);
    if (place.draw) dc->DrawBitmap(bitmap, place.dest, 1.0f, place.interpolation, nullptr);
  }
  if (caption.empty()) return;
  const std::wstring family = foundation::UiFontName();
  // Rebuilt only when the interface font or the dpi has changed since the last caption.
  if (!captionFormatMade || captionFormat.family != family || captionFormat.sizePx != DipOf(dpi, 11)) {
    captionFormat = plat::gfx::TextFormat{};
    captionFormat.family = family;
    captionFormat.sizePx = DipOf(dpi, 11);
    captionFormat.hAlign = 1;
    captionFormat.vAlign = 1;
    captionFormat.wrap = false;
    captionFormatMade = true;
  }
  const float margin = DipOf(dpi, 6);
  // The strip's 20 DIP must equal the caption height PlacePreview reserves, or text and picture
  // overlap.
  const plat::gfx::RectF box{margin, whole.bottom - DipOf(dpi, 20), whole.right - margin, whole.bottom};
  if (auto* brush = explorer::host::SolidBrush(*device, textColour)) dc->DrawText(caption, captionFormat, box, *brush);
}

LRESULT ExpPreview::StaticWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  auto* self = reinterpret_cast<ExpPreview*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_SIZE: {
      if (wParam == SIZE_MINIMIZED) return 0;
      const int w = LOWORD(static_cast<std::uintptr_t>(lParam)), h = HIWORD(static_cast<std::uintptr_t>(lParam));
      if (self->device && explorer::host::HasContext(*self->device) && w > 0 && h > 0) {
        explorer::host::ResizeBuffers(*self->device, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
        // Paints at once, so the resized buffers get a frame before the message returns.
        RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
      }
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      // BeginPaint validates the window even without a device; otherwise WM_PAINT would keep
      // coming.
      BeginPaint(hwnd, &ps);
      if (self->device) explorer::host::RenderFrame(*self->device, &ExpPreview::DrawCallback, self);
      EndPaint(hwnd, &ps);
      return 0;
    }
    // Claims the background as erased, since Draw fills the whole client itself.
    case WM_ERASEBKGND: return 1;
    default: return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

}  // namespace explorer
