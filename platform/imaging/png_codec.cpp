// PNG through libspng, streamed row by row (interlaced files are decoded whole, within
// the decode's memory limit). A file whose image data is too short for the rows it
// declares is refused at opening: its rows would fail at the end of the data anyway, and
// its caller would have allocated the whole picture first. Samples of a file described by
// gAMA alone are brought to the display's gamma (png_gamma.h).
#include <spng.h>

#include <algorithm>

#include "platform/imaging/codecs.h"
#include "platform/imaging/png_data.h"
#include "platform/imaging/png_gamma.h"

namespace plat::imaging::detail {

namespace {

constexpr size_t kChunkLimit = 16u << 20;
constexpr size_t kCacheLimit = 64u << 20;
constexpr size_t kMaxProfile = 16u << 20;

uint32_t Be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }

// Frames of an APNG, from acTL (1 without it).
uint32_t PngFrameCount(const uint8_t* d, size_t n) {
  // Looks only at chunks before the image data, where an acTL has to stand to count; a declared
  // count of 0 is raised to 1.
  size_t pos = 8;
  while (pos + 12 <= n) {
    const uint32_t len = Be32(d + pos);
    if (len > n - pos - 12) break;
    if (std::memcmp(d + pos + 4, "IDAT", 4) == 0) break;
    if (std::memcmp(d + pos + 4, "acTL", 4) == 0 && len >= 8) return std::max<uint32_t>(1, Be32(d + pos + 8));
    pos += 12 + len;
  }
  return 1;
}

// One decode of the image, by two paths. Rows of a non-interlaced file come from libspng in order,
// next_ being the row it gives next; an interlaced file is decoded into whole_ on the first
// request. data_ is borrowed, so the file's bytes must outlive the frame.
class PngFrame : public Frame {
 public:
  PngFrame(const uint8_t* d, size_t n, std::shared_ptr<DecodeLimits> limits)
      : data_(d), size_(n), limits_(std::move(limits)) {}
  bool Open() {
    if (!Start()) return false;
    gamma_.BuildFor(data_, size_);
    spng_iccp iccp;
    // A missing profile is not an error; profiles_ just stays empty. The bytes are copied because
    // libspng frees its own when CopyRows closes the context to rewind.
    if (spng_get_iccp(ctx_, &iccp) == 0 && iccp.profile_len > 0 && iccp.profile_len <= kMaxProfile) {
      const uint8_t* p = reinterpret_cast<const uint8_t*>(iccp.profile);
      profiles_.emplace_back(p, p + iccp.profile_len);
    }
    return true;
  }
  ~PngFrame() override { Close(); }
  uint32_t Width() const override { return ihdr_.width; }
  uint32_t Height() const override { return ihdr_.height; }
  PixelFormat Format() const override { return kFormat32bppBGRA; }
  const std::vector<std::vector<uint8_t>>& ColorContexts() const override { return profiles_; }

  bool CopyRows(uint32_t y, uint32_t count, uint8_t* buffer, size_t stride) override {
    // Added in 64 bits: y = 4294967295 with count = 2 would wrap to 1 in 32 bits and pass.
    if (static_cast<uint64_t>(y) + count > ihdr_.height) return false;
    const size_t rowBytes = static_cast<size_t>(ihdr_.width) * 4;
    if (ihdr_.interlace_method != 0) {
      if (whole_.empty() && !DecodeWhole()) return false;
      for (uint32_t i = 0; i < count; ++i) std::memcpy(buffer + i * stride, whole_.data() + (y + i) * rowBytes, rowBytes);
      return true;
    }
    // The row decoder only moves forward, so an earlier row means a new context from row 0. Rows
    // before y are then decoded into a scratch buffer and thrown away, which makes top-down
    // requests the cheap ones.
    if (y < next_ && !(Close(), Start())) return false;
    std::vector<uint8_t> skip;
    while (next_ < y) {
      skip.resize(rowBytes);
      if (!DecodeRow(skip.data())) return false;
    }
    for (uint32_t i = 0; i < count; ++i)
      if (!DecodeRow(buffer + i * stride)) return false;
    return true;
  }

