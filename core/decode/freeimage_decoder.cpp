#include "core/decode/freeimage_decoder.h"

#include <FreeImage.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/image_budget.h"
#include "core/base/perf_log.h"
#include "core/decode/color_convert.h"
#include "core/decode/decode_context.h"
#include "core/decode/hdr_tonemap.h"
#include "core/decode/icc_inspect.h"
#include "core/decode/png_decoder.h"
#include "core/decode/source.h"
#include "core/decode/tga_rewrite.h"

namespace vrellcore {

namespace {

std::once_flag freeImageOnce;
std::atomic<bool> freeImageInitialised{false};

struct BitmapOwner {
  FIBITMAP* dib = nullptr;
  ~BitmapOwner() {
    if (dib) FreeImage_Unload(dib);
  }
  void Reset(FIBITMAP* next) {
    if (dib && dib != next) FreeImage_Unload(dib);
    dib = next;
  }
};

uint32_t Be16(const uint8_t* p) { return (uint32_t(p[0]) << 8) | p[1]; }
uint32_t Be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }
uint64_t Be64(const uint8_t* p) { return (uint64_t(Be32(p)) << 32) | Be32(p + 4); }
uint32_t Le16(const uint8_t* p) { return p[0] | (uint32_t(p[1]) << 8); }
uint32_t Le32(const uint8_t* p) { return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

// One number of a PNM header after whitespace and comments; false at the end of the data
// or on anything else.
bool PnmNumber(const uint8_t* d, uint64_t size, uint64_t& pos, uint64_t& value) {
  while (pos < size) {
    const uint8_t c = d[pos];
    if (c == '#') {
      while (pos < size && d[pos] != '\n' && d[pos] != '\r') ++pos;
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
      ++pos;
    } else {
      break;
    }
  }
  if (pos >= size || d[pos] < '0' || d[pos] > '9') return false;
  value = 0;
  while (pos < size && d[pos] >= '0' && d[pos] <= '9') {
    value = value * 10 + (d[pos] - '0');
    if (value > 0xFFFFFFFFull) return false;
    ++pos;
  }
  return true;
}

bool ReadPnm(const uint8_t* d, uint64_t size, DeclaredImage& out) {
  if (size < 3 || d[0] != 'P' || d[1] < '1' || d[1] > '6') return false;
  const int kind = d[1] - '0';
  uint64_t pos = 2, w = 0, h = 0, maxval = 1;
  if (!PnmNumber(d, size, pos, w) || !PnmNumber(d, size, pos, h)) return false;
  if (kind != 1 && kind != 4 && (!PnmNumber(d, size, pos, maxval) || maxval == 0 || maxval > 65535)) return false;
  const uint32_t sampleBytes = maxval > 255 ? 2 : 1;
  const uint32_t samples = (kind == 3 || kind == 6) ? 3 : 1;
  out.width = w;
  out.height = h;
  out.libraryBytesPerPixel = (kind == 1 || kind == 4) ? 1 : samples * sampleBytes;
  // A binary file holds its samples after one whitespace byte: a shorter one is cut off.
  if (kind >= 4 && w != 0 && h != 0) {
    const uint64_t rowBytes = kind == 4 ? (w + 7) / 8 : w * samples * sampleBytes;
    if (pos + 1 > size || rowBytes > (size - pos - 1) / h) return false;
  }
  return true;
}

bool ReadTga(const uint8_t* d, uint64_t size, DeclaredImage& out) {
  if (size < 18) return false;
  const uint32_t idLen = d[0], mapType = d[1], type = d[2];
  const uint32_t mapLen = Le16(d + 5), mapBits = d[7];
  const uint32_t w = Le16(d + 12), h = Le16(d + 14), depth = d[16];
  if (mapType > 1) return false;
  if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11) return false;
  if (depth == 0 || depth > 32) return false;
  out.width = w;
  out.height = h;
  out.libraryBytesPerPixel = TgaLibraryBytesPerPixel(type, depth);
  const uint64_t head = 18ull + idLen + (mapType ? uint64_t(mapLen) * ((mapBits + 7) / 8) : 0);
  if (head > size) return false;
  if (w == 0 || h == 0) return true;
  const uint64_t pixelBytes = (depth + 7) / 8, pixels = uint64_t(w) * h;
  // Uncompressed pixels follow the header and the colour map: a shorter file is cut off.
  if (type <= 3) return pixels * pixelBytes <= size - head;
  // Run-length packets must cover every pixel (FreeImage would leave the rest blank) and
  // none may reach past the last one.
  uint64_t pos = head, covered = 0;
  while (covered < pixels) {
    if (pos >= size) return false;
    const uint8_t packet = d[pos++];
    const uint64_t count = (packet & 0x7F) + 1ull;
    if (count > pixels - covered) return false;
    const uint64_t bytes = (packet & 0x80) ? pixelBytes : count * pixelBytes;
    if (bytes > size - pos) return false;
    pos += bytes;
    covered += count;
  }
  return true;
}

bool ReadPcx(const uint8_t* d, uint64_t size, DeclaredImage& out) {
  if (size < 128 || d[0] != 0x0A) return false;
  const uint32_t xmin = Le16(d + 4), ymin = Le16(d + 6), xmax = Le16(d + 8), ymax = Le16(d + 10);
  if (xmax < xmin || ymax < ymin) return false;
  out.width = uint64_t(xmax) - xmin + 1;
  out.height = uint64_t(ymax) - ymin + 1;
  const uint32_t planes = std::max<uint32_t>(1, d[65]);
  const uint32_t bits = uint32_t(d[3]) * planes;
  out.libraryBytesPerPixel = std::max(1u, std::min(4u, (bits + 7) / 8));
  // The scan lines (bytes per line x planes each) must all be in the file, run-length
  // coded or not (FreeImage would leave the missing rows blank).
  const uint64_t total = uint64_t(Le16(d + 66)) * planes * out.height;
  uint64_t pos = 128;
  if (d[2] == 0) return total <= size - pos;
  uint64_t produced = 0;
  while (produced < total) {
    if (pos >= size) return false;
    const uint8_t b = d[pos++];
    if (b >= 0xC0) {
      if (pos >= size) return false;
      ++pos;
      produced += b & 0x3F;
    } else {
      ++produced;
    }
  }
  return true;
}

// Radiance: text lines up to an empty one, then the resolution line "-Y H +X W".
bool ReadRadiance(const uint8_t* d, uint64_t size, DeclaredImage& out) {
  const uint64_t limit = std::min<uint64_t>(size, 65536);
  uint64_t pos = 0;
  bool blank = false;
  while (pos < limit && !blank) {
    uint64_t end = pos;
    while (end < limit && d[end] != '\n') ++end;
    if (end >= limit) return false;
    blank = end == pos;
    pos = end + 1;
  }
  if (!blank) return false;
  uint64_t end = pos;
  while (end < limit && d[end] != '\n') ++end;
  const std::string line(reinterpret_cast<const char*>(d + pos), static_cast<size_t>(end - pos));
  char a[3] = {}, b[3] = {};
  unsigned long n1 = 0, n2 = 0;
  if (std::sscanf(line.c_str(), "%2s %lu %2s %lu", a, &n1, b, &n2) != 4) return false;
  const bool yFirst = a[1] == 'Y';
  out.width = yFirst ? n2 : n1;
  out.height = yFirst ? n1 : n2;
  out.libraryBytesPerPixel = 12;  // FreeImage's float RGB
  if (out.width == 0 || out.height == 0 || out.width > 65536 || out.height > 65536) return true;
  // The fewest bytes the scan lines can take: run-length lines (widths 8..32767) hold at
  // least their 4-byte start and one run of 127 values per channel and 127 pixels; other
  // lines are 4 bytes a pixel. A file with less is cut off.
  const uint64_t left = end < size ? size - end - 1 : 0;
  const uint64_t lineBytes =
      (out.width >= 8 && out.width <= 0x7FFF) ? 4 + 8 * ((out.width + 126) / 127) : out.width * 4;
  return lineBytes * out.height <= left;
}

bool ReadPsd(const uint8_t* d, uint64_t size, DeclaredImage& out) {
  if (size < 26 || std::memcmp(d, "8BPS", 4) != 0) return false;
  const uint32_t channels = Be16(d + 12), depth = Be16(d + 22);
  out.height = Be32(d + 14);
  out.width = Be32(d + 18);
  out.libraryBytesPerPixel = std::max(1u, std::min(channels, 56u) * std::max(8u, depth) / 8);
  return true;
}

bool ReadDds(const uint8_t* d, uint64_t size, DeclaredImage& out) {
  if (size < 20 || std::memcmp(d, "DDS ", 4) != 0) return false;
  out.height = Le32(d + 12);
  out.width = Le32(d + 16);
  out.libraryBytesPerPixel = 4;
  return true;
}

}  // namespace

