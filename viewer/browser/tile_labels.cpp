// The tile labels' kept pictures. Text drawn onto an opaque colour is the same pixels wherever
// it is drawn, moved by whole pixels, when its box lies on the 1/64 pixel grid at non-negative
// coordinates: every sum placing its glyphs is then exact, so the glyphs land at the same place
// within their pixels. A label is drawn once onto the view's colour with its box where it is,
// the picture moved by whole pixels onto a small target; the pixels its ink changed are kept,
// and laid on the frame as a copy while the label's text, font, colours, box size, DPI and
// place within a pixel stay the same.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "viewer/browser/tile_kept.h"

namespace browser {

using plat::gfx::BitmapPtr;
using plat::gfx::ColorF;
using plat::gfx::DeviceContext;
using plat::gfx::RectF;

namespace {

// Room around the box for ink past it (overhangs, marks above and below).
constexpr int kMargin = 4;

bool OnGrid(float v) { return v >= 0 && v < 32768 && v * 64 == std::floor(v * 64); }

bool IsIdentity(const plat::gfx::Matrix& m) {
  return m.m11 == 1 && m.m12 == 0 && m.m21 == 0 && m.m22 == 1 && m.dx == 0 && m.dy == 0;
}

// Draws the label's picture: the pixels its ink changed over `background`; false on failure.
bool MakeLabel(TileKept& kept, DeviceContext* dc, const plat::gfx::TextFormat& format,
               const plat::gfx::SolidColorBrush& brush, ColorF background, const std::wstring& text, const RectF& box,
               KeptLabel& out) {
  DeviceContext* bake = kept.ContextFor(dc);
  const float x0 = std::floor(box.left), y0 = std::floor(box.top);
  const int w = static_cast<int>(std::ceil(box.right) - x0) + 2 * kMargin;
  const int h = static_cast<int>(std::ceil(box.bottom) - y0) + 2 * kMargin;
  if (w <= 0 || h <= 0 || w > 4096 || h > 1024) return false;
  BitmapPtr target;
  plat::gfx::BitmapOptions options;
  options.target = true;
  if (FAILED(dc->CreateBitmap({static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)}, nullptr, 0,
                              plat::gfx::PixelFormat::Bgra8Premultiplied, options, nullptr, target)))
    return false;
  std::shared_ptr<plat::gfx::SolidColorBrush> fill;
  if (FAILED(bake->CreateSolidColorBrush(background, fill))) return false;
  bake->SetTarget(target);
  bake->BeginDraw();
  bake->SetAntialiasMode(dc->GetAntialiasMode());
  bake->SetTransform(plat::gfx::Matrix{});
  bake->FillRectangle(RectF{0, 0, static_cast<float>(w), static_cast<float>(h)}, *fill);
  // The box where it is on the frame, the picture moved by whole pixels.
  bake->SetTransform(plat::gfx::Matrix::Translation(kMargin - x0, kMargin - y0));
  bake->DrawText(text, format, box, brush);
  const HRESULT hr = bake->EndDraw();
  bake->SetTarget(nullptr);
  if (FAILED(hr)) return false;
  const std::uint8_t* pixels = nullptr;
  std::uint32_t pitch = 0;
  if (!target->Map(pixels, pitch)) return false;
  std::uint32_t plain = 0;
  std::memcpy(&plain, pixels, 4);
  int left = w, right = -1, top = h, bottom = -1;
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(pixels + static_cast<std::size_t>(y) * pitch);
    for (int x = 0; x < w; ++x) {
      if (row[x] == plain) continue;
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  out.bitmap.reset();
  out.inkless = right < 0;
  if (out.inkless) return true;
  // Ink on the picture's edge may have run past it: such a label is drawn straight.
  if (left == 0 || top == 0 || right == w - 1 || bottom == h - 1) return true;
  const int iw = right - left + 1, ih = bottom - top + 1;
  if (FAILED(dc->CreateBitmap({static_cast<std::uint32_t>(iw), static_cast<std::uint32_t>(ih)},
                              pixels + static_cast<std::size_t>(top) * pitch + static_cast<std::size_t>(left) * 4, pitch,
                              plat::gfx::PixelFormat::Bgra8Premultiplied, plat::gfx::BitmapOptions{}, nullptr,
                              out.bitmap)))
    return false;
  out.left = left - kMargin;
  out.top = top - kMargin;
  return true;
}

}  // namespace

std::size_t LabelKeyHash::operator()(const LabelKey& key) const {
  std::uint64_t h = 1469598103934665603ull;
  const auto mix = [&h](const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  };
  mix(key.text.data(), key.text.size() * sizeof(wchar_t));
  mix(key.family.data(), key.family.size() * sizeof(wchar_t));
  const float numbers[] = {key.sizePx, key.width, key.height, key.fractionX, key.fractionY};
  mix(numbers, sizeof numbers);
  mix(key.colours.data(), sizeof(float) * key.colours.size());
  const int ints[] = {key.dpi, key.antialias};
  mix(ints, sizeof ints);
  return static_cast<std::size_t>(h);
}

bool DrawKeptLabel(TileKept& kept, DeviceContext* dc, const plat::gfx::TextFormat& format,
                   const plat::gfx::SolidColorBrush& brush, ColorF background, int dpi, const std::wstring& text,
                   const RectF& box, const RectF& safe) {
  const ColorF c = brush.GetColor();
  if (!kept.enabled || !dc || text.empty() || !IsIdentity(dc->GetTransform()) || c.a < 1 || brush.GetOpacity() < 1 ||
      background.a < 1 || c.r > 1 || c.g > 1 || c.b > 1 || !OnGrid(box.left) || !OnGrid(box.top) ||
      !OnGrid(box.right) || !OnGrid(box.bottom) || box.right <= box.left || box.bottom <= box.top)
    return false;
  LabelKey key;
  key.text = text;
  key.family = format.family;
  key.sizePx = format.sizePx;
  key.width = box.Width();
  key.height = box.Height();
  key.colours = {c.r, c.g, c.b, c.a, background.r, background.g, background.b, background.a};
  key.dpi = dpi;
  key.antialias = static_cast<int>(dc->GetAntialiasMode());
  key.fractionX = box.left - std::floor(box.left);
  key.fractionY = box.top - std::floor(box.top);
  // The format's other settings are the tile labels' own: one line, centred, cut with an ellipsis.
  if (format.wrap || format.hAlign != 1 || format.vAlign != 1 || !format.trimEllipsis) return false;
  auto hit = kept.labelIndex.find(key);
  if (hit != kept.labelIndex.end()) {
    kept.labels.splice(kept.labels.begin(), kept.labels, hit->second);
  } else {
    KeptLabel made;
    if (!MakeLabel(kept, dc, format, brush, background, text, box, made)) return false;
    made.key = key;
    if (kept.labels.size() >= TileKept::kLabelCap) {
      kept.labelIndex.erase(kept.labels.back().key);
      kept.labels.pop_back();
    }
    kept.labels.push_front(std::move(made));
    kept.labelIndex[key] = kept.labels.begin();
    ++kept.labelDraws;
  }
  const KeptLabel& label = kept.labels.front();
  if (label.inkless) return true;
  if (!label.bitmap) return false;
  const float left = std::floor(box.left) + static_cast<float>(label.left);
  const float top = std::floor(box.top) + static_cast<float>(label.top);
  const RectF dest{left, top, left + static_cast<float>(label.bitmap->Width()),
                   top + static_cast<float>(label.bitmap->Height())};
  if (dest.left < safe.left || dest.top < safe.top || dest.right > safe.right || dest.bottom > safe.bottom) return false;
  dc->DrawBitmap(label.bitmap, dest, 1, plat::gfx::Interpolation::NearestNeighbor, nullptr);
  return true;
}

}  // namespace browser
