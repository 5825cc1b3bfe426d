#include "viewer/render/icon_cache.h"

#include <cmath>

#include "core/base/perf_log.h"
#include "core/decode/decode_context.h"
#include "core/decode/source.h"
#include "platform/gfx/device_context.h"

using namespace plat::gfx;

size_t IconKeyHash::operator()(const std::wstring& key) const {
  std::uint64_t h = 0xcbf29ce484222325ull;
  auto mix = [&h](std::uint8_t b) {
    h ^= b;
    h *= 0x100000001b3ull;
  };
  for (wchar_t wc : key) {
    const std::uint32_t c = static_cast<std::uint32_t>(wc);
    auto unit = [&mix](std::uint16_t u) {
      mix(static_cast<std::uint8_t>(u & 0xFF));
      mix(static_cast<std::uint8_t>(u >> 8));
    };
    if (c >= 0x10000 && c <= 0x10FFFF) {
      const std::uint32_t v = c - 0x10000;
      unit(static_cast<std::uint16_t>(0xD800 + (v >> 10)));
      unit(static_cast<std::uint16_t>(0xDC00 + (v & 0x3FF)));
    } else {
      unit(static_cast<std::uint16_t>(c));
    }
  }
  return static_cast<size_t>(h);
}

std::wstring IconCache::KeyOf(const std::wstring& name, float sizePx) {
  const int px = static_cast<int>(sizePx + 0.5f);
  return name + L"#" + std::to_wstring(px);
}

const IconCache::Entry* IconCache::Find(const std::wstring& key) const {
  auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : &it->second;
}

BitmapPtr IconCache::Get(DeviceContext* context, std::uint32_t generation, const std::wstring& name, float sizePx) {
  if (!context || name.empty() || folder_.empty() || !(sizePx > 0)) return nullptr;
  const std::wstring key = KeyOf(name, sizePx);
  auto it = entries_.find(key);
  if (it != entries_.end()) {
    const Entry& e = it->second;
    if (e.loadFailed && (!e.uploadFailed || e.generation == generation)) return nullptr;
    if (e.bitmap && e.generation == generation) return e.bitmap;
  }
  const std::wstring path = folder_ + L"/" + name;
  const std::uint32_t px = static_cast<std::uint32_t>(sizePx + 0.5f);
  vrellcore::ImageData image;
  vrellcore::DecodeThreadContext& dc = vrellcore::ThreadDecodeContext();
  dc.colorMode = vrellcore::SrgbArtifact;
  const bool decoded = vrellcore::LoadImageFromPath(path, px, px, vrellcore::ScaleMode::Cover, image, nullptr, nullptr,
                                                    -1, nullptr);
  dc.colorMode = vrellcore::ToTarget;
  BitmapPtr bitmap;
  bool uploadFailed = false;
  if (decoded && image.pixels && image.width && image.height) {
    const HRESULT hr = context->CreateBitmap({image.width, image.height}, image.pixels.get(), image.stride,
                                             PixelFormat::Bgra8Premultiplied, {}, image.pixels, bitmap);
    if (FAILED(hr) || !bitmap) {
      bitmap.reset();
      uploadFailed = true;
      perf::Log("startup", "icon load failed: %ls (upload hr=0x%08lX gen=%u)", name.c_str(),
                static_cast<unsigned long>(hr), generation);
    }
  }
  if (!bitmap && !uploadFailed) perf::Log("startup", "icon load failed: %ls", name.c_str());
  Entry& e = entries_[key];
  e.bitmap = bitmap;
  e.size = sizePx;
  e.generation = generation;
  e.loadFailed = !bitmap;
  e.uploadFailed = uploadFailed;
  return e.bitmap;
}

int IconCache::DropStale(std::uint32_t generation, int* droppedFailures) {
  int bitmaps = 0, failures = 0;
  for (auto it = entries_.begin(); it != entries_.end();) {
    const Entry& e = it->second;
    const bool keepBroken = !e.bitmap && e.loadFailed && !e.uploadFailed;
    if (e.generation != generation && !keepBroken) {
      (e.bitmap ? bitmaps : failures) += 1;
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
  if (droppedFailures) *droppedFailures = failures;
  return bitmaps;
}