// OpenEXR reads the value of a known attribute type by its own layout, whatever size the
// header declares for it: a value whose declared size differs from that layout (or a
// channel list that does not end where its value ends) would make it read on into the
// following bytes as further attributes.
bool ExrValueMatchesType(const uint8_t* type, uint64_t typeLen, const uint8_t* v, uint64_t len) {
  const std::string t(reinterpret_cast<const char*>(type), static_cast<size_t>(typeLen));
  static const struct {
    const char* name;
    uint64_t bytes;
  } kFixed[] = {{"box2i", 16}, {"box2f", 16}, {"float", 4},       {"double", 8},   {"int", 4},
                {"v2i", 8},    {"v2f", 8},    {"v2d", 16},        {"v3i", 12},     {"v3f", 12},
                {"v3d", 24},   {"m33f", 36},  {"m33d", 72},       {"m44f", 64},    {"m44d", 128},
                {"compression", 1}, {"lineOrder", 1}, {"envmap", 1}, {"deepImageState", 1},
                {"chromaticities", 32}, {"keycode", 28}, {"timecode", 8}, {"rational", 8}, {"tiledesc", 9}};
  for (const auto& f : kFixed)
    if (t == f.name) return len == f.bytes;
  if (t == "chlist") {
    // Entries of name NUL and 16 bytes, then an empty name exactly at the end.
    uint64_t pos = 0;
    for (;;) {
      if (pos >= len) return false;
      if (v[pos] == 0) return pos + 1 == len;
      const void* nul = std::memchr(v + pos, 0, static_cast<size_t>(len - pos));
      if (!nul) return false;
      pos = static_cast<uint64_t>(static_cast<const uint8_t*>(nul) - v) + 1 + 16;
    }
  }
  if (t == "preview") return len >= 8 && uint64_t(Le32(v)) * Le32(v + 4) * 4 == len - 8;
  return true;  // read by its declared size
}

