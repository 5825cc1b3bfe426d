#include "core/decode/j2k_decoder.h"

#include <openjpeg.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "core/base/image_budget.h"
#include "core/base/perf_log.h"
#include "core/decode/png_decoder.h"
#include "core/decode/source.h"
#include "platform/sys/band_pool.h"
#include "platform/sys/processors.h"

namespace vrellcore {

namespace {

constexpr uint32_t kMaxComponents = 4;
// Pictures of this many pixels or more convert on up to kConvertThreads threads.
constexpr uint64_t kParallelPixels = 4000000;
constexpr unsigned kConvertThreads = 4;

struct MemoryStream {
  const uint8_t* data;
  uint64_t size;
  uint64_t pos;
};

OPJ_SIZE_T StreamRead(void* buffer, OPJ_SIZE_T n, void* user) {
  auto* s = static_cast<MemoryStream*>(user);
  if (s->pos >= s->size) return static_cast<OPJ_SIZE_T>(-1);
  const uint64_t count = std::min<uint64_t>(n, s->size - s->pos);
  std::memcpy(buffer, s->data + s->pos, static_cast<size_t>(count));
  s->pos += count;
  return static_cast<OPJ_SIZE_T>(count);
}

OPJ_BOOL StreamSeek(OPJ_OFF_T offset, void* user) {
  auto* s = static_cast<MemoryStream*>(user);
  if (offset < 0 || static_cast<uint64_t>(offset) > s->size) return OPJ_FALSE;
  s->pos = static_cast<uint64_t>(offset);
  return OPJ_TRUE;
}

OPJ_OFF_T StreamSkip(OPJ_OFF_T n, void* user) {
  auto* s = static_cast<MemoryStream*>(user);
  const int64_t from = static_cast<int64_t>(s->pos);
  int64_t to = from + n;
  if (n > 0 && to < from) to = static_cast<int64_t>(s->size);  // overflow
  to = std::clamp<int64_t>(to, 0, static_cast<int64_t>(s->size));
  s->pos = static_cast<uint64_t>(to);
  return to - from;
}

void StreamFree(void* user) { delete static_cast<MemoryStream*>(user); }

void ErrorHandler(const char* msg, void*) {
  std::string text = msg ? msg : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  perf::Log("decode", "j2k error: %s", text.empty() ? "?" : text.c_str());
}
void QuietHandler(const char*, void*) {}

uint32_t DecoderThreads() {
  return std::min(plat::HardwareThreads(), 8u);
}

struct Cleanup {
  opj_stream_t* stream = nullptr;
  opj_codec_t* codec = nullptr;
  opj_image_t* image = nullptr;
  ~Cleanup() {
    if (image) opj_image_destroy(image);
    if (codec) opj_destroy_codec(codec);
    if (stream) opj_stream_destroy(stream);
  }
};

// True when the components the header declares fit the picture limits and the image
// budget, counting the library's 32-bit sample planes beside the 8-bit picture.
bool HeaderFits(const opj_image_t* image) {
  if (!image || image->numcomps == 0 || !image->comps) return false;
  const uint64_t w = image->comps[0].w, h = image->comps[0].h;
  if (!ImageSizeAllowed(w, h)) return false;
  const uint64_t budget = ImageMemoryBudget();
  uint64_t planes = 0;
  for (uint32_t c = 0; c < image->numcomps; ++c) {
    planes += uint64_t(image->comps[c].w) * image->comps[c].h * 4;
    if (planes > budget) return false;
  }
  return w * h * 4 <= budget;
}

// One component's samples for one output row, on the first component's grid, as unsigned
// values of the component's precision (a signed component is moved up by half its range).
struct ComponentReader {
  const opj_image_comp_t* comp = nullptr;
  bool same = true;                 // same grid as the first component
  std::vector<uint32_t> xIndex;     // sample column for each output column
  int32_t offset = 0;               // added for a signed component
  int32_t maxValue = 255;
  uint32_t prec = 8;
};

void ReadRow(const ComponentReader& r, uint32_t y, uint32_t y0, uint32_t dy0, uint32_t width, int32_t* row) {
  const opj_image_comp_t* c = r.comp;
  uint64_t sy = y;
  if (!r.same) {
    const uint64_t gridY = (uint64_t(y0) + y) * dy0;
    const uint64_t cy = gridY / c->dy;
    sy = cy >= c->y0 ? std::min<uint64_t>(cy - c->y0, c->h - 1) : 0;
  }
  const OPJ_INT32* src = c->data + sy * c->w;
  if (r.same) {
    for (uint32_t x = 0; x < width; ++x) row[x] = std::clamp(src[x] + r.offset, 0, r.maxValue);
  } else {
    for (uint32_t x = 0; x < width; ++x) row[x] = std::clamp(src[r.xIndex[x]] + r.offset, 0, r.maxValue);
  }
}

bool AnyTranslucent(const uint8_t* row, uint32_t width) {
  for (uint32_t x = 0; x < width; ++x)
    if (row[size_t(x) * 4 + 3] != 255) return true;
  return false;
}

inline uint8_t To8(int32_t v, uint32_t prec) {
  if (prec > 8) return static_cast<uint8_t>(std::min(v >> (prec - 8), 255));
  if (prec < 8) return static_cast<uint8_t>(std::min(v << (8 - prec), 255));
  return static_cast<uint8_t>(v);
}

// One component sample as 8 bits: moved up when signed, clamped to its precision, shifted.
inline uint8_t Sample8(const ComponentReader& r, int32_t v) { return To8(std::clamp(v + r.offset, 0, r.maxValue), r.prec); }

// Components on one grid, no colour conversion: one pass straight from the sample planes.
template <uint32_t N>
void RowSameGrid(const ComponentReader* r, uint32_t y, uint32_t width, uint8_t* dst) {
  const OPJ_INT32* s[4] = {};
  for (uint32_t i = 0; i < N; ++i) s[i] = r[i].comp->data + size_t(y) * width;
  const bool plain = [&] {
    for (uint32_t i = 0; i < N; ++i)
      if (r[i].prec != 8 || r[i].offset != 0) return false;
    return true;
  }();
  if (plain) {
    auto c8 = [](OPJ_INT32 v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); };
    for (uint32_t x = 0; x < width; ++x, dst += 4) {
      if constexpr (N <= 2) {
        dst[0] = dst[1] = dst[2] = c8(s[0][x]);
        dst[3] = N == 2 ? c8(s[1][x]) : 255;
      } else {
        dst[0] = c8(s[2][x]);
        dst[1] = c8(s[1][x]);
        dst[2] = c8(s[0][x]);
        dst[3] = N == 4 ? c8(s[3][x]) : 255;
      }
    }
    return;
  }
  for (uint32_t x = 0; x < width; ++x, dst += 4) {
    if constexpr (N <= 2) {
      dst[0] = dst[1] = dst[2] = Sample8(r[0], s[0][x]);
      dst[3] = N == 2 ? Sample8(r[1], s[1][x]) : 255;
    } else {
      dst[0] = Sample8(r[2], s[2][x]);
      dst[1] = Sample8(r[1], s[1][x]);
      dst[2] = Sample8(r[0], s[0][x]);
      dst[3] = N == 4 ? Sample8(r[3], s[3][x]) : 255;
    }
  }
}

// One reader per used component, checked against the first component's grid; a component
// on another grid gets its column map.
bool SetUpReaders(const opj_image* image, uint32_t used, uint32_t width, uint32_t height,
                  ComponentReader (&readers)[kMaxComponents]) {
  const opj_image_comp_t& c0 = image->comps[0];
  for (uint32_t i = 0; i < used; ++i) {
    const opj_image_comp_t& c = image->comps[i];
    if (!c.data || c.w == 0 || c.h == 0 || c.dx == 0 || c.dy == 0 || c.prec == 0 || c.prec > 31) return false;
    ComponentReader& r = readers[i];
    r.comp = &c;
    r.prec = c.prec;
    r.maxValue = static_cast<int32_t>((1ull << c.prec) - 1);
    r.offset = c.sgnd ? static_cast<int32_t>(1u << (c.prec - 1)) : 0;
    r.same = c.w == width && c.h == height && c.dx == c0.dx && c.dy == c0.dy && c.x0 == c0.x0 && c.y0 == c0.y0;
    if (!r.same) {
      try {
        r.xIndex.resize(width);
      } catch (...) {
        return false;
      }
      for (uint32_t x = 0; x < width; ++x) {
        const uint64_t cx = (uint64_t(c0.x0) + x) * c0.dx / c.dx;
        r.xIndex[x] = cx >= c.x0 ? static_cast<uint32_t>(std::min<uint64_t>(cx - c.x0, c.w - 1)) : 0;
      }
    }
  }
  return true;
}

// YCC: named by the file, or three chroma-subsampled components in a file that names
// no colour space (how raw codestreams carry it).
bool IsYccImage(const opj_image* image, uint32_t used, const ComponentReader (&readers)[kMaxComponents]) {
  const bool chromaSubsampled = used >= 3 && (!readers[1].same || !readers[2].same);
  return used >= 3 && (image->color_space == OPJ_CLRSPC_SYCC || image->color_space == OPJ_CLRSPC_EYCC ||
                       ((image->color_space == OPJ_CLRSPC_UNSPECIFIED || image->color_space == OPJ_CLRSPC_UNKNOWN) &&
                        chromaSubsampled));
}

// What every row conversion of one picture shares.
struct J2kRowJob {
  const ComponentReader* readers = nullptr;
  uint32_t used = 0;
  uint32_t width = 0;
  uint32_t y0 = 0;
  uint32_t dy = 1;
  bool sameGrid = true;
  bool ycc = false;
  uint8_t* pixels = nullptr;
};

// One row into BGRA: true when it holds an alpha below 255. `rows` is this thread's scratch
// of one row per component.
bool ConvertJ2kRow(const J2kRowJob& job, uint32_t y, int32_t* rows) {
  const ComponentReader* readers = job.readers;
  const uint32_t used = job.used, width = job.width;
  uint8_t* dst = job.pixels + size_t(y) * width * 4;
  if (job.sameGrid && !job.ycc) {
    switch (used) {
      case 1: RowSameGrid<1>(readers, y, width, dst); break;
      case 2: RowSameGrid<2>(readers, y, width, dst); break;
      case 3: RowSameGrid<3>(readers, y, width, dst); break;
      default: RowSameGrid<4>(readers, y, width, dst); break;
    }
    return (used == 2 || used >= 4) && AnyTranslucent(dst, width);
  }
  for (uint32_t i = 0; i < used; ++i) ReadRow(readers[i], y, job.y0, job.dy, width, rows + size_t(i) * width);
  const int32_t* s0 = rows;
  const int32_t* s1 = used > 1 ? rows + width : nullptr;
  const int32_t* s2 = used > 2 ? rows + size_t(2) * width : nullptr;
  const int32_t* s3 = used > 3 ? rows + size_t(3) * width : nullptr;
  const uint32_t p0 = readers[0].prec;
  if (used <= 2) {
    for (uint32_t x = 0; x < width; ++x, dst += 4) {
      const uint8_t g = To8(s0[x], p0);
      dst[0] = dst[1] = dst[2] = g;
      dst[3] = used == 2 ? To8(s1[x], readers[1].prec) : 255;
    }
  } else if (!job.ycc) {
    const uint32_t p1 = readers[1].prec, p2 = readers[2].prec;
    for (uint32_t x = 0; x < width; ++x, dst += 4) {
      dst[0] = To8(s2[x], p2);
      dst[1] = To8(s1[x], p1);
      dst[2] = To8(s0[x], p0);
      dst[3] = s3 ? To8(s3[x], readers[3].prec) : 255;
    }
  } else {
    // Full-range BT.601 YCbCr to RGB at the luma's precision; chroma is centred on
    // half of its own range.
    const int32_t maxV = readers[0].maxValue;
    const float h1 = static_cast<float>(1u << (readers[1].prec - 1)), h2 = static_cast<float>(1u << (readers[2].prec - 1));
    const float k1 = std::ldexp(1.0f, static_cast<int>(p0) - static_cast<int>(readers[1].prec));
    const float k2 = std::ldexp(1.0f, static_cast<int>(p0) - static_cast<int>(readers[2].prec));
    for (uint32_t x = 0; x < width; ++x, dst += 4) {
      const float Y = static_cast<float>(s0[x]);
      const float cb = (static_cast<float>(s1[x]) - h1) * k1, cr = (static_cast<float>(s2[x]) - h2) * k2;
      const int32_t r = std::clamp(static_cast<int32_t>(std::lrintf(Y + 1.402f * cr)), 0, maxV);
      const int32_t g = std::clamp(static_cast<int32_t>(std::lrintf(Y - 0.344136f * cb - 0.714136f * cr)), 0, maxV);
      const int32_t b = std::clamp(static_cast<int32_t>(std::lrintf(Y + 1.772f * cb)), 0, maxV);
      dst[0] = To8(b, p0);
      dst[1] = To8(g, p0);
      dst[2] = To8(r, p0);
      dst[3] = s3 ? To8(s3[x], readers[3].prec) : 255;
    }
  }
  return (used == 2 || used >= 4) && AnyTranslucent(job.pixels + size_t(y) * width * 4, width);
}

// Whether the rows were all converted (false on a cancel) and whether any held alpha below 255.
struct J2kConversion {
  bool cancelled = false;
  bool translucent = false;
};

// The rows in blocks of 256, taken by up to `threads` takers on the band pool; the first
// taker (the calling thread) makes the cancellation test before each block it takes (alone,
// before every block). Each taker has its own scratch of width * used samples.
J2kConversion ConvertJ2kBlocks(const J2kRowJob& job, uint32_t height, unsigned threads, int32_t* scratch,
                               const CancelToken* cancel) {
  const uint32_t blocks = (height + 255) / 256;
  std::atomic<uint32_t> nextBlock{0};
  std::atomic<bool> stop{false}, translucentSeen{false};
  bool cancelled = false;
  // The token is asked before every block, by whichever band takes it (on a busy machine the
  // other bands may take every block before band 0 runs at all), one band at a time: a token's
  // callback need not be safe across threads, and none is asked again once one said stop.
  std::mutex ask;
  auto work = [&](int32_t* rows) {
    for (;;) {
      if (stop.load(std::memory_order_relaxed)) return;
      const uint32_t block = nextBlock.fetch_add(1, std::memory_order_relaxed);
      if (block >= blocks) return;
      if (cancel) {
        std::lock_guard<std::mutex> lock(ask);
        if (stop.load(std::memory_order_relaxed)) return;
        if (IsCancelled(cancel)) {
          cancelled = true;
          stop.store(true, std::memory_order_relaxed);
          return;
        }
      }
      bool any = false;
      for (uint32_t y = block * 256, end = std::min(height, y + 256); y < end; ++y) any |= ConvertJ2kRow(job, y, rows);
      if (any) translucentSeen.store(true, std::memory_order_relaxed);
    }
  };
  plat::RunBands(std::max(1u, threads), [&](size_t t) { work(scratch + size_t(job.width) * job.used * t); });
  return {cancelled, translucentSeen.load(std::memory_order_relaxed)};
}

}  // namespace

