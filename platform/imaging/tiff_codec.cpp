// TIFF through libtiff: 8-bit pictures through its RGBA interface in bands of rows;
// 16- and 32-bit floating-point RGB(A) as half and float pixel formats.
#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/imaging/codecs.h"

namespace plat::imaging::detail {

constexpr uint16_t kMaxTiffChannels = 8;
constexpr uint64_t kTiffRgbaBandBytes = 32ull << 20;  // 32 MiB of RGBA rows decoded at once

namespace {

std::atomic<uint64_t> g_rgbaReads{0};

struct Mem {
  const uint8_t* d;
  size_t n;
  toff_t pos = 0;
};

tmsize_t ReadProc(thandle_t h, void* buf, tmsize_t len) {
  auto* m = static_cast<Mem*>(h);
  if (m->pos >= m->n) return 0;
  const size_t take = std::min<size_t>(static_cast<size_t>(len), m->n - m->pos);
  std::memcpy(buf, m->d + m->pos, take);
  m->pos += take;
  return static_cast<tmsize_t>(take);
}
tmsize_t WriteProc(thandle_t, void*, tmsize_t) { return 0; }
toff_t SeekProc(thandle_t h, toff_t off, int whence) {
  auto* m = static_cast<Mem*>(h);
  toff_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->pos : m->n;
  m->pos = base + off;
  return m->pos;
}
int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t h) { return static_cast<Mem*>(h)->n; }
int MapProc(thandle_t h, void** base, toff_t* size) {
  auto* m = static_cast<Mem*>(h);
  *base = const_cast<uint8_t*>(m->d);
  *size = m->n;
  return 1;
}
void UnmapProc(thandle_t, void*, toff_t) {}

void Quiet() {
  static std::once_flag once;
  std::call_once(once, [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
  });
}

class TiffFrame : public Frame {
 public:
  TiffFrame(const uint8_t* d, size_t n) : mem_{d, n} {}
  ~TiffFrame() override {
    if (rgbaBegun_) TIFFRGBAImageEnd(&img_);
    if (tif_) TIFFClose(tif_);
  }
  bool Open() {
    Quiet();
    tif_ = TIFFClientOpen("mem", "rm", &mem_, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc, UnmapProc);
    if (!tif_) return false;
    uint32_t w = 0, h = 0;
    TIFFGetField(tif_, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif_, TIFFTAG_IMAGELENGTH, &h);
    if (!SizeOk(w, h)) return false;
    w_ = w, h_ = h;
    uint32_t iccLen = 0;
    void* icc = nullptr;
    if (TIFFGetField(tif_, TIFFTAG_ICCPROFILE, &iccLen, &icc) && icc && iccLen > 0)
      profiles_.emplace_back(static_cast<uint8_t*>(icc), static_cast<uint8_t*>(icc) + iccLen);
    uint16_t format = SAMPLEFORMAT_UINT, bits = 8, spp = 1, planar = PLANARCONFIG_CONTIG, photo = 0;
    TIFFGetFieldDefaulted(tif_, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tif_, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif_, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif_, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetField(tif_, TIFFTAG_PHOTOMETRIC, &photo);
    // The imaging component's pixel layouts have at most 8 channels. A damaged file that
    // declares thousands would otherwise keep libtiff busy for seconds on rows it lacks.
    if (spp == 0 || spp > kMaxTiffChannels) return false;
    if (format == SAMPLEFORMAT_IEEEFP && (bits == 16 || bits == 32) && (spp == 3 || spp == 4) &&
        planar == PLANARCONFIG_CONTIG && photo == PHOTOMETRIC_RGB) {
      uint16_t extra = 0;
      uint16_t* kinds = nullptr;
      const bool assoc = spp == 4 && TIFFGetField(tif_, TIFFTAG_EXTRASAMPLES, &extra, &kinds) && extra >= 1 &&
                         kinds[0] == EXTRASAMPLE_ASSOCALPHA;
      if (bits == 32)
        fmt_ = spp == 4 ? (assoc ? kFormat128bppPRGBAFloat : kFormat128bppRGBAFloat) : kFormat96bppRGBFloat;
      else
        fmt_ = spp == 4 ? (assoc ? kFormat64bppPRGBAHalf : kFormat64bppRGBAHalf) : kFormat48bppRGBHalf;
      native_ = true;
      return true;
    }
    char msg[1024];
    if (!TIFFRGBAImageOK(tif_, msg) || !TIFFRGBAImageBegin(&img_, tif_, 0, msg)) return false;
    rgbaBegun_ = true;
    fmt_ = kFormat32bppPBGRA;
    return true;
  }
  uint32_t Width() const override { return w_; }
  uint32_t Height() const override { return h_; }
  PixelFormat Format() const override { return fmt_; }
  const std::vector<std::vector<uint8_t>>& ColorContexts() const override { return profiles_; }
  uint32_t Directories() const { return std::max<uint32_t>(1, TIFFNumberOfDirectories(tif_)); }

  bool CopyRows(uint32_t y, uint32_t count, uint8_t* buffer, size_t stride) override {
    if (static_cast<uint64_t>(y) + count > h_) return false;
    return native_ ? CopyNative(y, count, buffer, stride) : CopyRgba(y, count, buffer, stride);
  }

 private:
  // libtiff decodes a strip from its first row down to the rows asked for, so rows asked
  // for one at a time would decode a tall strip again for every row (minutes for a damaged
  // 300-byte file claiming 58367 x 1792 pixels in one strip). Rows are decoded in bands of
  // up to kTiffRgbaBandBytes and served from the band while they lie in it.
  bool CopyRgba(uint32_t y, uint32_t count, uint8_t* buffer, size_t stride) {
    if (y < rgbaBandY_ || static_cast<uint64_t>(y) + count > static_cast<uint64_t>(rgbaBandY_) + rgbaBandRows_) {
      const uint64_t rowBytes = static_cast<uint64_t>(w_) * 4;
      const uint32_t fit = static_cast<uint32_t>(std::max<uint64_t>(1, kTiffRgbaBandBytes / rowBytes));
      const uint32_t rows = std::max(count, std::min(h_ - y, fit));
      rgbaBandRows_ = 0;
      try {
        rgbaBand_.resize(static_cast<size_t>(w_) * rows);
      } catch (...) {
        return false;
      }
      img_.row_offset = static_cast<int>(y);
      img_.col_offset = 0;
      g_rgbaReads.fetch_add(1);
      if (!TIFFRGBAImageGet(&img_, rgbaBand_.data(), w_, rows)) return false;
      rgbaBandY_ = y;
      rgbaBandRows_ = rows;
    }
    // The band arrives bottom row first.
    for (uint32_t k = 0; k < count; ++k) {
      const uint32_t* s = rgbaBand_.data() + static_cast<size_t>(rgbaBandRows_ - 1 - (y + k - rgbaBandY_)) * w_;
      uint8_t* d = buffer + k * stride;
      for (uint32_t x = 0; x < w_; ++x) {
        const uint32_t v = s[x];
        d[x * 4] = static_cast<uint8_t>(TIFFGetB(v)), d[x * 4 + 1] = static_cast<uint8_t>(TIFFGetG(v));
        d[x * 4 + 2] = static_cast<uint8_t>(TIFFGetR(v)), d[x * 4 + 3] = static_cast<uint8_t>(TIFFGetA(v));
      }
    }
    return true;
  }
  bool CopyNative(uint32_t y, uint32_t count, uint8_t* buffer, size_t stride) {
    const size_t rowBytes = static_cast<size_t>(w_) * BytesPerPixel(fmt_);
    if (!TIFFIsTiled(tif_)) {
      for (uint32_t k = 0; k < count; ++k)
        if (TIFFReadScanline(tif_, buffer + k * stride, y + k, 0) < 0) return false;
      return true;
    }
    uint32_t tw = 0, th = 0;
    TIFFGetField(tif_, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(tif_, TIFFTAG_TILELENGTH, &th);
    if (tw == 0 || th == 0) return false;
    const uint32_t bpp = BytesPerPixel(fmt_);
    for (uint32_t k = 0; k < count; ++k) {
      const uint32_t row = y + k, band = row / th;
      if (band != bandIndex_) {
        try {
          band_.assign(rowBytes * th, 0);
          tile_.resize(static_cast<size_t>(TIFFTileSize(tif_)));
        } catch (...) {
          return false;
        }
        for (uint32_t tx = 0; tx < w_; tx += tw) {
          if (TIFFReadTile(tif_, tile_.data(), tx, band * th, 0, 0) < 0) return false;
          const uint32_t cw = std::min(tw, w_ - tx);
          for (uint32_t r = 0; r < th; ++r)
            std::memcpy(&band_[r * rowBytes + static_cast<size_t>(tx) * bpp], &tile_[static_cast<size_t>(r) * tw * bpp],
                        static_cast<size_t>(cw) * bpp);
        }
        bandIndex_ = band;
      }
      std::memcpy(buffer + k * stride, &band_[(row - band * th) * rowBytes], rowBytes);
    }
    return true;
  }

  Mem mem_;
  TIFF* tif_ = nullptr;
  TIFFRGBAImage img_{};
  bool rgbaBegun_ = false;
  bool native_ = false;
  uint32_t w_ = 0, h_ = 0;
  PixelFormat fmt_;
  uint32_t bandIndex_ = UINT32_MAX;
  std::vector<uint8_t> band_, tile_;
  uint32_t rgbaBandY_ = 0, rgbaBandRows_ = 0;
  std::vector<uint32_t> rgbaBand_;
  std::vector<std::vector<uint8_t>> profiles_;
};

}  // namespace

std::unique_ptr<Decoder> OpenTiff(const uint8_t* data, size_t size) {
  auto probe = std::make_unique<TiffFrame>(data, size);
  if (!probe->Open()) return nullptr;
  const uint32_t frames = probe->Directories();
  return MakeDecoder(Container::Tiff, frames, [data, size](uint32_t) -> std::unique_ptr<Frame> {
    auto f = std::make_unique<TiffFrame>(data, size);
    if (!f->Open()) return nullptr;
    return f;
  });
}

}  // namespace plat::imaging::detail

namespace plat::imaging {

uint64_t TiffRgbaReads() { return detail::g_rgbaReads.load(); }
void ResetTiffRgbaReads() { detail::g_rgbaReads.store(0); }

}  // namespace plat::imaging
