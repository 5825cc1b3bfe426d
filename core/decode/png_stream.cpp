#include "core/decode/png_stream.h"

#include <fcntl.h>
#include <spng.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "core/base/image_budget.h"
#include "core/base/perf_log.h"
#include "core/decode/color_convert.h"
#include "core/decode/color_target.h"
#include "core/decode/decode_context.h"
#include "core/decode/extension_kind.h"
#include "core/decode/png_reduce.h"
#include "core/decode/png_row_pipe.h"
#include "core/decode/png_scanlines.h"
#include "core/decode/sniff.h"
#include "core/decode/spng_context.h"
#include "platform/fs/read_open.h"
#include "platform/imaging/png_gamma.h"
#include "platform/text/text.h"

namespace vrellcore {

namespace {

constexpr uint32_t kPngSideLimit = 100000;
// Above this side the whole-file route hands the file to the platform component, which
// scales while it decodes.
constexpr uint32_t kPlatformRouteSide = 16384;
// The same chunk limits as the whole-file decoder.
constexpr size_t kChunkSizeLimit = 16u << 20;
constexpr size_t kChunkCacheLimit = 64u << 20;
// The chunks before the image data are read whole to decide the route; more than this
// before the first IDAT is not a file this route serves.
constexpr uint64_t kHeadLimit = 16u << 20;
// How much of the file is asked of the disk ahead of the decode.
constexpr uint64_t kAskAheadBytes = 64u << 20;
constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

uint32_t Be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

bool ReadAt(int fd, uint64_t offset, uint8_t* dest, uint64_t length) {
  while (length > 0) {
    const ssize_t n = ::pread(fd, dest, static_cast<size_t>(length), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    dest += n;
    offset += static_cast<uint64_t>(n);
    length -= static_cast<uint64_t>(n);
  }
  return true;
}

// The signature and every chunk before the first IDAT, followed by that IDAT's header:
// what the route's choices and the colour description are read from.
bool ReadHead(int fd, uint64_t size, std::vector<uint8_t>& head) {
  if (size < 45) return false;
  head.resize(8);
  if (!ReadAt(fd, 0, head.data(), 8) || std::memcmp(head.data(), kSignature, 8) != 0) return false;
  uint64_t pos = 8;
  for (;;) {
    uint8_t h[8];
    if (pos + 12 > size || !ReadAt(fd, pos, h, 8)) return false;
    if (std::memcmp(h + 4, "IEND", 4) == 0) return false;
    head.insert(head.end(), h, h + 8);
    if (std::memcmp(h + 4, "IDAT", 4) == 0) return head.size() >= 8 + 25 && std::memcmp(head.data() + 12, "IHDR", 4) == 0;
    const uint64_t len = Be32(h);
    if (len > size - pos - 12 || head.size() + len + 4 > kHeadLimit) return false;
    const size_t at = head.size();
    head.resize(at + static_cast<size_t>(len) + 4);
    if (!ReadAt(fd, pos + 8, head.data() + at, len + 4)) return false;
    pos += 12 + len;
  }
}

bool HeadHasChunk(const std::vector<uint8_t>& head, const char* type) {
  uint64_t pos = 8;
  while (pos + 8 <= head.size()) {
    if (std::memcmp(head.data() + pos + 4, type, 4) == 0) return true;
    pos += 12 + static_cast<uint64_t>(Be32(head.data() + pos));
  }
  return false;
}

int ReadFromStream(spng_ctx*, void* user, void* dest, size_t length) {
  return static_cast<PngFileStream*>(user)->Read(static_cast<uint8_t*>(dest), length) ? 0 : SPNG_IO_EOF;
}

void SwapRedBlue(uint8_t* p, uint32_t width) {
  for (uint32_t x = 0; x < width; ++x, p += 4) std::swap(p[0], p[2]);
}

struct Plan {
  uint32_t w = 0, h = 0, k = 1;
  bool gamma = false;
  bool convertRows = false;  // untagged samples brought to the display target row by row
  bool markHandled = false;  // colour management is on: the untagged conversion is this route's
  // 8-bit RGB with no colour key: the decoder hands out its three samples as they are and
  // the opaque alpha is added with the rest of the row's work, off the decoding thread.
  bool rgb = false;
  // 8-bit RGB or RGBA without a colour key: inflated here and unfiltered beside it
  // (png_scanlines.h) instead of both on the decoder's one thread.
  bool split = false;
  // An animated PNG: the rows are its default image, the still shown until the frames play.
  bool animated = false;
  unsigned Channels() const { return rgb ? 3 : 4; }
  size_t DecodedRowBytes() const { return static_cast<size_t>(w) * Channels(); }
};

// What happens to each decoded row: the stated gamma, the untagged conversion, and the
// block reduction, whose finished block rows go into px.
class RowSink {
 public:
  RowSink(const Plan& plan, const plat::imaging::PngGammaMap& gamma, cmsHTRANSFORM transform, uint8_t* px)
      : plan_(plan),
        gamma_(gamma),
        transform_(transform),
        px_(px),
        reducer_(plan.w, plan.k),
        rgba_(plan.rgb || plan.gamma || transform ? static_cast<size_t>(plan.w) * 4 : 0) {}

  // Takes row y, which stays as it is (it is the row the next one is unfiltered against).
  void TakeKept(const uint8_t* decoded, uint32_t y) {
    if (!plan_.rgb && !rgba_.empty()) {
      std::memcpy(rgba_.data(), decoded, rgba_.size());
      Take(rgba_.data(), y);
      return;
    }
    if (plan_.rgb) {
      Take(const_cast<uint8_t*>(decoded), y);  // widened into rgba_ before anything changes
      return;
    }
    reducer_.Add(decoded);
    Flushed(y);
  }

  // Takes row y as the decoder gave it (straight RGBA, changed in place, or RGB).
  void Take(uint8_t* decoded, uint32_t y) {
    uint8_t* row = decoded;
    if (plan_.rgb) {
      row = rgba_.data();
      const uint8_t* in = decoded;
      for (uint32_t x = 0; x < plan_.w; ++x, in += 3) {
        row[x * 4] = in[0];
        row[x * 4 + 1] = in[1];
        row[x * 4 + 2] = in[2];
        row[x * 4 + 3] = 0xFF;
      }
    }
    if (plan_.gamma) gamma_.Apply8(row, plan_.w);
    if (transform_) {
      SwapRedBlue(row, plan_.w);
      TransformRows(transform_, row, plan_.w, 1, static_cast<int32_t>(plan_.w * 4));
      SwapRedBlue(row, plan_.w);
    }
    reducer_.Add(row);
    Flushed(y);
  }
  bool HasAlpha() const { return hasAlpha_; }

 private:
  void Flushed(uint32_t y) {
    if (reducer_.Full() || y + 1 == plan_.h) {
      const uint64_t outRowBytes = static_cast<uint64_t>(reducer_.OutWidth()) * 4;
      hasAlpha_ = reducer_.Flush(px_ + outRow_++ * outRowBytes, false) || hasAlpha_;
    }
  }

  const Plan& plan_;
  const plat::imaging::PngGammaMap& gamma_;
  cmsHTRANSFORM transform_;
  uint8_t* px_;
  RowReducer reducer_;
  std::vector<uint8_t> rgba_;  // an RGB row widened, or a kept row's copy to change
  uint64_t outRow_ = 0;
  bool hasAlpha_ = false;
};

// Rows in flight between the decoding and the reducing thread: about 1 MiB of them.
constexpr uint64_t kPipeBytes = 1u << 20;
constexpr uint32_t kPipeMostRows = 32;
// Fewer rows than this are reduced on the decoding thread itself.
constexpr uint32_t kPipeFromRows = 64;

// Sets the decoder up over the stream and checks it sees the planned picture.
bool StartDecoder(SpngCtx& s, PngFileStream& stream, const Plan& plan) {
  if (!s.ctx) return false;
  if (spng_set_crc_action(s.ctx, SPNG_CRC_ERROR, SPNG_CRC_DISCARD) != 0) return false;
  if (spng_set_image_limits(s.ctx, kPngSideLimit, kPngSideLimit) != 0) return false;
  if (spng_set_chunk_limits(s.ctx, kChunkSizeLimit, kChunkCacheLimit) != 0) return false;
  if (spng_set_png_stream(s.ctx, ReadFromStream, &stream) != 0) return false;
  spng_ihdr ihdr{};
  if (spng_get_ihdr(s.ctx, &ihdr) != 0 || ihdr.width != plan.w || ihdr.height != plan.h || ihdr.interlace_method != 0)
    return false;
  if (plan.rgb) return spng_decode_image(s.ctx, nullptr, 0, SPNG_FMT_RGB8, SPNG_DECODE_PROGRESSIVE) == 0;
  return spng_decode_image(s.ctx, nullptr, 0, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE) == 0;
}

// Decodes row y into dest; false on a decoder error or an image that ends early.
bool DecodeOneRow(SpngCtx& s, const Plan& plan, uint32_t y, uint8_t* dest) {
  spng_row_info info{};
  if (spng_get_row_info(s.ctx, &info) != 0 || info.row_num != y) return false;
  const int r = spng_decode_row(s.ctx, dest, plan.DecodedRowBytes());
  if (r != 0 && r != SPNG_EOI) return false;
  return r != SPNG_EOI || y + 1 == plan.h;
}

// Each of `rows` rows of `rowBytes`: made by `produce(row, y)` on this thread and taken by
// `consume(row, y)` on a second one, the two joined by a bounded ring of rows; `last()`
// checks what follows the rows while the second thread takes the last of them. A picture of
// fewer than kPipeFromRows rows, or one whose ring or thread cannot be had, has each row
// consumed here as it is made. A false from any of the three, or a cancelled token, stops
// both sides; false then.
template <typename Produce, typename Consume, typename Last>
bool PipeRows(uint32_t rows, size_t rowBytes, const CancelToken* cancel, Produce produce, Consume consume, Last last) {
  std::unique_ptr<PngRowPipe> pipe;
  if (rows >= kPipeFromRows) {
    const uint32_t slots = static_cast<uint32_t>(std::clamp<uint64_t>(kPipeBytes / rowBytes, 4, kPipeMostRows));
    pipe = std::make_unique<PngRowPipe>(rowBytes, slots);
    if (!pipe->Ok()) pipe.reset();
  }
  std::atomic<bool> consumeFailed{false};
  std::thread second;
  if (pipe) {
    try {
      second = std::thread([&] {
        for (uint32_t y = 0; y < rows; ++y) {
          uint8_t* row = pipe->Next();
          if (!row) return;
          const bool good = consume(row, y);
          pipe->Release();
          if (!good) {
            consumeFailed = true;
            pipe->Stop();
            return;
          }
        }
      });
    } catch (...) {
      pipe.reset();  // no second thread: the rows are consumed here
    }
  }
  std::vector<uint8_t> own;
  if (!pipe) own.resize(rowBytes);
  bool ok = true;
  for (uint32_t y = 0; y < rows && ok; ++y) {
    if ((y & 63) == 63 && IsCancelled(cancel)) {
      ok = false;
      break;
    }
    uint8_t* row = pipe ? pipe->Claim() : own.data();
    ok = row && produce(row, y);
    if (!ok) break;
    if (pipe)
      pipe->Publish();
    else
      ok = consume(row, y);
  }
  ok = ok && last();
  if (pipe) {
    if (ok)
      pipe->Finish();
    else
      pipe->Stop();
    second.join();
  }
  return ok && !consumeFailed;
}

// The split decode: this thread inflates the scanlines, a second one undoes their filters
// and hands the rows to the sink. A filter type out of range stops the ring from the second
// thread; the stream's end is checked while the last rows are still being unfiltered.
bool DecodeSplit(PngFileStream& stream, const Plan& plan, RowSink& sink, const CancelToken* cancel) {
  const size_t rowBytes = plan.DecodedRowBytes(), lineBytes = rowBytes + 1;
  const unsigned bpp = plan.Channels();
  PngScanlines scan(stream, lineBytes);
  if (!scan.Begin()) return false;
  std::vector<uint8_t> rows(rowBytes * 2);
  uint8_t* cur = rows.data();
  uint8_t* prev = rows.data() + rowBytes;
  return PipeRows(
      plan.h, lineBytes, cancel, [&](uint8_t* line, uint32_t) { return scan.Next(line); },
      [&](uint8_t* line, uint32_t y) {
        if (!UnfilterScanline(line, y ? prev : nullptr, cur, rowBytes, bpp)) return false;
        sink.TakeKept(cur, y);
        std::swap(cur, prev);
        return true;
      },
      [&] { return scan.End(); });
}

// The decode proper: rows from the stream into the sink. A large picture is pipelined:
// this thread inflates and unfilters while a second one converts and reduces, so the
// reduction costs no time of the decode's own. False on any decoder error, a cut file or a
// cancelled token; px and hasAlpha are then of no use.
bool DecodeRows(PngFileStream& stream, const Plan& plan, const plat::imaging::PngGammaMap& gamma, uint8_t* px,
                bool& hasAlpha, const CancelToken* cancel) {
  RowSink sink(plan, gamma, plan.convertRows ? UntaggedTransform() : nullptr, px);
  bool ok = false;
  if (plan.split) {
    ok = DecodeSplit(stream, plan, sink, cancel);
  } else {
    SpngCtx s;
    if (!StartDecoder(s, stream, plan)) return false;
    ok = PipeRows(
        plan.h, plan.DecodedRowBytes(), cancel, [&](uint8_t* row, uint32_t y) { return DecodeOneRow(s, plan, y, row); },
        [&](uint8_t* row, uint32_t y) {
          sink.Take(row, y);
          return true;
        },
        [] { return true; });
  }
  hasAlpha = sink.HasAlpha();
  return ok && !IsCancelled(cancel);
}

// Whether the row route serves this file as the whole-file decode would; the plan when it does.
const char* ChoosePlan(const std::vector<uint8_t>& head, uint32_t maxW, uint32_t maxH,
                       plat::imaging::PngGammaMap& gamma, Plan& plan) {
  const uint8_t* d = head.data();
  plan.w = Be32(d + 16);
  plan.h = Be32(d + 20);
  const uint8_t depth = d[24], colorType = d[25], interlace = d[28];
  if (plan.w < 1 || plan.h < 1 || plan.w > kPlatformRouteSide || plan.h > kPlatformRouteSide) return "sides";
  if (interlace != 0) return "interlaced";
  plan.animated = PngHasActl(d, head.size());
  // A cICP or iCCP description goes through the whole-file road: its high-precision and
  // profile paths convert the full-size samples.
  if (HeadHasChunk(head, "cICP") || HeadHasChunk(head, "iCCP")) return "described";
  plan.gamma = gamma.BuildFor(d, head.size());
  if (plan.gamma && depth == 16) return "gamma16";
  // The viewer places the reduced picture on the source's size, so the largest factor serves.
  plan.k = CoveringFactor(plan.w, plan.h, maxW, maxH);
  if (plan.k < 2) return "small";
  // It takes only what the whole decode would take: the full picture is held to its limits.
  const uint64_t fullBytes = static_cast<uint64_t>(plan.w) * plan.h * 4;
  if (!ImageSizeAllowed(plan.w, plan.h) || ImageMemoryBudget() < fullBytes) return "budget";
  // An animated picture's colours are left as the frames that follow it show them.
  plan.markHandled = !plan.animated && colorManagementOn.load(std::memory_order_acquire);
  plan.convertRows = plan.markHandled && UntaggedNeedsConversion();
  const bool key = HeadHasChunk(head, "tRNS");
  plan.rgb = colorType == 2 && depth == 8 && !key;
  plan.split = (colorType == 2 || colorType == 6) && depth == 8 && !key && d[26] == 0 && d[27] == 0;
  return nullptr;
}

}  // namespace

PngFileStream::PngFileStream(int fd, const CancelToken* cancel)
    : fd_(fd), cancel_(cancel), buf_(new (std::nothrow) uint8_t[kPiece]) {}

PngFileStream::~PngFileStream() { delete[] buf_; }

bool PngFileStream::Fill() {
  if (!buf_ || IsCancelled(cancel_)) return false;
  if (at_ == have_) at_ = have_ = 0;
  if (have_ == kPiece) {
    std::memmove(buf_, buf_ + at_, static_cast<size_t>(have_ - at_));
    have_ -= at_;
    at_ = 0;
  }
  for (;;) {
    const ssize_t n = ::read(fd_, buf_ + have_, static_cast<size_t>(kPiece - have_));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    have_ += static_cast<uint64_t>(n);
    fileBytes_ += static_cast<uint64_t>(n);
    return true;
  }
}

bool PngFileStream::Take(uint8_t* dest, uint64_t length) {
  while (length > 0) {
    if (at_ == have_ && !Fill()) return false;
    const uint64_t n = std::min(length, have_ - at_);
    std::memcpy(dest, buf_ + at_, static_cast<size_t>(n));
    at_ += n;
    dest += n;
    length -= n;
  }
  return true;
}

bool PngFileStream::Skip(uint64_t length) {
  const uint64_t inBuffer = std::min(length, have_ - at_);
  at_ += inBuffer;
  length -= inBuffer;
  if (length == 0) return true;
  if (IsCancelled(cancel_) || ::lseek(fd_, static_cast<off_t>(length), SEEK_CUR) < 0) return false;
  return true;
}

bool PngFileStream::Read(uint8_t* dest, uint64_t length) {
  while (length > 0) {
    if (pos_ >= 8 && chunkLeft_ == 0) {
      // The next chunk's header, looked at before it is handed out.
      while (have_ - at_ < 8) {
        if (have_ == kPiece || at_ == have_) {
          std::memmove(buf_, buf_ + at_, static_cast<size_t>(have_ - at_));
          have_ -= at_;
          at_ = 0;
        }
        if (!Fill()) return false;
      }
      const uint8_t* h = buf_ + at_;
      const uint64_t len = Be32(h);
      const bool ancillary = (h[4] & 0x20) != 0;
      if (ancillary && std::memcmp(h + 4, "tRNS", 4) != 0) {
        if (!Skip(12 + len)) return false;
        pos_ += 12 + len;
        continue;
      }
      chunkLeft_ = 12 + len;
    }
    const bool inChunk = pos_ >= 8;
    const uint64_t n = inChunk ? std::min(length, chunkLeft_) : std::min<uint64_t>(length, 8 - pos_);
    if (!Take(dest, n)) return false;
    dest += n;
    pos_ += n;
    length -= n;
    if (inChunk) chunkLeft_ -= n;
  }
  return true;
}

StreamedPng DecodePngFileStreamed(const std::wstring& path, const std::wstring& ext, uint32_t maxW, uint32_t maxH,
                                  ImageData& out, DecodeStats* stats, const CancelToken* cancel) {
  if (maxW == 0 || maxH == 0 || PngDecoderChoice() == 2) return StreamedPng::NotTaken;
  const FileKind kind = DecodeExtensionKind(ext);
  if (kind == FileKind::Ugoira || kind == FileKind::Clip) return StreamedPng::NotTaken;
  const double t0 = perf::NowMs();
  Fd f;
  struct stat st {};
  if (plat::OpenRegularForRead(plat::PathToOs(path), &f.fd, &st) != plat::ReadOpen::Ok || st.st_size <= 0)
    return StreamedPng::NotTaken;
  std::vector<uint8_t> head;
  if (!ReadHead(f.fd, static_cast<uint64_t>(st.st_size), head)) return StreamedPng::NotTaken;
  plat::imaging::PngGammaMap gamma;
  Plan plan;
  if (const char* why = ChoosePlan(head, maxW, maxH, gamma, plan)) {
    perf::Log("decode", "png-rows skip why=%s %ux%u box %ux%u", why, Be32(head.data() + 16), Be32(head.data() + 20),
              maxW, maxH);
    return StreamedPng::NotTaken;
  }
  if (::lseek(f.fd, 0, SEEK_SET) != 0) return StreamedPng::NotTaken;
  posix_fadvise(f.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  // The file's first part is asked of the disk at once, so a cold file arrives while the
  // rows before it decode instead of in read-ahead steps behind them.
  posix_fadvise(f.fd, 0, static_cast<off_t>(std::min<uint64_t>(static_cast<uint64_t>(st.st_size), kAskAheadBytes)),
                POSIX_FADV_WILLNEED);
  const uint32_t outW = (plan.w + plan.k - 1) / plan.k, outH = (plan.h + plan.k - 1) / plan.k;
  std::shared_ptr<uint8_t[]> px = AllocatePixels(static_cast<uint64_t>(outW) * outH * 4);
  if (!px) return StreamedPng::NotTaken;
  DecodeThreadContext& ctx = ThreadDecodeContext();
  ctx.colorHandled = false;
  PngFileStream stream(f.fd, cancel);
  bool hasAlpha = false;
  const bool ok = DecodeRows(stream, plan, gamma, px.get(), hasAlpha, cancel);
  const double ms = perf::NowMs() - t0;
  const std::string shown = plat::WideToUtf8(path);
  if (!ok) {
    const bool cancelled = IsCancelled(cancel);
    perf::Log("decode", "png-rows %s %ux%u after %lluKB %.2fms %s", cancelled ? "cancelled" : "FAIL", plan.w, plan.h,
              static_cast<unsigned long long>(stream.bytesRead() / 1024), ms, shown.c_str());
    return cancelled ? StreamedPng::Cancelled : StreamedPng::Failed;
  }
  if (plan.markHandled) MarkColorHandled();
  out.pixels = std::move(px);
  out.width = outW;
  out.height = outH;
  out.srcWidth = plan.w;
  out.srcHeight = plan.h;
  out.stride = outW * 4;
  out.orientation = 1;
  out.animated = plan.animated;
  const double lateMs = ApplyLateSrgb(out, "png-rows");
  if (stats) {
    stats->readMs = 0;
    stats->decodeMs = ms;
    stats->convertMs = lateMs;
    stats->decoder = "png-rows";
  }
  perf::Log("decode", "png-rows file %lluKB -> %ux%u (orig %ux%u) k=%u %.2fms ok=1 alpha=%d",
            static_cast<unsigned long long>(stream.bytesRead() / 1024), outW, outH, plan.w, plan.h, plan.k, ms,
            hasAlpha ? 1 : 0);
  return StreamedPng::Decoded;
}

}  // namespace vrellcore