bool IsJ2kCodestream(const uint8_t* d, uint64_t size) {
  return d && size >= 4 && d[0] == 0xFF && d[1] == 0x4F && d[2] == 0xFF && d[3] == 0x51;
}

bool J2kImageToBgra(const opj_image* image, ImageData& out, const CancelToken* cancel, double* convertMs) {
  if (!image || image->numcomps == 0 || !image->comps || !image->comps[0].data) return false;
  const uint32_t used = std::min<uint32_t>(image->numcomps, kMaxComponents);
  const opj_image_comp_t& c0 = image->comps[0];
  if (c0.dx == 0 || c0.dy == 0) return false;
  const uint32_t width = c0.w, height = c0.h;
  if (!ImageSizeAllowed(width, height)) return false;

  ComponentReader readers[kMaxComponents];
  if (!SetUpReaders(image, used, width, height, readers)) return false;
  J2kRowJob job;
  job.readers = readers;
  job.used = used;
  job.width = width;
  job.y0 = c0.y0;
  job.dy = c0.dy;
  job.ycc = IsYccImage(image, used, readers);
  for (uint32_t i = 0; i < used; ++i) job.sameGrid &= readers[i].same;

  const uint64_t bytes = uint64_t(width) * height * 4;
  std::shared_ptr<uint8_t[]> px = AllocatePixels(bytes);
  if (!px) return false;
  job.pixels = px.get();
  // Large pictures convert on a few threads.
  const uint32_t blocks = (height + 255) / 256;
  unsigned threads = uint64_t(width) * height >= kParallelPixels ? std::min<unsigned>(kConvertThreads, blocks) : 1;
  std::unique_ptr<int32_t[]> scratch(new (std::nothrow) int32_t[size_t(width) * used * threads]);
  if (!scratch) return false;

  const double t0 = perf::NowMs();
  const J2kConversion done = ConvertJ2kBlocks(job, height, threads, scratch.get(), cancel);
  if (done.cancelled) return false;
  if (done.translucent) PremultiplyBgra(px.get(), width, height, width * 4);
  if (convertMs) *convertMs = perf::NowMs() - t0;

  TakeDecodedPicture(out, std::move(px), width, height);
  return true;
}