bool ReadExrDataWindow(const uint8_t* d, uint64_t size, uint64_t& width, uint64_t& height) {
  if (!d || size < 8 || Le32(d) != 20000630u) return false;
  uint64_t pos = 8;
  bool found = false;
  // Attributes: name NUL, type NUL, 32-bit size, value; an empty name ends the header. Every
  // value must lie in the file (OpenEXR allocates an attribute's declared size before
  // reading it), and the header must end.
  for (int count = 0; count < 4096; ++count) {
    if (pos >= size) return false;
    const uint8_t* name = d + pos;
    if (*name == 0) return found;
    const void* nul = std::memchr(name, 0, static_cast<size_t>(std::min<uint64_t>(size - pos, 256)));
    if (!nul) return false;
    const uint64_t nameLen = static_cast<const uint8_t*>(nul) - name;
    pos += nameLen + 1;
    if (pos >= size) return false;
    const void* tnul = std::memchr(d + pos, 0, static_cast<size_t>(std::min<uint64_t>(size - pos, 256)));
    if (!tnul) return false;
    const uint64_t typeLen = static_cast<const uint8_t*>(tnul) - (d + pos);
    const uint8_t* type = d + pos;
    const bool box = typeLen == 5 && std::memcmp(type, "box2i", 5) == 0;
    pos += typeLen + 1;
    if (pos + 4 > size) return false;
    const uint64_t len = Le32(d + pos);
    pos += 4;
    if (len > size - pos || !ExrValueMatchesType(type, typeLen, d + pos, len)) return false;
    if (box && nameLen == 10 && std::memcmp(name, "dataWindow", 10) == 0) {
      if (len != 16) return false;
      const int64_t x0 = static_cast<int32_t>(Le32(d + pos)), y0 = static_cast<int32_t>(Le32(d + pos + 4));
      const int64_t x1 = static_cast<int32_t>(Le32(d + pos + 8)), y1 = static_cast<int32_t>(Le32(d + pos + 12));
      if (x1 < x0 || y1 < y0) return false;
      width = static_cast<uint64_t>(x1 - x0) + 1;
      height = static_cast<uint64_t>(y1 - y0) + 1;
      found = true;
    }
    pos += len;
  }
  return false;
}

