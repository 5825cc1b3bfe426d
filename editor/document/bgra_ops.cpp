// Premultiplication, DIB sections, quarter turns and the resamplers of the editor's rasters.
#include "editor/document/bgra_ops.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "editor/base/editor_log.h"
#include "editor/document/bgra_wic_source.h"
#include "platform/sys/processors.h"

namespace BgraImage {
namespace {

// Process-wide settings and results of Rotate; a negative value here turns the forced failure off.
std::atomic<int> g_failThreadsFrom{-1};
std::atomic<int> g_lastThreads{1};

std::uint8_t* Row(SBgraImage& img, int y) { return img.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(img.stride); }
const std::uint8_t* Row(const SBgraImage& img, int y) {
  return img.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(img.stride);
}

// Makes a DIB section of the image with premultiplied colours, or with alpha 255 where the image
// has none. The rows are packed at 4 · width, so the source stride does not carry over. The caller
// must delete the bitmap, and bitsOut points into it, so the bits end with it.
HBITMAP DibOf(const SBgraImage& image, void** bitsOut) {
  if (!image.Valid()) return nullptr;
  void* bits = nullptr;
  HBITMAP dib = NewDib(image.width, image.height, &bits);
  if (!dib) {
    editorlog::Log(L"BgraImage: CreateDIBSection 실패 (%dx%d) err=%lu", image.width, image.height,
                   static_cast<unsigned long>(errno));
    return nullptr;
  }
  auto* dst = static_cast<std::uint8_t*>(bits);
  const std::size_t rowBytes = 4u * static_cast<std::size_t>(image.width);
  for (int y = 0; y < image.height; ++y) {
    std::uint8_t* d = dst + rowBytes * static_cast<std::size_t>(y);
    std::memcpy(d, Row(image, y), rowBytes);
    for (std::size_t x = 0; x < rowBytes; x += 4) {
      if (!image.hasAlpha) {
        d[x + 3] = 255;
      } else if (d[x + 3] != 255) {
        const unsigned a = d[x + 3];
        // Adding 127 before dividing by 255 rounds to nearest: 128 at alpha 128 becomes 64.
        for (int c = 0; c < 3; ++c) d[x + c] = static_cast<std::uint8_t>((d[x + c] * a + 127) / 255);
      }
    }
  }
  if (bitsOut) *bitsOut = bits;
  return dib;
}

// Per output index, the source pixels it covers and their shares of its area.
struct Span {
  int first = 0;
  std::vector<double> weights;
};

// Maps every output index to the stretch of source it covers. Going from 3 to 2 the scale is 1.5:
// output 0 covers 0 to 1.5 and takes pixels 0 and 1 with weights 2/3 and 1/3, output 1 takes
// pixels 1 and 2 with 1/3 and 2/3.
std::vector<Span> AreaSpans(int from, int to) {
  std::vector<Span> spans(static_cast<std::size_t>(to));
  const double scale = static_cast<double>(from) / to;
  for (int i = 0; i < to; ++i) {
    const double a = i * scale, b = (i + 1) * scale;
    if (b - a < 1.0) {
      // Enlarging: the one source pixel under the centre.
      const double c = (i + 0.5) * scale;
      // Going from 2 to 4 the centres fall at 0.25, 0.75, 1.25 and 1.75, so the pixels are 0, 0,
      // 1, 1: enlarging repeats pixels and blends nothing.
      spans[i].first = std::min(from - 1, static_cast<int>(c));
      spans[i].weights = {1.0};
      continue;
    }
    const int j0 = static_cast<int>(a), j1 = std::min(from, static_cast<int>(std::ceil(b)));
    spans[i].first = j0;
    for (int j = j0; j < j1; ++j) spans[i].weights.push_back((std::min<double>(b, j + 1) - std::max<double>(a, j)) / (b - a));
  }
  return spans;
}

// Area-averaged stretch of one DIB section's bits into a buffer of the new size.
bool Stretch(const std::uint8_t* src, int sw, int sh, int dw, int dh, std::vector<std::uint8_t>& out) {
  void* bits = nullptr;
  HBITMAP dst = NewDib(dw, dh, &bits);
  if (!dst) {
    editorlog::Log(L"[Editor] 크기 조절 실패 — 대상 DIB (%dx%d) err=%lu", dw, dh, static_cast<unsigned long>(errno));
    return false;
  }
  bool ok = true;
  try {
    const std::vector<Span> xs = AreaSpans(sw, dw), ys = AreaSpans(sh, dh);
    // One output row is summed in doubles and rounded once at the end, so no rounding error builds
    // up over the source pixels.
    std::vector<double> line(4u * static_cast<std::size_t>(dw));
    auto* d = static_cast<std::uint8_t*>(bits);
    for (int y = 0; y < dh; ++y) {
      std::fill(line.begin(), line.end(), 0.0);
      const Span& sy = ys[y];
      for (std::size_t k = 0; k < sy.weights.size(); ++k) {
        const std::uint8_t* row = src + 4u * static_cast<std::size_t>(sw) * static_cast<std::size_t>(sy.first + static_cast<int>(k));
        for (int x = 0; x < dw; ++x) {
          const Span& sx = xs[x];
          for (std::size_t m = 0; m < sx.weights.size(); ++m) {
            const std::uint8_t* p = row + 4u * static_cast<std::size_t>(sx.first + static_cast<int>(m));
            const double w = sy.weights[k] * sx.weights[m];
            for (int c = 0; c < 4; ++c) line[4u * x + c] += w * p[c];
          }
        }
      }
      std::uint8_t* drow = d + 4u * static_cast<std::size_t>(dw) * static_cast<std::size_t>(y);
      for (std::size_t i = 0; i < line.size(); ++i) drow[i] = static_cast<std::uint8_t>(std::clamp(line[i] + 0.5, 0.0, 255.0));
    }
    out.assign(d, d + 4u * static_cast<std::size_t>(dw) * static_cast<std::size_t>(dh));
  } catch (const std::bad_alloc&) {
    editorlog::Log(L"[Editor] 크기 조절 실패 — 메모리 부족 (%dx%d)", dw, dh);
    ok = false;
  }
  // Reached after a failed allocation too, so the bitmap is released either way.
  DeleteObject(dst);
  return ok;
}

// Fills rows j0 to j1 of the turned image, whose sides are swapped. Output row j reads source
// column j for 5 and 6, or counted from the right for 7 and 8; output column i reads source row i
// for 5 and 8, or counted from the bottom for 6 and 7. Calls for separate row ranges write
// separate memory, so they can run at once.
void RotateRows(const SBgraImage& src, unsigned o, SBgraImage& out, int j0, int j1) {
  const int sw = src.width, sh = src.height;
  const bool rowFromI = o == 5 || o == 8, colFromJ = o == 5 || o == 6;
  const std::ptrdiff_t sstride = src.stride;
  // Works in 32 x 32 tiles, because stepping down a source column touches a new row for each
  // pixel; small tiles keep those rows in the cache.
  for (int jb = j0; jb < j1; jb += 32) {
    const int je = std::min(j1, jb + 32);
    for (int ib = 0; ib < out.width; ib += 32) {
      const int ie = std::min(out.width, ib + 32);
      for (int j = jb; j < je; ++j) {
        const int col = colFromJ ? j : sw - 1 - j;
        auto* d = reinterpret_cast<std::uint32_t*>(Row(out, j)) + ib;
        if (rowFromI) {
          const std::uint8_t* s = src.pixels.data() + static_cast<std::ptrdiff_t>(ib) * sstride + 4 * static_cast<std::ptrdiff_t>(col);
          for (int i = ib; i < ie; ++i, s += sstride) std::memcpy(d++, s, 4);
        } else {
          const std::uint8_t* s =
              src.pixels.data() + static_cast<std::ptrdiff_t>(sh - 1 - ib) * sstride + 4 * static_cast<std::ptrdiff_t>(col);
          for (int i = ib; i < ie; ++i, s -= sstride) std::memcpy(d++, s, 4);
        }
      }
    }
  }
}

}  // namespace

void Premultiply(SBgraImage& image) {
  if (!image.Valid()) return;
  for (int y = 0; y < image.height; ++y) {
    std::uint8_t* p = Row(image, y);
    for (int x = 0; x < image.width; ++x, p += 4) {
      const unsigned a = p[3];
      // Alpha 255 would leave the colours as they are.
      if (a == 255) continue;
      for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>((p[c] * a + 127) / 255);
    }
  }
}

void Unpremultiply(SBgraImage& image) {
  if (!image.Valid()) return;
  for (int y = 0; y < image.height; ++y) {
    std::uint8_t* p = Row(image, y);
    for (int x = 0; x < image.width; ++x, p += 4) {
      const unsigned a = p[3];
      if (a == 255) continue;
      if (a == 0) {
        // The colour is lost at alpha 0, so such pixels become transparent white.
        p[0] = p[1] = p[2] = 255;
        continue;
      }
      // Rounds to nearest: 64 at alpha 128 gives back 128. The cap is needed where resampling
      // leaves a colour above its alpha: 12 at alpha 10 would come to 306 and wrap.
      for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(std::min(255u, (p[c] * 255u + a / 2) / a));
    }
  }
}

void SetOpaque(SBgraImage& image) {
  if (!image.Valid()) return;
  for (int y = 0; y < image.height; ++y) {
    std::uint8_t* p = Row(image, y);
    for (int x = 0; x < image.width; ++x) p[4 * x + 3] = 255;
  }
}

bool Allocate(SBgraImage& out, int width, int height, bool hasAlpha) {
  // The width limit keeps the stride, 4 · width, within an int: 4 · 536870911 is 2147483644.
  if (width <= 0 || height <= 0 || width > 0x1FFFFFFF) return false;
  try {
    // Built aside and moved in, so a failed allocation leaves out as it was. The new pixels are
    // all zero.
    std::vector<std::uint8_t> pixels(4ull * static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height));
    out.pixels = std::move(pixels);
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  out.width = width;
  out.height = height;
  out.stride = 4 * width;
  out.hasAlpha = hasAlpha;
  return true;
}

bool Copy(const SBgraImage& src, SBgraImage& out) {
  if (!src.Valid()) return false;
  SBgraImage made;
  if (!Allocate(made, src.width, src.height, src.hasAlpha)) return false;
  // Copied row by row, since the source may have padding that the copy does not.
  for (int y = 0; y < src.height; ++y) std::memcpy(Row(made, y), Row(src, y), 4u * static_cast<std::size_t>(src.width));
  out = std::move(made);
  return true;
}

// The caller owns the bitmap and must delete it; null for an invalid image or when it cannot be
// made.
HBITMAP ToDibSection(const SBgraImage& image) { return DibOf(image, nullptr); }

// Makes later rotations act as if the thread with this index would not start: 0 leaves all the
// work to the calling thread.
void FailRotateThreadsFrom(int index) { g_failThreadsFrom.store(index); }
int LastRotateThreads() { return g_lastThreads.load(); }

// Takes orientations 5 to 8, those that swap width and height, and refuses the rest. The result is
// built aside and moved into out at the end, so a failure leaves out untouched.
bool Rotate(const SBgraImage& src, unsigned orientation, SBgraImage* out) {
  if (!out || !src.Valid() || orientation < 5 || orientation > 8) return false;
  SBgraImage made;
  if (!Allocate(made, src.height, src.width, src.hasAlpha)) {
    editorlog::Log(L"BgraImage: 회전 실패 — 메모리 부족 (%dx%d)", src.height, src.width);
    return false;
  }
  const int rows = made.height;
  const unsigned hw = plat::HardwareThreads();
  const std::uint64_t pixels = static_cast<std::uint64_t>(src.width) * static_cast<std::uint64_t>(src.height);
  int threads = 1;
  if (pixels > 0xFFFFFFu && hw > 1) {
    const int n = static_cast<int>(std::min(hw, 8u));
    const int blocks = (rows + 31) / 32;
    // Bands are whole tiles of 32 rows, rounded up so that n of them cover the image. For 5000
    // rows and n = 8 there are 157 blocks, 20 to a band, so 640 rows: seven threads take 4480 rows
    // and the calling thread the last 520.
    const int band = ((blocks + n - 1) / n) * 32;
    std::vector<std::thread> started;
    int next = 0;
    const int failFrom = g_failThreadsFrom.load();
    // Every band but the last goes to a thread of its own; a thread that will not start
    // leaves its band and the ones after it to the calling thread.
    try {
      // Reserved up front, so adding a thread never has to move the ones already running.
      started.reserve(static_cast<std::size_t>(n));
      while (next + band < rows) {
        if (failFrom >= 0 && static_cast<int>(started.size()) >= failFrom)
          throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        const int j0 = next, j1 = next + band;
        started.emplace_back([&src, orientation, &made, j0, j1] { RotateRows(src, orientation, made, j0, j1); });
        // Advanced after the thread has started, so a failed start leaves next at the first row
        // nobody has taken.
        next = j1;
      }
    } catch (const std::exception&) {
      // The started threads are joined below; the calling thread does the rest.
    }
    RotateRows(src, orientation, made, next, rows);
    // Must come before made is moved or goes out of scope, as the threads write into it by
    // reference; a joinable thread would also end the program in its destructor.
    for (std::thread& t : started) t.join();
    threads = static_cast<int>(started.size()) + 1;
  } else {
    RotateRows(src, orientation, made, 0, rows);
  }
  g_lastThreads.store(threads);
  *out = std::move(made);
  return true;
}

bool ResizeWic(const SBgraImage& src, int width, int height, SBgraImage& out) {
  // Clears out before src is read, so the two must not be the same image. After a failure out is
  // empty.
  out = SBgraImage{};
  if (!src.Valid() || width <= 0 || height <= 0) return false;
  SBgraImage premultiplied;
  const SBgraImage* source = &src;
  // The scaler blends neighbouring pixels, so it needs premultiplied colours; the copy keeps src
  // straight.
  if (src.hasAlpha) {
    if (!Copy(src, premultiplied)) {
      editorlog::Log(L"[Editor] 크기 조절 실패 — 메모리 부족 (premultiply %dx%d)", src.width, src.height);
      return false;
    }
    Premultiply(premultiplied);
    source = &premultiplied;
  }
  SBgraImage made;
  if (!Allocate(made, width, height, src.hasAlpha)) {
    editorlog::Log(L"[Editor] 크기 조절 실패 — 메모리 부족 (%dx%d)", width, height);
    return false;
  }
  HRESULT hr = S_OK;
  {
    // Built on the image that source points to, so premultiplied is declared outside this block
    // and outlives it.
    CBgraWicSource wic(source, src.hasAlpha ? plat::imaging::kFormat32bppPBGRA : plat::imaging::kFormat32bppBGR);
    plat::imaging::Factory* factory = plat::imaging::CreateFactory();
    if (!factory) {
      hr = E_FAIL;
    } else {
      std::unique_ptr<plat::imaging::BitmapSource> scaler = factory->CreateScaler(
          wic, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), plat::imaging::Interpolation::HighQualityCubic);
      if (!scaler) hr = E_OUTOFMEMORY;
      else if (static_cast<std::uint64_t>(made.stride) * static_cast<std::uint64_t>(height) > 0xFFFFFFFFull) hr = E_OUTOFMEMORY;
      else if (!scaler->CopyRows(0, static_cast<std::uint32_t>(height), made.pixels.data(), static_cast<std::size_t>(made.stride)))
        hr = E_FAIL;
      // The scaler is released ahead of the factory that made it and of the source it reads.
      scaler.reset();
      factory->Release();
    }
  }
  if (hr != S_OK) {
    editorlog::Log(L"[Editor] 크기 조절 — WIC 리샘플 실패 hr=0x%08X (%dx%d → %dx%d)", static_cast<unsigned>(hr), src.width,
                   src.height, width, height);
    return false;
  }
  // Back to straight alpha; without alpha the fourth byte has no meaning in the BGR format, so it
  // is set to 255.
  if (src.hasAlpha) Unpremultiply(made);
  else SetOpaque(made);
  out = std::move(made);
  return true;
}