bool DecodeJ2kMemory(const uint8_t* data, uint64_t size, int codecFormat, ImageData& out, const CancelToken* cancel,
                     double* convertMs) {
  if (convertMs) *convertMs = 0;
  if (!data || size == 0) return false;
  Cleanup k;
  k.stream = opj_stream_create(static_cast<OPJ_SIZE_T>(size), OPJ_TRUE);
  if (!k.stream) return false;
  auto* state = new (std::nothrow) MemoryStream{data, size, 0};
  if (!state) return false;
  opj_stream_set_user_data(k.stream, state, StreamFree);
  opj_stream_set_user_data_length(k.stream, size);
  opj_stream_set_read_function(k.stream, StreamRead);
  opj_stream_set_seek_function(k.stream, StreamSeek);
  opj_stream_set_skip_function(k.stream, StreamSkip);

  k.codec = opj_create_decompress(codecFormat == kJ2kJp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
  if (!k.codec) return false;
  opj_set_error_handler(k.codec, ErrorHandler, nullptr);
  opj_set_warning_handler(k.codec, QuietHandler, nullptr);
  opj_set_info_handler(k.codec, QuietHandler, nullptr);
  opj_dparameters_t params;
  opj_set_default_decoder_parameters(&params);
  if (!opj_setup_decoder(k.codec, &params)) return false;
  // The thread count is given after the set-up: given before it, the decode ran on one thread.
  opj_codec_set_threads(k.codec, static_cast<int>(DecoderThreads()));
  // A codestream cut short is an error rather than a picture with its missing part blank.
  opj_decoder_set_strict_mode(k.codec, OPJ_TRUE);
  if (!opj_read_header(k.stream, k.codec, &k.image) || !k.image) return false;
  // The declared size decides before the library allocates the sample planes.
  if (!HeaderFits(k.image)) return false;
  if (IsCancelled(cancel)) return false;
  if (!opj_decode(k.codec, k.stream, k.image)) return false;
  opj_end_decompress(k.codec, k.stream);
  if (IsCancelled(cancel)) return false;
  return J2kImageToBgra(k.image, out, cancel, convertMs);
}

bool J2kDecoder::DecodeFile(const std::wstring& path, uint32_t maxW, uint32_t maxH, ScaleMode mode, ImageData& out,
                            const CancelToken* cancel) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes, nullptr, cancel)) return false;
  return DecodeMemory(bytes.data(), bytes.size(), maxW, maxH, mode, out, cancel);
}

bool J2kDecoder::DecodeMemory(const uint8_t* data, uint64_t size, uint32_t, uint32_t, ScaleMode, ImageData& out,
                              const CancelToken* cancel) {
  convertMs = 0;
  if (!data || size == 0) return false;
  if (IsJ2kCodestream(data, size)) return DecodeJ2kMemory(data, size, kJ2kCodestream, out, cancel, &convertMs);
  if (DecodeJ2kMemory(data, size, kJ2kJp2, out, cancel, &convertMs)) return true;
  if (IsCancelled(cancel)) return false;
  return DecodeJ2kMemory(data, size, kJ2kCodestream, out, cancel, &convertMs);
}

}  // namespace vrellcore