bool ReadDeclaredImage(const uint8_t* data, uint64_t size, int format, DeclaredImage& out) {
  if (!data) return false;
  switch (format) {
    case FIF_PBM: case FIF_PBMRAW: case FIF_PGM: case FIF_PGMRAW: case FIF_PPM: case FIF_PPMRAW:
      return ReadPnm(data, size, out);
    case FIF_TARGA: return ReadTga(data, size, out);
    case FIF_PCX: return ReadPcx(data, size, out);
    case FIF_HDR: return ReadRadiance(data, size, out);
    case FIF_PSD: return ReadPsd(data, size, out);
    case FIF_DDS: return ReadDds(data, size, out);
    case FIF_EXR:
      out.libraryBytesPerPixel = 16;  // FreeImage's float RGBA
      return ReadExrDataWindow(data, size, out.width, out.height);
    default: return false;
  }
}

uint64_t DeclaredImagePeakBytes(const DeclaredImage& d) {
  // The library's bitmap lives until the 8-bit picture is copied out of it, and a bitmap
  // of another layout is first converted into a 32-bit one, which replaces it.
  const uint64_t perPixel = std::max<uint64_t>(d.libraryBytesPerPixel, 4) + 4;
  return d.width * d.height * perPixel;  // both sides are below 2^31 once allowed: no overflow
}

bool DeclaredImageFitsBudget(const DeclaredImage& d) {
  if (!ImageSizeAllowed(d.width, d.height)) return false;
  const uint64_t budget = ImageMemoryBudget();
  const uint64_t peak = DeclaredImagePeakBytes(d);
  if (peak <= budget) return true;
  perf::Log("decode", "freeimage refuse %llux%llu peak=%lluMB budget=%lluMB", static_cast<unsigned long long>(d.width),
            static_cast<unsigned long long>(d.height), static_cast<unsigned long long>(peak >> 20),
            static_cast<unsigned long long>(budget >> 20));
  return false;
}

namespace {

// Whether one run-length row of `len` bytes unpacks to exactly `rowBytes` bytes with every
// packet inside the row. FreeImage fills each row until it is full, whatever length the
// table gives, and reads on past the row's bytes and its buffer when they run short.
bool PackBitsRowExact(const uint8_t* p, uint64_t len, uint64_t rowBytes) {
  uint64_t pos = 0, produced = 0;
  while (produced < rowBytes) {
    if (pos >= len) return false;
    const uint8_t n = p[pos++];
    uint64_t count = 0;
    if (n < 128) {
      count = n + 1ull;
      if (count > len - pos) return false;
      pos += count;
    } else if (n > 128) {
      count = 257ull - n;
      if (pos >= len) return false;
      ++pos;
    } else {
      continue;  // 128: no operation
    }
    if (count > rowBytes - produced) return false;
    produced += count;
  }
  // Only no-operation bytes may follow the full row: the library runs on through the
  // row's remaining packets and writes past the row for any that is not one.
  for (; pos < len; ++pos)
    if (p[pos] != 128) return false;
  return true;
}

}  // namespace

