/*
 * Turns icon files into device bitmaps and caches them by name and rounded pixel size. Get answers
 * from entries_ when the entry fits the device generation; otherwise Decode supplies pixels from
 * the stored rasters, from the thread started by DecodeAhead, or by decoding on the spot, and Get
 * uploads them. That thread works on its own copies and on the mutex-guarded results in Ahead. The
 * other members have no lock, so all calls into the cache belong on one thread. DropStale clears
 * out entries left from an older device generation.
 */
#include "viewer/render/icon_cache.h"

#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "core/base/perf_log.h"
#include "core/decode/decode_context.h"
#include "core/decode/dispatch.h"
#include "core/decode/extension_kind.h"
#include "core/decode/source.h"
#include "platform/gfx/device_context.h"
#include "platform/text/text.h"

namespace render {

using namespace plat::gfx;

// The icons decoded ahead: their results by key, filled by the thread in the order asked.
struct IconCache::Ahead {
  struct Result {
    // Tells a slot still being worked on from one whose decode failed; TakeAhead waits for this
    // flag, not for decoded.
    bool done = false;
    bool decoded = false;
    // Hash of the bytes that were decoded, so that a file changed since then can be noticed.
    std::uint64_t sourceHash = 0;
    vrellcore::ImageData image;
  };
  // Guards the contents of results once the thread runs; ready is signalled after each finished
  // icon.
  std::mutex mutex;
  std::condition_variable ready;
  std::unordered_map<std::wstring, Result, IconKeyHash> results;
  std::thread thread;
};

IconCache::IconCache() = default;

IconCache::~IconCache() {
  // The thread holds a raw pointer to Ahead, and destroying a joinable std::thread ends the
  // process, so it must be joined first. This waits for all icons still queued.
  if (ahead_ && ahead_->thread.joinable()) ahead_->thread.join();
}

size_t IconKeyHash::operator()(const std::wstring& key) const {
  // 64-bit FNV-1a over the key's UTF-16 units, low byte first.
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
    // Where wchar_t holds a whole code point it is split into surrogates, so the bytes hashed are
    // the same as with 16-bit wchar_t: U+1F600 gives 0xD83D and 0xDE00.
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

// Sizes that round to the same pixel count share one entry: 23.6 and 24.4 both end in "#24".
std::wstring IconCache::KeyOf(const std::wstring& name, float sizePx) {
  const int px = static_cast<int>(sizePx + 0.5f);
  return name + L"#" + std::to_wstring(px);
}

const IconCache::Entry* IconCache::Find(const std::wstring& key) const {
  auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : &it->second;
}

BitmapPtr IconCache::Get(DeviceContext* context, std::uint32_t generation, const std::wstring& name, float sizePx) {
  // Written as a negated comparison so that a NaN size is refused as well.
  if (!context || name.empty() || folder_.empty() || !(sizePx > 0)) return nullptr;
  const std::wstring key = KeyOf(name, sizePx);
  auto it = entries_.find(key);
  if (it != entries_.end()) {
    const Entry& e = it->second;
    // A file that did not decode is not tried again on any device. A failed upload blocks only its
    // own generation, because another device may accept the same pixels.
    if (e.loadFailed && (!e.uploadFailed || e.generation == generation)) return nullptr;
    if (e.bitmap && e.generation == generation) return e.bitmap;
  }
  const std::wstring path = folder_ + L"/" + name;
  // Must round as KeyOf does, or the pixels would not match the size in the key.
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
  // Failures are stored too; without that, a broken icon would be read and decoded again on each
  // draw. An upload failure sets both flags, which is how Get and DropStale tell the two kinds
  // apart.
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
  // The mode is set on a context that outlives this call, so it is put back to ToTarget below
  // before returning.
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

void IconCache::DecodeAhead(std::vector<IconRequest> icons) {
  // Works once per cache: after a successful start ahead_ stays set and further calls do nothing.
  // The folder must be known by then.
  if (ahead_ || folder_.empty() || icons.empty()) return;
  auto ahead = std::make_unique<Ahead>();
  std::vector<std::pair<std::wstring, std::uint32_t>> work;  // key, pixels
  for (const IconRequest& icon : icons) {
    if (icon.first.empty() || !(icon.second > 0)) continue;
    const std::wstring key = KeyOf(icon.first, icon.second);
    // Creates every slot before the thread starts, so the map never grows while it runs, and skips
    // requests whose key is already queued.
    if (!ahead->results.emplace(key, Ahead::Result{}).second) continue;
    work.emplace_back(key, static_cast<std::uint32_t>(icon.second + 0.5f));
  }
  // The pointer stays good when the unique_ptr is moved into ahead_, because the object itself
  // does not move.
  Ahead* a = ahead.get();
  try {
    ahead->thread = std::thread([a, work = std::move(work), folder = folder_] {
      for (const auto& [key, px] : work) {
        // The name is recovered by cutting at the last '#', so a name that contains one survives:
        // "a#b.png#24" gives "a#b.png".
        const std::wstring path = folder + L"/" + key.substr(0, key.rfind(L'#'));
        std::vector<std::uint8_t> bytes;
        Ahead::Result r;
        if (vrellcore::ReadWholeFile(path, bytes, nullptr, nullptr)) {
          r.sourceHash = HashIconSource(bytes.data(), bytes.size());
          r.decoded = DecodeIcon(path, &bytes, px, r.image) && r.image.IsValid() && !r.image.hdr;
        }
        // Set even when reading or decoding failed, or a waiting TakeAhead would never wake. The
        // slow work is done before the lock is taken; only the hand-over happens under it.
        r.done = true;
        std::lock_guard<std::mutex> lock(a->mutex);
        a->results[key] = std::move(r);
        a->ready.notify_all();
      }
    });
  } catch (...) {
    return;  // no thread: the icons decode as they are drawn
  }
  ahead_ = std::move(ahead);
  perf::Log("startup", "icons decode ahead n=%zu", ahead_->results.size());
}

// Takes a result at most once: the slot is erased whether or not the picture is usable. False
// sends the caller to decode for itself.
bool IconCache::TakeAhead(const std::wstring& key, const std::uint64_t* sourceHash, vrellcore::ImageData& image) {
  if (!ahead_) return false;
  std::unique_lock<std::mutex> lock(ahead_->mutex);
  auto it = ahead_->results.find(key);
  if (it == ahead_->results.end()) return false;
  const double t0 = perf::NowMs();
  // Blocks until the thread reaches this icon, which can include the icons queued before it. The
  // iterator stays valid meanwhile, since the thread only assigns to existing slots.
  ahead_->ready.wait(lock, [&] { return it->second.done; });
  const double waited = perf::NowMs() - t0;
  if (waited >= 0.5) perf::Log("startup", "icon ahead wait %ls %.1fms", key.c_str(), waited);
  Ahead::Result r = std::move(it->second);
  ahead_->results.erase(it);
  // With a hash given, pixels decoded from other bytes than the caller has just read are refused.
  // A null hash skips that check.
  if (!r.decoded || (sourceHash && *sourceHash != r.sourceHash)) return false;
  image = std::move(r.image);
  return true;
}

bool IconCache::Decode(const std::wstring& path, const std::wstring& key, std::uint32_t px,
                       std::shared_ptr<std::uint8_t[]>& pixels, std::uint32_t& width, std::uint32_t& height,
                       std::uint32_t& stride) {
  vrellcore::ImageData image;
  // Without the raster store no hash is needed, so the file is not read here and a finished ahead
  // result is taken as it is.
  if (!rasters_.Enabled()) {
    if (!TakeAhead(key, nullptr, image) && (!DecodeIcon(path, nullptr, px, image) || !image.IsValid())) return false;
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
  // The hash is part of the lookup, so an edited icon file does not get its old raster.
  if (const IconRaster* kept = rasters_.Find(rasterKey, hash)) {
    const std::size_t n = kept->pixels.size();
    // The raster belongs to the store, while the bitmap needs a buffer it can keep alive on its
    // own, hence the copy. Stored rows have no padding, so the stride is four times the width.
    pixels = std::shared_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[n]);
    if (!pixels) return false;
    std::memcpy(pixels.get(), kept->pixels.data(), n);
    width = kept->width, height = kept->height, stride = kept->width * 4;
    return true;
  }
  if (!TakeAhead(key, &hash, image) && (!DecodeIcon(path, &bytes, px, image) || !image.IsValid() || image.hdr))
    return false;
  IconRaster raster;
  raster.sourceHash = hash;
  raster.width = image.width;
  raster.height = image.height;
  // Rows are packed for the store: at width 30 and stride 128, 120 bytes of each row are copied
  // and 8 left out.
  raster.pixels.resize(static_cast<std::size_t>(image.width) * image.height * 4);
  for (std::uint32_t y = 0; y < image.height; ++y)
    std::memcpy(raster.pixels.data() + static_cast<std::size_t>(y) * image.width * 4,
                image.pixels.get() + static_cast<std::size_t>(y) * image.stride, static_cast<std::size_t>(image.width) * 4);
  rasters_.Put(rasterKey, std::move(raster));
  // The caller gets the decoded image's own buffer and stride, not the packed copy, which has just
  // been moved into the store.
  pixels = image.pixels, width = image.width, height = image.height, stride = image.stride;
  return true;
}

// Returns how many bitmaps were dropped; dropped failures are counted apart and reported only when
// a pointer is given.
int IconCache::DropStale(std::uint32_t generation, int* droppedFailures) {
  int bitmaps = 0, failures = 0;
  for (auto it = entries_.begin(); it != entries_.end();) {
    const Entry& e = it->second;
    // A file that did not decode will not do so on a new device either, so its entry is kept and
    // spares another read. Failed uploads of an older generation are dropped and may be retried.
    const bool keepBroken = !e.bitmap && e.loadFailed && !e.uploadFailed;
    if (e.generation != generation && !keepBroken) {
      (e.bitmap ? bitmaps : failures) += 1;
      // Erasing invalidates the iterator, so the loop goes on from the one erase returns.
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
  if (droppedFailures) *droppedFailures = failures;
  return bitmaps;
}

}  // namespace render
