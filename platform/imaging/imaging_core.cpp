/*
 * Recognises a picture's container from its leading bytes, hands it to the matching codec, and
 * carries the decoded rows on to a smaller picture or to premultiplied BGRA. Pixel formats are
 * told apart by identifier, and BytesPerPixel answering 0 is how the later stages learn that they
 * cannot take one. A decoder and the codec behind it share one limits object, also when the bytes
 * come from a mapped file. The scaler and the converter both pull rows from the top down in small
 * pieces, and both treat a row of one repeated pixel as that pixel alone. The scaler is itself a
 * BitmapSource, so its output can be fed to the converter like a frame.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "platform/fs/read_open.h"
#include "platform/gfx/half.h"
#include "platform/imaging/codecs.h"
#include "platform/imaging/cubic_scaler.h"
#include "platform/text/text.h"

namespace plat::imaging {

namespace {
// The formats here share all of their identifier but the last byte, so that byte alone tells them
// apart.
constexpr PixelFormat Fmt(uint8_t last) { return PixelFormat{0x6FDDC324, 0x4E03, 0x4BFE, {0xB1, 0x85, 0x3D, 0x77, 0x76, 0x8D, 0xC9, last}}; }
// One peak for the whole process; atomic, so buffers noted on different threads can raise it
// together.
std::atomic<uint64_t> g_peakRowBytes{0};
}  // namespace

bool PixelFormat::operator==(const PixelFormat& o) const {
  return d1 == o.d1 && d2 == o.d2 && d3 == o.d3 && std::memcmp(d4, o.d4, 8) == 0;
}

const PixelFormat kFormat32bppBGR = Fmt(0x0E);
const PixelFormat kFormat32bppBGRA = Fmt(0x0F);
const PixelFormat kFormat32bppPBGRA = Fmt(0x10);
const PixelFormat kFormat48bppRGBFixedPoint = Fmt(0x12);
const PixelFormat kFormat96bppRGBFixedPoint = Fmt(0x18);
const PixelFormat kFormat128bppRGBAFloat = Fmt(0x19);
const PixelFormat kFormat128bppPRGBAFloat = Fmt(0x1A);
const PixelFormat kFormat128bppRGBFloat = Fmt(0x1B);
const PixelFormat kFormat64bppRGBAFixedPoint = Fmt(0x1D);
const PixelFormat kFormat128bppRGBAFixedPoint = Fmt(0x1E);
const PixelFormat kFormat96bppRGBFloat = Fmt(0x27);
const PixelFormat kFormat64bppRGBAHalf = Fmt(0x3A);
const PixelFormat kFormat48bppRGBHalf = Fmt(0x3B);
const PixelFormat kFormat32bppRGBE = Fmt(0x3D);
const PixelFormat kFormat64bppRGBFixedPoint = Fmt(0x40);
const PixelFormat kFormat128bppRGBFixedPoint = Fmt(0x41);
const PixelFormat kFormat64bppRGBHalf = Fmt(0x42);
const PixelFormat kFormat64bppPRGBAHalf = Fmt(0x46);

// A linear search by value. The 0 for an unknown format makes ConvertToPbgra and CreateScaler
// refuse the source before they size a buffer from it.
uint32_t BytesPerPixel(const PixelFormat& f) {
  struct Entry {
    const PixelFormat* f;
    uint32_t bpp;
  };
  // A format missing here counts as unknown everywhere. One added here is taken by IsFloatFormat
  // for a float format, and ReadPixelFloat reads it as 32-bit fixed point unless it gets a branch
  // of its own there.
  static const Entry table[] = {
      {&kFormat32bppBGR, 4},           {&kFormat32bppBGRA, 4},           {&kFormat32bppPBGRA, 4},
      {&kFormat128bppRGBAFloat, 16},   {&kFormat128bppPRGBAFloat, 16},   {&kFormat128bppRGBFloat, 16},
      {&kFormat96bppRGBFloat, 12},     {&kFormat64bppRGBAHalf, 8},       {&kFormat64bppPRGBAHalf, 8},
      {&kFormat64bppRGBHalf, 8},       {&kFormat48bppRGBHalf, 6},        {&kFormat32bppRGBE, 4},
      {&kFormat64bppRGBAFixedPoint, 8}, {&kFormat64bppRGBFixedPoint, 8}, {&kFormat48bppRGBFixedPoint, 6},
      {&kFormat128bppRGBAFixedPoint, 16}, {&kFormat128bppRGBFixedPoint, 16}, {&kFormat96bppRGBFixedPoint, 12},
  };
  for (const Entry& e : table)
    if (*e.f == f) return e.bpp;
  return 0;
}

const char* ContainerName(Container c) {
  switch (c) {
    case Container::Bmp: return "bmp";
    case Container::Png: return "png";
    case Container::Gif: return "gif";
    case Container::Ico: return "ico";
    case Container::Jpeg: return "jpeg";
    case Container::Tiff: return "tiff";
    case Container::JpegXr: return "jxr";
    default: return "unknown";
  }
}

uint64_t PeakRowBufferBytes() { return g_peakRowBytes.load(); }
void ResetPeakRowBufferBytes() { g_peakRowBytes.store(0); }
void NoteRowBufferBytes(uint64_t bytes) {
  uint64_t cur = g_peakRowBytes.load();
  // A failed exchange reloads cur, so the loop ends as soon as another thread has stored a larger
  // peak. Noting 500 over 300 while another thread stores 800 reloads 800 and leaves it standing.
  while (bytes > cur && !g_peakRowBytes.compare_exchange_weak(cur, bytes)) {
  }
}

namespace detail {

bool SizeOk(uint64_t w, uint64_t h) { return w >= 1 && h >= 1 && w <= kMaxSide && h <= kMaxSide; }

bool WholeFrameOk(uint64_t w, uint64_t h, uint64_t bytesPerPixel) {
  // SizeOk comes first, so the product is judged only for sides already within kMaxSide.
  return SizeOk(w, h) && bytesPerPixel >= 1 && w * h * bytesPerPixel <= kMaxWholeFrameBytes;
}

// Takes over the pixels, which are rows with no padding between them, and counts them towards the
// peak because the whole picture is held at once.
MemoryFrame::MemoryFrame(uint32_t w, uint32_t h, PixelFormat fmt, std::vector<uint8_t> pixels,
                         std::vector<std::vector<uint8_t>> profiles)
    : w_(w), h_(h), fmt_(fmt), pixels_(std::move(pixels)), profiles_(std::move(profiles)) {
  NoteRowBufferBytes(pixels_.size());
}

bool MemoryFrame::CopyRows(uint32_t y, uint32_t count, uint8_t* buffer, size_t stride) {
  const size_t row = static_cast<size_t>(w_) * BytesPerPixel(fmt_);
  // The sum is taken in 64 bits: y = 4294967295 with count = 2 would wrap to 1 in 32 bits and
  // pass. The second test refuses a buffer shorter than the declared size instead of reading past
  // its end.
  if (static_cast<uint64_t>(y) + count > h_ || pixels_.size() < row * h_) return false;
  for (uint32_t i = 0; i < count; ++i) std::memcpy(buffer + i * stride, pixels_.data() + (y + i) * row, row);
  return true;
}

// True for every known format that is not 8 bits per channel, so half, fixed-point and RGBE
// samples count as float too; false for an unknown format. The scaler chooses its output format by
// this.
bool IsFloatFormat(const PixelFormat& f) {
  return BytesPerPixel(f) != 0 && f != kFormat32bppBGR && f != kFormat32bppBGRA && f != kFormat32bppPBGRA;
}
bool IsPremultipliedFormat(const PixelFormat& f) {
  return f == kFormat32bppPBGRA || f == kFormat128bppPRGBAFloat || f == kFormat64bppPRGBAHalf;
}

// Reads one pixel as R, G, B, A whatever order it is stored in. Alpha stays 1 for formats without
// it, and premultiplied colours are returned still premultiplied. Samples are copied out with
// memcpy because p need not be aligned for their type.
void ReadPixelFloat(const PixelFormat& f, const uint8_t* p, float out[4]) {
  out[3] = 1.0f;
  auto f32 = [&](int i) {
    float v;
    std::memcpy(&v, p + i * 4, 4);
    return v;
  };
  auto h16 = [&](int i) {
    uint16_t v;
    std::memcpy(&v, p + i * 2, 2);
    return gfx::HalfToFloatForCapture(v);
  };
  auto x16 = [&](int i) {
    int16_t v;
    std::memcpy(&v, p + i * 2, 2);
    // 8192 stands for 1.0, so 4096 reads as 0.5 and the range runs from -4 to just under 4.
    return v / 8192.0f;
  };
  auto x32 = [&](int i) {
    int32_t v;
    std::memcpy(&v, p + i * 4, 4);
    // 2^24 stands for 1.0. The division is done in double so that a large sample is rounded once,
    // at the final narrowing to float.
    return static_cast<float>(v / 16777216.0);
  };
  if (f == kFormat32bppBGRA || f == kFormat32bppPBGRA || f == kFormat32bppBGR) {
    out[0] = p[2] / 255.0f, out[1] = p[1] / 255.0f, out[2] = p[0] / 255.0f;
    out[3] = f == kFormat32bppBGR ? 1.0f : p[3] / 255.0f;
  } else if (f == kFormat128bppRGBAFloat || f == kFormat128bppPRGBAFloat) {
    for (int i = 0; i < 4; ++i) out[i] = f32(i);
  } else if (f == kFormat128bppRGBFloat || f == kFormat96bppRGBFloat) {
    for (int i = 0; i < 3; ++i) out[i] = f32(i);
  } else if (f == kFormat64bppRGBAHalf || f == kFormat64bppPRGBAHalf) {
    for (int i = 0; i < 4; ++i) out[i] = h16(i);
  } else if (f == kFormat64bppRGBHalf || f == kFormat48bppRGBHalf) {
    for (int i = 0; i < 3; ++i) out[i] = h16(i);
  } else if (f == kFormat32bppRGBE) {
    // The shared exponent is biased by 128, and 8 more makes the mantissa byte a fraction.
    // Exponent 129 gives a scale of 2^-7, so a mantissa of 128 reads as 128.5 / 128, about 1.004.
    // Exponent 0 means black.
    const float s = p[3] ? std::ldexp(1.0f, p[3] - 136) : 0.0f;
    for (int i = 0; i < 3; ++i) out[i] = (p[i] + 0.5f) * s;
  } else if (f == kFormat64bppRGBAFixedPoint) {
    for (int i = 0; i < 4; ++i) out[i] = x16(i);
  } else if (f == kFormat64bppRGBFixedPoint || f == kFormat48bppRGBFixedPoint) {
    for (int i = 0; i < 3; ++i) out[i] = x16(i);
  } else if (f == kFormat128bppRGBAFixedPoint) {
    for (int i = 0; i < 4; ++i) out[i] = x32(i);
  } else {
    // The two RGB formats of 32-bit fixed point end here, and so would an unknown format: callers
    // check BytesPerPixel first.
    for (int i = 0; i < 3; ++i) out[i] = x32(i);
  }
}

}  // namespace detail

using namespace detail;

namespace {

// Keeps a mapped file alive as long as the decoder over it.
class MappedDecoder : public Decoder {
 public:
  // Takes over the mapping, which the destructor releases.
  MappedDecoder(void* map, size_t size, std::unique_ptr<Decoder> inner) : map_(map), size_(size), inner_(std::move(inner)) {
    // Sharing the inner decoder's limits lets a change made through Limits() on this wrapper reach
    // the codec; the base class's own default object would be one that no codec looks at.
    limits_ = inner_->limits_;
  }
  ~MappedDecoder() override {
    // The inner decoder reads the mapped bytes, so it has to go before they are unmapped. Left to
    // member destruction it would outlive the mapping, since members are destroyed after this
    // body.
    inner_.reset();
    munmap(map_, size_);
  }
  Container ContainerFormat() const override { return inner_->ContainerFormat(); }
  uint32_t FrameCount() const override { return inner_->FrameCount(); }
  std::unique_ptr<Frame> GetFrame(uint32_t i) override {
    auto f = inner_->GetFrame(i);
    if (!f) return nullptr;
    return std::make_unique<Holder>(std::move(f), this);
  }

 private:
  // A frame may outlive the call that made it but not the decoder; it keeps no mapping.
  struct Holder : Frame {
    Holder(std::unique_ptr<Frame> f, MappedDecoder*) : f_(std::move(f)) {}
    uint32_t Width() const override { return f_->Width(); }
    uint32_t Height() const override { return f_->Height(); }
    PixelFormat Format() const override { return f_->Format(); }
    bool CopyRows(uint32_t y, uint32_t n, uint8_t* b, size_t s) override { return f_->CopyRows(y, n, b, s); }
    // The base class answers null, which would leave the scaler to reduce the full-size picture
    // even when the codec can make a smaller one.
    std::unique_ptr<BitmapSource> Reduced(uint32_t w, uint32_t h) override { return f_->Reduced(w, h); }
    bool UniformRow(uint32_t y, uint8_t* pixel) override { return f_->UniformRow(y, pixel); }
    const std::vector<std::vector<uint8_t>>& ColorContexts() const override { return f_->ColorContexts(); }
    std::unique_ptr<Frame> f_;
  };
  void* map_;
  size_t size_;
  std::unique_ptr<Decoder> inner_;
};

// The length is passed separately because some signatures contain zero bytes, where a string
// length would stop early.
bool Starts(const uint8_t* d, size_t n, const char* sig, size_t len) { return n >= len && std::memcmp(d, sig, len) == 0; }

}  // namespace

void Factory::AddRef() { refs_.fetch_add(1); }
void Factory::Release() {
  // fetch_sub returns the count before the subtraction, so 1 means that the last reference has
  // just gone.
  if (refs_.fetch_sub(1) == 1) delete this;
}

Factory* CreateFactory() {
  try {
    return new Factory();
  } catch (...) {
    return nullptr;
  }
}

namespace {

// No signature here is the beginning of another, so the order of the tests does not change the
// result. ICO and CUR differ in their type number, 1 or 2, and TIFF has one signature for each
// byte order.
std::unique_ptr<Decoder> Open(const uint8_t* d, size_t n, const std::shared_ptr<DecodeLimits>& limits) {
  if (Starts(d, n, "\x89PNG\r\n\x1a\n", 8)) return OpenPng(d, n, limits);
  if (Starts(d, n, "GIF87a", 6) || Starts(d, n, "GIF89a", 6)) return OpenGif(d, n, limits);
  if (Starts(d, n, "BM", 2)) return OpenBmp(d, n, limits);
  if (Starts(d, n, "\0\0\1\0", 4) || Starts(d, n, "\0\0\2\0", 4)) return OpenIco(d, n, limits);
  if (Starts(d, n, "II*\0", 4) || Starts(d, n, "MM\0*", 4)) return OpenTiff(d, n, limits);
  if (Starts(d, n, "II\xBC", 3)) return OpenJpegXr(d, n, limits);
  if (Starts(d, n, "\xFF\xD8\xFF", 3)) return OpenJpeg(d, n, limits);
  return nullptr;
}

}  // namespace

std::unique_ptr<Decoder> Factory::CreateDecoderFromMemory(const uint8_t* d, size_t n, const DecodeLimits& limits) {
  if (!d || n < 4) return nullptr;
  try {
    // The caller's limits are copied once, and the codec and the decoder's limits_ then point to
    // that same copy. A caller that lowers memoryBytes later therefore changes what the codec
    // sees.
    const auto lim = std::make_shared<DecodeLimits>(limits);
    std::unique_ptr<Decoder> dec = Open(d, n, lim);
    if (dec) dec->limits_ = lim;
    return dec;
  } catch (...) {
  }
  return nullptr;
}

std::unique_ptr<Decoder> Factory::CreateDecoderFromFilename(const std::wstring& path, const DecodeLimits& limits) {
  int fd = -1;
  struct stat st {};
  if (OpenRegularForRead(PathToOs(path), &fd, &st) != ReadOpen::Ok) return nullptr;
  // A mapping of length zero is an error, so an empty file is turned away here.
  if (st.st_size <= 0) {
    close(fd);
    return nullptr;
  }
  const size_t size = static_cast<size_t>(st.st_size);
  void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  // The mapping stays valid after the descriptor is closed, so the decoder does not hold a file
  // descriptor open.
  close(fd);
  if (map == MAP_FAILED) return nullptr;
  std::unique_ptr<Decoder> inner = CreateDecoderFromMemory(static_cast<const uint8_t*>(map), size, limits);
  // Until a MappedDecoder owns the mapping, it has to be released here.
  if (!inner) {
    munmap(map, size);
    return nullptr;
  }
  return std::make_unique<MappedDecoder>(map, size, std::move(inner));
}

// ---- Conversion to premultiplied BGRA ----

namespace {

// Encodes a linear sample as an sRGB byte: 0.5 becomes about 0.735 and then 188.
uint8_t SrgbByte(float v) {
  // Written as a negation so that NaN, for which every comparison is false, becomes 0 as well.
  if (!(v > 0)) return 0;
  if (v >= 1) return 255;
  const float s = v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
  return static_cast<uint8_t>(s * 255.0f + 0.5f);
}

// The same clipping and rounding for samples that already carry their transfer curve: 0.5 becomes
// 128.
uint8_t EncodedByte(float v) {
  if (!(v > 0)) return 0;
  if (v >= 1) return 255;
  return static_cast<uint8_t>(v * 255.0f + 0.5f);
}

void ConvertRow(const PixelFormat& f, bool encoded, const uint8_t* src, uint8_t* dst, uint32_t w) {
  if (f == kFormat32bppPBGRA) {
    std::memcpy(dst, src, static_cast<size_t>(w) * 4);
  } else if (f == kFormat32bppBGR) {
    for (uint32_t x = 0; x < w; ++x) {
      std::memcpy(dst + x * 4, src + x * 4, 3);
      dst[x * 4 + 3] = 255;
    }
  } else if (f == kFormat32bppBGRA) {
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t a = src[x * 4 + 3];
      // Adding 127 rounds the division to nearest: 200 at alpha 128 is 25727 / 255, which gives
      // 100. At alpha 255 the colour is unchanged.
      for (int c = 0; c < 3; ++c) dst[x * 4 + c] = static_cast<uint8_t>((src[x * 4 + c] * a + 127) / 255);
      dst[x * 4 + 3] = static_cast<uint8_t>(a);
    }
  } else {
    const uint32_t bpp = BytesPerPixel(f);
    const bool pm = IsPremultipliedFormat(f);
    for (uint32_t x = 0; x < w; ++x) {
      float v[4];
      ReadPixelFloat(f, src + static_cast<size_t>(x) * bpp, v);
      // std::clamp would let NaN through, so an alpha that is not finite counts as fully
      // transparent.
      float a = std::isfinite(v[3]) ? std::clamp(v[3], 0.0f, 1.0f) : 0.0f;
      for (int c = 0; c < 3; ++c) {
        // The transfer curve applies to straight colour, so premultiplied samples are divided by
        // alpha first and multiplied again as bytes. Linear 0.25 at alpha 0.5 becomes 0.5, then
        // 188, and with alpha byte 128 ends as 94.
        float s = pm ? (a > 0 ? v[c] / a : 0.0f) : v[c];
        const uint32_t byte = encoded ? EncodedByte(s) : SrgbByte(s);
        dst[x * 4 + 2 - c] = static_cast<uint8_t>((byte * static_cast<uint32_t>(a * 255 + 0.5f) + 127) / 255);
      }
      dst[x * 4 + 3] = static_cast<uint8_t>(a * 255 + 0.5f);
    }
  }
}

// Repeats the first 4-byte pixel of dst across w pixels, in doubling copies.
void FillRow(uint8_t* dst, uint32_t w) {
  const size_t total = static_cast<size_t>(w) * 4;
  size_t filled = 4;
  while (filled < total) {
    // Never copies more than is already filled, so source and target do not overlap. A row of 5
    // pixels grows from 4 bytes to 8, 16 and 20.
    const size_t n = std::min(filled, total - filled);
    std::memcpy(dst + filled, dst, n);
    filled += n;
  }
}

}  // namespace

// On failure the rows converted before it remain in out, so a false result means that the picture
// is incomplete.
bool ConvertToPbgra(BitmapSource& src, uint8_t* out, size_t stride, const std::function<bool()>& stop) {
  const uint32_t w = src.Width(), h = src.Height();
  const PixelFormat f = src.Format();
  const bool encoded = src.DisplayEncoded();
  const uint32_t bpp = BytesPerPixel(f);
  if (!out || w == 0 || h == 0 || bpp == 0) return false;
  // Has to divide 64: the stop test below looks for multiples of 64 among the band starts.
  constexpr uint32_t kBand = 16;
  std::vector<uint8_t> band;
  try {
    band.resize(static_cast<size_t>(w) * bpp * kBand);
  } catch (...) {
    return false;
  }
  for (uint32_t y = 0; y < h; y += kBand) {
    if ((y & 63) == 0 && stop && stop()) return false;
    // The last band may be short: 40 rows are read as 16, 16 and 8.
    const uint32_t n = std::min(kBand, h - y);
    if (!src.CopyRows(y, n, band.data(), static_cast<size_t>(w) * bpp)) return false;
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t* row = band.data() + static_cast<size_t>(i) * w * bpp;
      uint8_t* dst = out + (y + i) * stride;
      // A row of one repeated pixel (blank screen areas) converts that pixel once.
      if (w > 1 && std::memcmp(row, row + bpp, static_cast<size_t>(w - 1) * bpp) == 0) {
        ConvertRow(f, encoded, row, dst, 1);
        FillRow(dst, w);
      } else {
        ConvertRow(f, encoded, row, dst, w);
      }
    }
  }
  return true;
}

// ---- The streaming scaler ----

namespace {

// Reduces (or enlarges) a source to w x h while pulling its rows once, in order. 8-bit
// sources come out premultiplied BGRA; float sources as RGBA floats (premultiplied when
// the source is). Area averaging (Fant) keeps one accumulator row; linear keeps the two
// source rows around the sample point.
class Scaler : public BitmapSource {
 public:
  Scaler(BitmapSource& src, uint32_t w, uint32_t h, Interpolation mode, std::function<bool()> stop)
      : src_(src), w_(w), h_(h), mode_(mode), sw_(src.Width()), sh_(src.Height()), sf_(src.Format()),
        stop_(std::move(stop)) {
    floatOut_ = IsFloatFormat(sf_);
    // Area averaging here splits a source row or column between at most two destination cells,
    // which holds only when neither side grows. Enlarging one side, as in 100 x 100 to 50 x 200,
    // therefore moves both to linear.
    if (mode_ == Interpolation::Fant && (w_ > sw_ || h_ > sh_)) mode_ = Interpolation::Linear;
    srcRow_.resize(static_cast<size_t>(sw_) * BytesPerPixel(sf_));
    for (Row* r : {&hrow_[0], &hrow_[1], &acc_[0], &acc_[1], &lin_}) r->values.assign(static_cast<size_t>(w_) * 4, 0.0f);
    // The 5 is the number of rows sized in the loop above.
    NoteRowBufferBytes(srcRow_.size() + static_cast<uint64_t>(w_) * 4 * sizeof(float) * 5);
    for (int i = 0; i < 256; ++i) unit_[i] = i / 255.0f;
    // Comes last because the column table depends on the final mode_.
    BuildColumns();
  }
  // Keeps the source the scaler reads from when it was made for it.
  void Own(std::unique_ptr<BitmapSource> source) { owned_ = std::move(source); }
  uint32_t Width() const override { return w_; }
  uint32_t Height() const override { return h_; }
  PixelFormat Format() const override {
    if (!floatOut_) return kFormat32bppPBGRA;
    return IsPremultipliedFormat(sf_) ? kFormat128bppPRGBAFloat : kFormat128bppRGBAFloat;
  }
  // Float output rows keep the source's encoding, so a converter reading the scaler needs the same
  // answer.
  bool DisplayEncoded() const override { return src_.DisplayEncoded(); }
  bool CopyRows(uint32_t y, uint32_t count, uint8_t* buffer, size_t stride) override {
    if (static_cast<uint64_t>(y) + count > h_) return false;
    // Rows are made strictly in order, so an earlier row means starting again from the first
    // source row.
    if (y < next_) Restart();
    // Skipped rows are still computed, with nowhere to write them, because the accumulators and
    // the held pair of source rows carry over from one row to the next.
    while (next_ < y)
      if (!Produce(nullptr)) return false;
    for (uint32_t i = 0; i < count; ++i)
      if (!Produce(buffer + i * stride)) return false;
    return true;
  }

 private:
  // For area averaging there is one entry per source column, naming the destination columns it
  // adds to; for linear there is one per destination column, naming the source columns it reads.
  struct Col {
    uint32_t c0, c1;
    float w0, w1;
  };

  // A row of w_ RGBA floats, or, while uniform, one pixel standing for all of them.
  struct Row {
    // While this is true, values holds stale numbers and must not be read.
    bool uniform = true;
    float pixel[4] = {0, 0, 0, 0};
    std::vector<float> values;

    // Null clears the row to zero without touching values, which makes resetting an accumulator
    // cheap.
    void SetUniform(const float* v) {
      uniform = true;
      for (int k = 0; k < 4; ++k) pixel[k] = v ? v[k] : 0.0f;
    }
    // this += other * weight.
    void Add(const Row& other, float weight) {
      if (other.uniform && uniform) {
        for (int k = 0; k < 4; ++k) pixel[k] += other.pixel[k] * weight;
        return;
      }
      // The stale values are replaced by the repeated pixel before anything is added to them.
      if (uniform) {
        for (size_t i = 0; i < values.size(); ++i) values[i] = pixel[i & 3];
        uniform = false;
      }
      if (other.uniform) {
        for (size_t i = 0; i < values.size(); ++i) values[i] += other.pixel[i & 3] * weight;
      } else {
        for (size_t i = 0; i < values.size(); ++i) values[i] += other.values[i] * weight;
      }
    }
  };

  void BuildColumns() {
    cols_.resize(mode_ == Interpolation::Fant ? sw_ : w_);
    if (mode_ == Interpolation::Fant) {
      const double r = static_cast<double>(w_) / sw_;  // dest columns per source column
      for (uint32_t x = 0; x < sw_; ++x) {
        const double a = x * r, b = (x + 1) * r;
        // The limit keeps a rounding error at the right edge from naming a column past the last.
        const uint32_t c0 = std::min<uint32_t>(static_cast<uint32_t>(a), w_ - 1);
        const double edge = c0 + 1.0;
        Col c{c0, std::min(c0 + 1, w_ - 1), 1.0f, 0.0f};
        // A source column that crosses a destination edge is divided in proportion. From 3 columns
        // to 2, column 1 covers 0.667 to 1.333 and gives half of itself to each side.
        if (b > edge && c0 + 1 < w_) {
          c.w0 = static_cast<float>((edge - a) / r);
          c.w1 = static_cast<float>((b - edge) / r);
        }
        cols_[x] = c;
      }
    } else {
      for (uint32_t x = 0; x < w_; ++x) {
        // Pixel centres are matched. From 4 columns to 8, destination 1 falls at 0.25 and takes
        // 0.75 of column 0 and 0.25 of column 1. Positions beyond the outermost centres are
        // clamped and repeat the edge pixel.
        double s = (x + 0.5) * sw_ / w_ - 0.5;
        s = std::clamp(s, 0.0, static_cast<double>(sw_ - 1));
        const uint32_t x0 = static_cast<uint32_t>(s);
        cols_[x] = Col{x0, std::min(x0 + 1, sw_ - 1), static_cast<float>(1.0 - (s - x0)), static_cast<float>(s - x0)};
      }
    }
  }

  // The source needs no call of its own: the next pull asks for row 0, and a streaming source
  // restarts when asked for an earlier row. An index of -1 marks a held row as empty.
  void Restart() {
    next_ = 0;
    srcNext_ = 0;
    for (Row& r : acc_) r.SetUniform(nullptr);
    hIndex_[0] = hIndex_[1] = -1;
  }

  // Source row y as premultiplied (8-bit) or native-alpha (float) RGBA floats, reduced or
  // resampled horizontally into out (w_ x 4). A row of one repeated pixel (blank screen
  // areas, missing run-length rows) is kept as that pixel alone: one comparison pass
  // instead of the per-pixel arithmetic here and in the rows it is mixed into.
  bool PullRow(Row& out) {
    if ((srcNext_ & 63) == 0 && stop_ && stop_()) return false;
    const uint32_t bpp = BytesPerPixel(sf_);
    // A row the source knows to be blank is read as its one pixel.
    const bool known = src_.UniformRow(srcNext_, srcRow_.data());
    if (!known && !src_.CopyRows(srcNext_, 1, srcRow_.data(), srcRow_.size())) return false;
    ++srcNext_;
    // Comparing the row with itself one pixel along tests each pixel against its neighbour. A
    // known row must skip this, since only its first pixel was written to srcRow_.
    const bool uniform =
        known || sw_ == 1 || std::memcmp(srcRow_.data(), srcRow_.data() + bpp, srcRow_.size() - bpp) == 0;
    // Straight-alpha pixels are premultiplied before they are mixed; otherwise the colour of
    // transparent pixels would bleed into visible edges.
    const bool premul8 = !floatOut_ && sf_ != kFormat32bppPBGRA;
    const bool opaque8 = sf_ == kFormat32bppBGR;
    const uint8_t* row = srcRow_.data();
    // 8-bit sources are read inline (a table per byte value); float sources per format.
    auto pixel = [&](uint32_t x, float v[4]) {
      if (!floatOut_) {
        const uint8_t* p = row + static_cast<size_t>(x) * 4;
        const float a = opaque8 ? 1.0f : unit_[p[3]];
        const float m = premul8 ? a : 1.0f;
        v[0] = unit_[p[2]] * m, v[1] = unit_[p[1]] * m, v[2] = unit_[p[0]] * m, v[3] = a;
        return;
      }
      ReadPixelFloat(sf_, row + static_cast<size_t>(x) * bpp, v);
    };
    // The column weights for each destination pixel add up to 1, so resampling one repeated pixel
    // would give that same pixel.
    if (uniform) {
      float v[4];
      pixel(0, v);
      out.SetUniform(v);
      return true;
    }
    out.uniform = false;
    std::vector<float>& o = out.values;
    std::fill(o.begin(), o.end(), 0.0f);
    if (mode_ == Interpolation::Fant) {
      for (uint32_t x = 0; x < sw_; ++x) {
        float v[4];
        pixel(x, v);
        const Col& c = cols_[x];
        for (int k = 0; k < 4; ++k) {
          o[c.c0 * 4 + k] += v[k] * c.w0;
          if (c.w1 > 0) o[c.c1 * 4 + k] += v[k] * c.w1;
        }
      }
      // Each source column hands out a total weight of 1, so a destination column collects sw_ /
      // w_. From 3 to 2 that is 1 + 0.5 = 1.5, which this factor brings back to 1.
      const float norm = static_cast<float>(static_cast<double>(w_) / sw_);
      for (float& v : o) v *= norm;
    } else {
      for (uint32_t x = 0; x < w_; ++x) {
        float a[4], b[4];
        pixel(cols_[x].c0, a);
        pixel(cols_[x].c1, b);
        for (int k = 0; k < 4; ++k) o[x * 4 + k] = a[k] * cols_[x].w0 + b[k] * cols_[x].w1;
      }
    }
    return true;
  }

  void Emit(const Row& r, uint8_t* dst) {
    if (!dst) return;
    if (r.uniform) {
      // One pixel's bytes, repeated across the row.
      uint8_t px[16];
      if (floatOut_) {
        std::memcpy(px, r.pixel, 16);
      } else {
        // Floats are held as R, G, B, A and bytes are written as B, G, R, A, hence the index 2 - k
        // for the colours.
        for (int k = 0; k < 4; ++k)
          px[k] = static_cast<uint8_t>(std::clamp(r.pixel[k == 3 ? 3 : 2 - k], 0.0f, 1.0f) * 255.0f + 0.5f);
      }
      // Doubling copies: a few large moves instead of one per pixel.
      const size_t total = static_cast<size_t>(w_) * (floatOut_ ? 16 : 4);
      size_t filled = floatOut_ ? 16 : 4;
      std::memcpy(dst, px, filled);
      while (filled < total) {
        const size_t n = std::min(filled, total - filled);
        std::memcpy(dst + filled, dst, n);
        filled += n;
      }
      return;
    }
    const float* v = r.values.data();
    if (floatOut_) {
      // Float rows go out unclamped, so values above 1 survive the scaling.
      std::memcpy(dst, v, static_cast<size_t>(w_) * 16);
      return;
    }
    for (uint32_t x = 0; x < w_; ++x)
      for (int k = 0; k < 4; ++k) {
        const float s = std::clamp(v[x * 4 + (k == 3 ? 3 : 2 - k)], 0.0f, 1.0f);
        dst[x * 4 + k] = static_cast<uint8_t>(s * 255.0f + 0.5f);
      }
  }

  // Makes destination row next_ and moves on by one; a null dst does the same work without
  // writing.
  bool Produce(uint8_t* dst) {
    const uint32_t j = next_;
    if (mode_ == Interpolation::Fant) {
      // Destination row j covers source rows [j * sh / h, (j + 1) * sh / h).
      const double r = static_cast<double>(h_) / sh_;
      // cur gathers this destination row, while nxt receives the share of a source row that
      // crosses into the following one.
      Row& cur = acc_[0];
      Row& nxt = acc_[1];
      while (srcNext_ < sh_ && srcNext_ * r < j + 1.0) {
        const double a = srcNext_ * r, b = (srcNext_ + 1) * r;
        if (!PullRow(hrow_[0])) return false;
        const double edge = j + 1.0;
        // Weights are in units of destination rows and add up to 1, so no scaling follows as it
        // does for columns. From 3 rows to 2, row 0 takes 0.667 of source row 0 and 0.333 of
        // source row 1, whose other 0.333 goes to nxt.
        const float w0 = b > edge ? static_cast<float>(edge - a) : static_cast<float>(b - a);
        const float w1 = b > edge ? static_cast<float>(b - edge) : 0.0f;
        cur.Add(hrow_[0], w0);
        if (w1 > 0) nxt.Add(hrow_[0], w1);
      }
      Emit(cur, dst);
      // The references name the array slots, so this exchanges their contents: the share carried
      // over becomes the start of the next row, and the row just emitted is cleared for reuse.
      std::swap(cur, nxt);
      nxt.SetUniform(nullptr);
    } else {
      double s = (j + 0.5) * sh_ / h_ - 0.5;
      s = std::clamp(s, 0.0, static_cast<double>(sh_ - 1));
      const int64_t y0 = static_cast<int64_t>(s), y1 = std::min<int64_t>(y0 + 1, sh_ - 1);
      // Every source row is pulled, even one that a strong reduction does not use, so that the
      // source is read in order. The newest row always sits in hrow_[1].
      while (hIndex_[1] < y1) {
        std::swap(hrow_[0], hrow_[1]);
        hIndex_[0] = hIndex_[1];
        if (!PullRow(hrow_[1])) return false;
        hIndex_[1] = static_cast<int64_t>(srcNext_) - 1;
      }
      // On the last source row y0 and y1 are the same and hrow_[0] holds the row before it, so
      // both terms come from hrow_[1].
      const Row& a = hIndex_[0] == y0 ? hrow_[0] : hrow_[1];
      const Row& b = hrow_[1];
      const float fy = static_cast<float>(s - y0);
      lin_.SetUniform(nullptr);
      lin_.Add(a, 1 - fy);
      lin_.Add(b, fy);
      Emit(lin_, dst);
    }
    ++next_;
    return true;
  }

  // Only a reference: a source that was not handed to Own has to outlive the scaler.
  BitmapSource& src_;
  std::unique_ptr<BitmapSource> owned_;
  uint32_t w_, h_;
  Interpolation mode_;
  uint32_t sw_, sh_;
  PixelFormat sf_;
  std::function<bool()> stop_;
  bool floatOut_ = false;
  std::vector<uint8_t> srcRow_;
  Row hrow_[2];
  int64_t hIndex_[2] = {-1, -1};
  Row acc_[2];
  Row lin_;
  std::vector<Col> cols_;
  float unit_[256];
  uint32_t next_ = 0;
  uint32_t srcNext_ = 0;
};

}  // namespace

std::unique_ptr<BitmapSource> BitmapSource::Reduced(uint32_t, uint32_t) { return nullptr; }
bool BitmapSource::UniformRow(uint32_t, uint8_t*) { return false; }

std::unique_ptr<BitmapSource> Factory::CreateScaler(BitmapSource& source, uint32_t width, uint32_t height,
                                                    Interpolation mode, std::function<bool()> stop) {
  if (width == 0 || height == 0 || source.Width() == 0 || source.Height() == 0 || BytesPerPixel(source.Format()) == 0)
    return nullptr;
  if (mode == Interpolation::HighQualityCubic) return CreateCubicScaler(source, width, height);
  try {
    // A codec that reduces while decoding does the bulk of the reduction; the scaler
    // takes the rest from the smaller picture it makes.
    std::unique_ptr<BitmapSource> reduced = source.Reduced(width, height);
    auto scaler = std::make_unique<Scaler>(reduced ? *reduced : source, width, height, mode, std::move(stop));
    // Moving the pointer does not move the picture it points to, so the reference the scaler
    // already took stays valid. When nothing was reduced this passes null, and the caller's source
    // is used.
    scaler->Own(std::move(reduced));
    return scaler;
  } catch (...) {
    return nullptr;
  }
}

}  // namespace plat::imaging