bool PsdLooksComplete(const uint8_t* d, uint64_t size) {
  if (!d || size < 40 || std::memcmp(d, "8BPS", 4) != 0) return false;
  const uint32_t version = Be16(d + 4);
  if (version != 1 && version != 2) return false;
  const bool psb = version == 2;
  const uint64_t channels = Be16(d + 12), height = Be32(d + 14), width = Be32(d + 18), depth = Be16(d + 22);
  const uint64_t maxSide = psb ? 300000 : 30000;
  if (channels < 1 || channels > 56) return false;
  if (height == 0 || width == 0 || height > maxSide || width > maxSide) return false;
  if (depth != 1 && depth != 8 && depth != 16 && depth != 32) return false;
  uint64_t pos = 26;
  for (int section = 0; section < 3; ++section) {
    const bool wide = psb && section == 2;
    const uint64_t lenBytes = wide ? 8 : 4;
    if (lenBytes > size - pos) return false;
    const uint64_t len = wide ? Be64(d + pos) : Be32(d + pos);
    pos += lenBytes;
    if (len > size - pos) return false;
    pos += len;
  }
  if (2 > size - pos) return false;
  const uint32_t compression = Be16(d + pos);
  pos += 2;
  const uint64_t left = size - pos;
  switch (compression) {
    case 0: {
      const uint64_t rowBytes = (width * depth + 7) / 8;
      return channels * height * rowBytes <= left;  // each factor is small: no overflow
    }
    case 1: {
      const uint64_t entries = channels * height, entryBytes = psb ? 4 : 2;
      if (entries * entryBytes > left) return false;
      const uint8_t* table = d + pos;
      const uint64_t rowBytes = (width * depth + 7) / 8;
      uint64_t at = entries * entryBytes;
      for (uint64_t i = 0; i < entries; ++i) {
        const uint64_t len = psb ? Be32(table + i * 4) : Be16(table + i * 2);
        if (len > left - at || !PackBitsRowExact(table + at, len, rowBytes)) return false;
        at += len;
      }
      return true;
    }
    case 2:
    case 3: return left >= 1;
    default: return false;
  }
}

void EnsureFreeImageInitialised() {
  std::call_once(freeImageOnce, [] {
    FreeImage_Initialise(FALSE);
    // JPEG XR reaches the picture through the platform imaging component instead.
    FreeImage_SetPluginEnabled(FIF_JXR, FALSE);
    freeImageInitialised.store(true, std::memory_order_release);
  });
}

void ShutDownFreeImage() {
  if (freeImageInitialised.exchange(false, std::memory_order_acq_rel)) FreeImage_DeInitialise();
}

bool FreeImageInitialised() { return freeImageInitialised.load(std::memory_order_acquire); }

namespace {

struct FloatRows {
  FIBITMAP* dib;
  uint32_t height;
};

const float* FreeImageFloatRow(void* context, uint32_t row) {
  const auto* c = static_cast<const FloatRows*>(context);
  if (row >= c->height) return nullptr;
  return reinterpret_cast<const float*>(FreeImage_GetScanLine(c->dib, static_cast<int>(c->height - 1 - row)));
}

uint8_t AlphaByte(float a) {
  if (!(a >= 0.0f) || std::isinf(a)) return 0;  // NaN, negative or infinite
  if (a > 1.0f) return 255;
  return static_cast<uint8_t>(std::floor(a * 255.0f + 0.5f));
}

}  // namespace

bool DecodeFreeImageFloat(FIBITMAP* dib, bool hasAlpha, ImageData& out, const CancelToken* cancel) {
  if (!dib) return false;
  const uint32_t w = FreeImage_GetWidth(dib), h = FreeImage_GetHeight(dib);
  if (!ImageSizeAllowed(w, h)) return false;
  std::shared_ptr<uint8_t[]> px = AllocatePixels(uint64_t(w) * h * 4);
  if (!px) return false;
  const uint32_t channels = hasAlpha ? 4 : 3;
  bool translucent = false;
  for (uint32_t i = 0; i < h; ++i) {
    if ((i & 63) == 0 && IsCancelled(cancel)) return false;
    const float* src = reinterpret_cast<const float*>(FreeImage_GetScanLine(dib, static_cast<int>(h - 1 - i)));
    uint8_t* dst = px.get() + size_t(i) * w * 4;
    for (uint32_t x = 0; x < w; ++x, src += channels, dst += 4) {
      ToneMapPixelToSdr(src[0], src[1], src[2], dst);  // writes B, G, R
      dst[3] = hasAlpha ? AlphaByte(src[3]) : 255;
      translucent |= dst[3] != 255;
    }
  }
  if (translucent) PremultiplyBgra(px.get(), w, h, w * 4);
  TakeDecodedPicture(out, std::move(px), w, h);
  // The half-float plane (8 bytes a pixel) is built beside the library's bitmap and the
  // picture only when all three fit the budget; the picture is shown without it otherwise.
  bool wantPlane = hdrDecodeOn.load(std::memory_order_relaxed) && ThreadDecodeContext().hdrSplitSuppression == 0;
  const uint64_t withPlane = uint64_t(w) * h * (channels * 4 + 4 + 8), budget = ImageMemoryBudget();
  if (wantPlane && withPlane > budget) {
    perf::Log("hdr", "hdr-float skip budget %ux%u (%lluMB > %lluMB)", w, h,
              static_cast<unsigned long long>(withPlane >> 20), static_cast<unsigned long long>(budget >> 20));
    wantPlane = false;
  }
  if (wantPlane) {
    Mat3 gamut;
    const Mat3* g = nullptr;
    const FIICCPROFILE* prof = FreeImage_GetICCProfile(dib);
    if (prof && prof->data && prof->size > 0 &&
        IccToLinearSrgbMatrix(static_cast<const uint8_t*>(prof->data), prof->size, gamut))
      g = &gamut;
    FloatRows rows{dib, h};
    BuildHdrPlane(out, w, h, channels, FreeImageFloatRow, &rows, g, hdrDecodeBoost.load(std::memory_order_relaxed),
                  false, "hdr-float", cancel);
  }
  return true;
}