// Averages colour and alpha in two passes through Stretch and joins them at the end. As in
// ResizeWic, out is cleared first, so it must not be src.
bool ResizeHalftone(const SBgraImage& src, int width, int height, SBgraImage& out) {
  out = SBgraImage{};
  if (!src.Valid() || width <= 0 || height <= 0) return false;
  void* bits = nullptr;
  HBITMAP colour = DibOf(src, &bits);
  if (!colour) return false;
  std::vector<std::uint8_t> colours, alphas;
  bool ok = Stretch(static_cast<const std::uint8_t*>(bits), src.width, src.height, width, height, colours);
  // bits points into this bitmap, so it is deleted after the stretch has read it.
  DeleteObject(colour);
  if (!ok) return false;
  if (src.hasAlpha) {
    SBgraImage grey;
    if (!Allocate(grey, src.width, src.height, false)) {
      editorlog::Log(L"[Editor] 크기 조절 실패 — 메모리 부족 (알파 %dx%d)", src.width, src.height);
      return false;
    }
    for (int y = 0; y < src.height; ++y) {
      const std::uint8_t* s = Row(src, y);
      std::uint8_t* g = Row(grey, y);
      // Alpha is copied into all three colours of an opaque image, so it passes through the same
      // stretch as a grey picture and comes back in the blue byte.
      for (int x = 0; x < src.width; ++x) g[4 * x] = g[4 * x + 1] = g[4 * x + 2] = s[4 * x + 3], g[4 * x + 3] = 255;
    }
    void* greyBits = nullptr;
    HBITMAP greyDib = DibOf(grey, &greyBits);
    if (!greyDib) return false;
    ok = Stretch(static_cast<const std::uint8_t*>(greyBits), src.width, src.height, width, height, alphas);
    DeleteObject(greyDib);
    if (!ok) return false;
  }
  SBgraImage made;
  if (!Allocate(made, width, height, src.hasAlpha)) {
    editorlog::Log(L"[Editor] 크기 조절 실패 — 메모리 부족 (%dx%d)", width, height);
    return false;
  }
  for (int y = 0; y < height; ++y) {
    std::uint8_t* d = Row(made, y);
    const std::size_t base = 4u * static_cast<std::size_t>(width) * static_cast<std::size_t>(y);
    std::memcpy(d, colours.data() + base, 4u * static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) d[4 * x + 3] = src.hasAlpha ? alphas[base + 4u * x] : 255;
  }
  // The colours were averaged premultiplied, so they are divided by the averaged alpha, which has
  // to be in place by now.
  if (src.hasAlpha) Unpremultiply(made);
  out = std::move(made);
  return true;
}

HBITMAP NewDib(int width, int height, void** bits) { return plat::NewTopDownDib(width, height, bits); }

}  // namespace BgraImage
