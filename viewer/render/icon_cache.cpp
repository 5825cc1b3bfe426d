#include "viewer/render/icon_cache.h"

#include <cmath>

#include <cstring>
#include <new>

#include "core/base/perf_log.h"
#include "core/decode/decode_context.h"
#include "core/decode/dispatch.h"
#include "core/decode/extension_kind.h"
#include "core/decode/source.h"
#include "platform/gfx/device_context.h"
#include "platform/text/text.h"

namespace render {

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
  std::shared_ptr<std::uint8_t[]> pixels;
  std::uint32_t width = 0, height = 0, stride = 0;
  const bool decoded = Decode(path, key, px, pixels, width, height, stride);
  BitmapPtr bitmap;
  bool uploadFailed = false;
  if (decoded && pixels && width && height) {
    const HRESULT hr = context->CreateBitmap({width, height}, pixels.get(), stride, PixelFormat::Bgra8Premultiplied, {},
                                             pixels, bitmap);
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

namespace {

// The path's decode as the icons were always decoded: sRGB pixels covering px x px.
bool DecodeIcon(const std::wstring& path, const std::vector<std::uint8_t>* bytes, std::uint32_t px,
                vrellcore::ImageData& image) {
  vrellcore::DecodeThreadContext& dc = vrellcore::ThreadDecodeContext();
  dc.colorMode = vrellcore::SrgbArtifact;
  bool decoded = false;
  if (bytes) {
    const std::wstring lower = vrellcore::LowerExtensionOf(path);
    decoded = vrellcore::LoadImageFromMemory(bytes->data(), bytes->size(), px, px, vrellcore::ScaleMode::Cover, image,
                                             nullptr, nullptr, lower.c_str());
  }
  // The file as a whole (the platform decoder of last resort included) when its bytes were
  // not read or did not decode.
  if (!decoded)
    decoded = vrellcore::LoadImageFromPath(path, px, px, vrellcore::ScaleMode::Cover, image, nullptr, nullptr, -1, nullptr);
  dc.colorMode = vrellcore::ToTarget;
  return decoded;
}

}  // namespace

bool IconCache::Decode(const std::wstring& path, const std::wstring& key, std::uint32_t px,
                       std::shared_ptr<std::uint8_t[]>& pixels, std::uint32_t& width, std::uint32_t& height,
                       std::uint32_t& stride) {
  vrellcore::ImageData image;
  if (!rasters_.Enabled()) {
    if (!DecodeIcon(path, nullptr, px, image) || !image.IsValid()) return false;
    pixels = image.pixels, width = image.width, height = image.height, stride = image.stride;
    return true;
  }
  std::vector<std::uint8_t> bytes;
  double readMs = 0;
  const std::string shown = plat::WideToUtf8(path);
  if (!vrellcore::ReadWholeFile(path, bytes, &readMs, nullptr)) {
    perf::Log("read", "FAIL %s", shown.c_str());
    return false;
  }
  perf::Log("read", "%zuKB %.2fms %s", bytes.size() / 1024, readMs, shown.c_str());
  const std::string rasterKey = plat::WideToUtf8(key);
  const std::uint64_t hash = HashIconSource(bytes.data(), bytes.size());
  if (const IconRaster* kept = rasters_.Find(rasterKey, hash)) {
    const std::size_t n = kept->pixels.size();
    pixels = std::shared_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[n]);
    if (!pixels) return false;
    std::memcpy(pixels.get(), kept->pixels.data(), n);
    width = kept->width, height = kept->height, stride = kept->width * 4;
    return true;
  }
  if (!DecodeIcon(path, &bytes, px, image) || !image.IsValid() || image.hdr) return false;
  IconRaster raster;
  raster.sourceHash = hash;
  raster.width = image.width;
  raster.height = image.height;
  raster.pixels.resize(static_cast<std::size_t>(image.width) * image.height * 4);
  for (std::uint32_t y = 0; y < image.height; ++y)
    std::memcpy(raster.pixels.data() + static_cast<std::size_t>(y) * image.width * 4,
                image.pixels.get() + static_cast<std::size_t>(y) * image.stride, static_cast<std::size_t>(image.width) * 4);
  rasters_.Put(rasterKey, std::move(raster));
  pixels = image.pixels, width = image.width, height = image.height, stride = image.stride;
  return true;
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

}  // namespace render