namespace {

// The file loaded by the library, or null. The header's size is checked before the library
// allocates anything for it. Only the formats this decoder serves, whose headers are weighed
// here, reach the library: whatever else FreeImage detects (icons, bitmaps and the like) is
// the platform imaging component's. TGA reaches the library only in the uncompressed form
// its reader takes safely.
FIBITMAP* LoadCheckedBitmap(const uint8_t* data, uint64_t size, int format) {
  EnsureFreeImageInitialised();
  FIMEMORY* stream = FreeImage_OpenMemory(const_cast<BYTE*>(data), static_cast<DWORD>(size));
  if (!stream) return nullptr;
  FREE_IMAGE_FORMAT fif = static_cast<FREE_IMAGE_FORMAT>(format);
  if (format == kFreeImageDetect) fif = FreeImage_GetFileTypeFromMemory(stream, 0);
  if (fif == FIF_UNKNOWN || (fif == FIF_PSD && !PsdLooksComplete(data, size))) {
    FreeImage_CloseMemory(stream);
    return nullptr;
  }
  DeclaredImage declared;
  if (!ReadDeclaredImage(data, size, fif, declared) || !DeclaredImageFitsBudget(declared)) {
    FreeImage_CloseMemory(stream);
    return nullptr;
  }
  std::vector<uint8_t> tga;
  if (fif == FIF_TARGA) {
    if (!RewriteTgaForFreeImage(data, size, tga) || tga.size() > 0xFFFFFFFFull) {
      FreeImage_CloseMemory(stream);
      return nullptr;
    }
    if (!tga.empty()) {
      FreeImage_CloseMemory(stream);
      stream = FreeImage_OpenMemory(tga.data(), static_cast<DWORD>(tga.size()));
      if (!stream) return nullptr;
    }
  }
  FIBITMAP* dib = FreeImage_LoadFromMemory(fif, stream, 0);
  FreeImage_CloseMemory(stream);
  return dib;
}

// The bitmap's ICC profile for the colour step: only with colour management on, and never a
// CMYK one.
std::vector<uint8_t> FreeImageIccForColourStep(FIBITMAP* dib) {
  std::vector<uint8_t> icc;
  if (colorManagementOn.load(std::memory_order_acquire)) {
    const FIICCPROFILE* prof = FreeImage_GetICCProfile(dib);
    if (prof && prof->data && prof->size > 127 && !(prof->flags & FIICC_COLOR_IS_CMYK)) {
      try {
        icc.assign(static_cast<const uint8_t*>(prof->data), static_cast<const uint8_t*>(prof->data) + prof->size);
      } catch (...) {
        icc.clear();
      }
    }
  }
  return icc;
}

// The bitmap as 32-bit BGRA in place of the one loaded.
bool ConvertToBgra32(BitmapOwner& bmp, FREE_IMAGE_TYPE type) {
  if (type == FIT_RGB16 || type == FIT_RGBA16) {
    // 16-bit colour channels: FreeImage's 32-bit conversion keeps each channel's top 8 bits.
    FIBITMAP* b32 = FreeImage_ConvertTo32Bits(bmp.dib);
    if (!b32) return false;
    bmp.Reset(b32);
  } else if (type != FIT_BITMAP) {
    FIBITMAP* std8 = FreeImage_ConvertToStandardType(bmp.dib, TRUE);
    if (!std8) return false;
    bmp.Reset(std8);
  }
  if (FreeImage_GetBPP(bmp.dib) != 32) {
    FIBITMAP* b32 = FreeImage_ConvertTo32Bits(bmp.dib);
    if (!b32) return false;
    bmp.Reset(b32);
  }
  return true;
}

// The bitmap's bottom-up rows into `px` top-down; false on a cancel. `translucent` tells
// whether any alpha is below 255.
bool CopyRowsTopDown(FIBITMAP* dib, uint32_t w, uint32_t h, uint8_t* px, const CancelToken* cancel,
                     bool& translucent) {
  translucent = false;
  for (uint32_t i = 0; i < h; ++i) {
    if ((i & 255) == 0 && IsCancelled(cancel)) return false;
    const uint8_t* src = FreeImage_GetScanLine(dib, static_cast<int>(h - 1 - i));
    uint8_t* dst = px + size_t(i) * w * 4;
    std::memcpy(dst, src, size_t(w) * 4);
    if (!translucent)
      for (uint32_t x = 0; x < w; ++x)
        if (dst[x * 4 + 3] != 255) {
          translucent = true;
          break;
        }
  }
  return true;
}

}  // namespace