 private:
  bool Start() {
    ctx_ = spng_ctx_new(0);
    if (!ctx_) return false;
    // A bad checksum in a critical chunk fails the decode; in an ancillary chunk it only drops
    // that chunk.
    spng_set_crc_action(ctx_, SPNG_CRC_ERROR, SPNG_CRC_DISCARD);
    spng_set_image_limits(ctx_, kMaxSide, kMaxSide);
    spng_set_chunk_limits(ctx_, kChunkLimit, kCacheLimit);
    if (spng_set_png_buffer(ctx_, data_, size_) != 0 || spng_get_ihdr(ctx_, &ihdr_) != 0) return false;
    if (!SizeOk(ihdr_.width, ihdr_.height)) return false;
    next_ = 0;
    // Interlaced files stop here with no decode begun, because DecodeWhole starts its own,
    // non-progressive one on this context.
    if (ihdr_.interlace_method != 0) return true;
    return spng_decode_image(ctx_, nullptr, 0, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE) == 0;
  }
  void Close() {
    if (ctx_) spng_ctx_free(ctx_);
    ctx_ = nullptr;
  }
  bool DecodeRow(uint8_t* out) {
    const size_t rowBytes = static_cast<size_t>(ihdr_.width) * 4;
    const int r = spng_decode_row(ctx_, out, rowBytes);
    // libspng returns SPNG_EOI together with the last row; any earlier it counts as failure. For
    // height 10 it is accepted only when next_ is 9.
    if (r != 0 && !(r == SPNG_EOI && next_ + 1 == ihdr_.height)) return false;
    gamma_.Apply8(out, ihdr_.width);
    // RGBA becomes BGRA, the layout Format() reports; the gamma step runs first, on the order
    // libspng wrote.
    for (size_t x = 0; x < rowBytes; x += 4) std::swap(out[x], out[x + 2]);
    ++next_;
    return true;
  }
  bool DecodeWhole() {
    size_t len = 0;
    if (spng_decoded_image_size(ctx_, SPNG_FMT_RGBA8, &len) != 0 || len > limits_->memoryBytes) return false;
    try {
      whole_.resize(len);
    } catch (...) {
      return false;
    }
    NoteRowBufferBytes(len);
    if (spng_decode_image(ctx_, whole_.data(), len, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) != 0) {
      // CopyRows takes an empty whole_ to mean not decoded yet, so a partly filled buffer must not
      // remain.
      whole_.clear();
      return false;
    }
    gamma_.Apply8(whole_.data(), len / 4);
    for (size_t x = 0; x < len; x += 4) std::swap(whole_[x], whole_[x + 2]);
    return true;
  }

  const uint8_t* data_;
  size_t size_;
  std::shared_ptr<DecodeLimits> limits_;
  spng_ctx* ctx_ = nullptr;
  spng_ihdr ihdr_{};
  uint32_t next_ = 0;
  std::vector<uint8_t> whole_;
  std::vector<std::vector<uint8_t>> profiles_;
  PngGammaMap gamma_;
};

}  // namespace

std::unique_ptr<Decoder> OpenPng(const uint8_t* data, size_t size, const std::shared_ptr<DecodeLimits>& limits) {
  if (!PngDataCanFillRows(data, size)) return nullptr;
  // Opened once to reject a bad file now, then discarded. The callback builds its frames anew from
  // the captured pointer, not a copy, so the bytes must stay alive as long as the decoder is used.
  auto probe = std::make_unique<PngFrame>(data, size, limits);
  if (!probe->Open()) return nullptr;
  return MakeDecoder(Container::Png, PngFrameCount(data, size), [data, size, limits](uint32_t) -> std::unique_ptr<Frame> {
    auto f = std::make_unique<PngFrame>(data, size, limits);
    if (!f->Open()) return nullptr;
    return f;
  });
}

}  // namespace plat::imaging::detail
