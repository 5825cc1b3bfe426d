// TIFF through libtiff: 8-bit pictures of interleaved samples in top-down strips are read
// in file order, scanline by scanline (each strip decoded once, one row held, so a strip
// whose data ends early stops there), or, with chroma subsampling, a strip at a time with
// TIFFReadEncodedStrip; both convert with the RGBA interface's own row routine. Other
// layouts (tiles, separate planes, other orientations) go through the RGBA interface one
// strip (or one row of tiles) at a time. The cost is linear in the rows.
// 16- and 32-bit floating-point RGB(A) as half and float pixel formats; other float
// layouts (64-bit samples, separate planes, grey) as 32-bit float RGB(A); float samples are
// display-encoded (sRGB unless a profile says otherwise), not linear light. libtiff itself
// never allocates more than the decode's memory limit at once, and a strip whose data
// ends early fails the rows it should have held.
#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/imaging/codecs.h"
#include "platform/imaging/tiff_float.h"

namespace plat::imaging::detail {

constexpr uint16_t kMaxTiffChannels = 8;
// Strips of subsampled samples above this go through the RGBA interface's bands instead.
constexpr uint64_t kBandBytes = 32ull << 20;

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
  TiffFrame(const uint8_t* d, size_t n, std::shared_ptr<DecodeLimits> limits) : mem_{d, n}, limits_(std::move(limits)) {}
  ~TiffFrame() override {
    if (rgbaBegun_) TIFFRGBAImageEnd(&img_);
    if (tif_) TIFFClose(tif_);
  }
  bool Open() {
    Quiet();
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    if (!opts) return false;
    const uint64_t cap = std::min<uint64_t>(limits_->memoryBytes, static_cast<uint64_t>(INT64_MAX));
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, static_cast<tmsize_t>(cap));
    tif_ = TIFFClientOpenExt("mem", "rm", &mem_, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc, UnmapProc,
                             opts);
    TIFFOpenOptionsFree(opts);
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
    // Other float layouts (64-bit samples, separate planes, grey) have no form in libtiff's
    // RGBA interface: they are read as 32-bit float RGB(A).
    if (TiffFloatRows::Takes(format, bits, spp, photo)) {
      if (!floats_.Open(tif_, w_, h_)) return false;
      fmt_ = floats_.Format();
      float_ = true;
      return true;
    }
    char msg[1024];
    if (!TIFFRGBAImageOK(tif_, msg) || !TIFFRGBAImageBegin(&img_, tif_, 1, msg)) return false;
    rgbaBegun_ = true;
    fmt_ = kFormat32bppPBGRA;
    if (TIFFIsTiled(tif_)) {
      uint32_t th = 0;
      TIFFGetField(tif_, TIFFTAG_TILELENGTH, &th);
      bandRows_ = th;
    } else {
      uint32_t rps = h_;
      TIFFGetFieldDefaulted(tif_, TIFFTAG_ROWSPERSTRIP, &rps);
      bandRows_ = rps;
    }
    bandRows_ = std::clamp<uint32_t>(bandRows_, 1, h_);
    uint16_t hs = 1, vs = 1;
    if (img_.photometric == PHOTOMETRIC_YCBCR) TIFFGetFieldDefaulted(tif_, TIFFTAG_YCBCRSUBSAMPLING, &hs, &vs);
    // One scanline at a time: strips of interleaved samples, rows stored top-down, one
    // row per sample row (no chroma subsampling), converted by libtiff's row routine.
    const bool topDownContig = !TIFFIsTiled(tif_) && img_.isContig && img_.put.contig &&
                               (img_.orientation == ORIENTATION_TOPLEFT || img_.orientation == 0);
    scanlines_ = topDownContig && hs == 1 && vs == 1;
    // Whole strips, converted a block of rows (the chroma subsampling's height) at a time.
    const tmsize_t stripBytes = TIFFStripSize(tif_), lineBytes = TIFFScanlineSize(tif_);
    blockRows_ = img_.photometric == PHOTOMETRIC_YCBCR ? std::max<uint16_t>(vs, 1) : 1;
    strips_ = topDownContig && !scanlines_ && stripBytes > 0 && lineBytes > 0 && bandRows_ % blockRows_ == 0 &&
              static_cast<uint64_t>(stripBytes) + static_cast<uint64_t>(w_) * blockRows_ * 4 <= kBandBytes;
    if (strips_) stripBytes_ = stripBytes, lineBytes_ = lineBytes;
    return true;
  }
  uint32_t Width() const override { return w_; }
  uint32_t Height() const override { return h_; }
  PixelFormat Format() const override { return fmt_; }
  // Float samples hold the file's own encoding, as libtiff's tools read them.
  bool DisplayEncoded() const override { return native_ || float_; }
  const std::vector<std::vector<uint8_t>>& ColorContexts() const override { return profiles_; }
  uint32_t Directories() const { return std::max<uint32_t>(1, TIFFNumberOfDirectories(tif_)); }

  bool CopyRows(uint32_t y, uint32_t count, uint8_t* buffer, size_t stride) override {
    if (static_cast<uint64_t>(y) + count > h_) return false;
    if (float_) return floats_.CopyRows(y, count, buffer, stride, *limits_);
    return native_ ? CopyNative(y, count, buffer, stride) : CopyRgba(y, count, buffer, stride);
  }

 private:
  // libtiff's RGBA interface decodes a strip from its first row down to the rows asked
  // for, so rows asked one at a time would decode a tall strip again for every row
  // (minutes for a damaged 300-byte file claiming 58367 x 1792 pixels in one strip).
  // Where the layout allows, strips are read on in file order (scanline by scanline, or a
  // whole subsampled strip at a time); otherwise a strip's rows are decoded as one band
  // and served from it while they lie in it.
  bool CopyRgba(uint32_t y, uint32_t count, uint8_t* buffer, size_t stride) {
    if (scanlines_) return CopyScanlines(y, count, buffer, stride);
    if (strips_) return CopyStrips(y, count, buffer, stride);
    const uint64_t bandBytes = static_cast<uint64_t>(w_) * bandRows_ * 4;
    if (bandBytes > limits_->memoryBytes) return false;
    for (uint32_t k = 0; k < count; ++k) {
      const uint32_t row = y + k, band = row / bandRows_;
      if (band != bandIndex_ && !ReadBand(band)) return false;
      // The band arrives bottom row first.
      const uint32_t rows = std::min(bandRows_, h_ - band * bandRows_);
      const uint32_t* s = raster_.data() + static_cast<size_t>(rows - 1 - (row - band * bandRows_)) * w_;
      PackRow(s, buffer + k * stride);
    }
    return true;
  }
  bool ReadBand(uint32_t band) {
    if (limits_->Stopped()) return false;
    bandIndex_ = UINT32_MAX;
    const uint32_t first = band * bandRows_, rows = std::min(bandRows_, h_ - first);
    try {
      raster_.resize(static_cast<size_t>(w_) * rows);
    } catch (...) {
      return false;
    }
    NoteRowBufferBytes(raster_.size() * 4);
    img_.row_offset = static_cast<int>(first);
    img_.col_offset = 0;
    g_rgbaReads.fetch_add(1);
    if (!TIFFRGBAImageGet(&img_, raster_.data(), w_, rows)) return false;
    bandIndex_ = band;
    return true;
  }
  // Rows from whole strips: a strip is decoded when its first asked row lies in it (an
  // earlier row asks it again), so rows asked in order decode every strip once.
  bool CopyStrips(uint32_t y, uint32_t count, uint8_t* buffer, size_t stride) {
    for (uint32_t k = 0; k < count; ++k) {
      const uint32_t row = y + k, strip = row / bandRows_, first = strip * bandRows_;
      if (strip != bandIndex_ && !ReadStrip(strip)) return false;
      const uint32_t block = first + (row - first) / blockRows_ * blockRows_;
      if (block != blockIndex_) {
        const uint32_t rows = std::min(blockRows_, h_ - block);
        // The row routine writes the block's rows top-down when no skew is asked.
        (*img_.put.contig)(&img_, raster_.data(), 0, block, w_, rows, 0, 0,
                           strip_.data() + static_cast<size_t>(block - first) * static_cast<size_t>(lineBytes_));
        blockIndex_ = block;
      }
      PackRow(raster_.data() + static_cast<size_t>(row - block) * w_, buffer + k * stride);
    }
    return true;
  }
  bool ReadStrip(uint32_t strip) {
    if (limits_->Stopped()) return false;
    bandIndex_ = blockIndex_ = UINT32_MAX;
    if (static_cast<uint64_t>(stripBytes_) > limits_->memoryBytes) return false;
    try {
      strip_.resize(static_cast<size_t>(stripBytes_));
      raster_.resize(static_cast<size_t>(w_) * blockRows_);
    } catch (...) {
      return false;
    }
    NoteRowBufferBytes(strip_.size() + raster_.size() * 4);
    g_rgbaReads.fetch_add(1);
    if (TIFFReadEncodedStrip(tif_, strip, strip_.data(), stripBytes_) < 0) return false;
    bandIndex_ = strip;
    return true;
  }
  bool CopyScanlines(uint32_t y, uint32_t count, uint8_t* buffer, size_t stride) {
    try {
      if (line_.empty()) line_.resize(static_cast<size_t>(TIFFScanlineSize(tif_)));
      raster_.resize(w_);
    } catch (...) {
      return false;
    }
    if (line_.empty()) return false;
    NoteRowBufferBytes(line_.size() + raster_.size() * 4);
    for (uint32_t k = 0; k < count; ++k) {
      const uint32_t row = y + k;
      if ((row & 63) == 0 && limits_->Stopped()) return false;
      // libtiff decodes on from the row before, or starts the strip again for an earlier row.
      if (row % bandRows_ == 0 || row != nextLine_) g_rgbaReads.fetch_add(1);
      nextLine_ = UINT32_MAX;
      if (TIFFReadScanline(tif_, line_.data(), row, 0) < 0) return false;
      nextLine_ = row + 1;
      (*img_.put.contig)(&img_, raster_.data(), 0, y + k, w_, 1, 0, 0, line_.data());
      PackRow(raster_.data(), buffer + k * stride);
    }
    return true;
  }
  void PackRow(const uint32_t* s, uint8_t* d) const {
    for (uint32_t x = 0; x < w_; ++x) {
      const uint32_t v = s[x];
      d[x * 4] = static_cast<uint8_t>(TIFFGetB(v)), d[x * 4 + 1] = static_cast<uint8_t>(TIFFGetG(v));
      d[x * 4 + 2] = static_cast<uint8_t>(TIFFGetR(v)), d[x * 4 + 3] = static_cast<uint8_t>(TIFFGetA(v));
    }
  }
  bool CopyNative(uint32_t y, uint32_t count, uint8_t* buffer, size_t stride) {
    const size_t rowBytes = static_cast<size_t>(w_) * BytesPerPixel(fmt_);
    if (!TIFFIsTiled(tif_)) {
      for (uint32_t k = 0; k < count; ++k) {
        if (((y + k) & 63) == 0 && limits_->Stopped()) return false;
        if (TIFFReadScanline(tif_, buffer + k * stride, y + k, 0) < 0) return false;
      }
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
        if (limits_->Stopped() || rowBytes * th > limits_->memoryBytes) return false;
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
  std::shared_ptr<DecodeLimits> limits_;
  TIFF* tif_ = nullptr;
  TIFFRGBAImage img_{};
  bool rgbaBegun_ = false;
  bool native_ = false;
  bool float_ = false;
  TiffFloatRows floats_;
  uint32_t w_ = 0, h_ = 0;
  PixelFormat fmt_;
  uint32_t bandIndex_ = UINT32_MAX;
  uint32_t bandRows_ = 1;
  bool scanlines_ = false;
  bool strips_ = false;
  uint32_t blockRows_ = 1, blockIndex_ = UINT32_MAX;
  uint32_t nextLine_ = 0;
  tmsize_t stripBytes_ = 0, lineBytes_ = 0;
  std::vector<uint32_t> raster_;
  std::vector<uint8_t> band_, tile_, line_, strip_;
  std::vector<std::vector<uint8_t>> profiles_;
};

}  // namespace

std::unique_ptr<Decoder> OpenTiff(const uint8_t* data, size_t size, const std::shared_ptr<DecodeLimits>& limits) {
  auto probe = std::make_unique<TiffFrame>(data, size, limits);
  if (!probe->Open()) return nullptr;
  const uint32_t frames = probe->Directories();
  return MakeDecoder(Container::Tiff, frames, [data, size, limits](uint32_t) -> std::unique_ptr<Frame> {
    auto f = std::make_unique<TiffFrame>(data, size, limits);
    if (!f->Open()) return nullptr;
    return f;
  });
}

}  // namespace plat::imaging::detail

namespace plat::imaging {

uint64_t TiffRgbaReads() { return detail::g_rgbaReads.load(); }
void ResetTiffRgbaReads() { detail::g_rgbaReads.store(0); }

}  // namespace plat::imaging