bool FreeImageDecoder::DecodeFile(const std::wstring& path, uint32_t maxW, uint32_t maxH, ScaleMode mode,
                                  ImageData& out, const CancelToken* cancel) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes, nullptr, cancel)) return false;
  return DecodeMemory(bytes.data(), bytes.size(), maxW, maxH, mode, out, cancel);
}

bool FreeImageDecoder::DecodeMemory(const uint8_t* data, uint64_t size, uint32_t, uint32_t, ScaleMode,
                                    ImageData& out, const CancelToken* cancel) {
  convertMs = 0;
  if (!data || size == 0 || (inputLimit_ != 0 && size > inputLimit_)) return false;
  if (size > 13 && std::memcmp(data, "qoif", 4) == 0) return DecodeQoi(data, size, out, cancel, &convertMs);
  if (size > 0xFFFFFFFFull) return false;  // FreeImage's memory streams hold at most 4 GiB

  BitmapOwner bmp;
  bmp.dib = LoadCheckedBitmap(data, size, format_);
  if (!bmp.dib) return false;
  if (IsCancelled(cancel)) return false;

  const FREE_IMAGE_TYPE type = FreeImage_GetImageType(bmp.dib);
  if (type == FIT_RGBF || type == FIT_RGBAF) {
    const double t0 = perf::NowMs();
    const bool ok = DecodeFreeImageFloat(bmp.dib, type == FIT_RGBAF, out, cancel);
    convertMs = perf::NowMs() - t0;
    return ok;
  }

  const std::vector<uint8_t> icc = FreeImageIccForColourStep(bmp.dib);
  if (!ConvertToBgra32(bmp, type)) return false;
  const uint32_t w = FreeImage_GetWidth(bmp.dib), h = FreeImage_GetHeight(bmp.dib);
  if (!ImageSizeAllowed(w, h)) return false;
  std::shared_ptr<uint8_t[]> px = AllocatePixels(uint64_t(w) * h * 4);
  if (!px) return false;
  bool translucent = false;
  if (!CopyRowsTopDown(bmp.dib, w, h, px.get(), cancel, translucent)) return false;
  if (!icc.empty()) {
    const double t0 = perf::NowMs();
    const bool applied =
        ApplyIccProfile(px.get(), w, h, static_cast<int32_t>(w * 4), icc.data(), icc.size(), kDeferUntaggedToCaller);
    perf::Log("decode", "freeimage icc %zuB applied=%d", icc.size(), applied ? 1 : 0);
    convertMs += perf::NowMs() - t0;
  }
  if (translucent) {
    const double t0 = perf::NowMs();
    PremultiplyBgra(px.get(), w, h, w * 4);
    convertMs += perf::NowMs() - t0;
  }
  TakeDecodedPicture(out, std::move(px), w, h);
  return !IsCancelled(cancel);
}

}  // namespace vrellcore
