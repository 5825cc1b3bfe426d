#include "core/decode/jpeg_decoder.h"

#include <turbojpeg.h>
// jpeglib.h needs FILE and size_t declared first.
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <vector>

#include "core/base/image_budget.h"
#include "core/base/perf_log.h"
#include "core/decode/jpeg_dc_decode.h"
#include "platform/imaging/jpeg_coefficients.h"
#include "platform/sys/band_pool.h"
#include "platform/sys/processors.h"

namespace vrellcore {

namespace {

// The library's factors, largest first; the fixed list stands in when it cannot be had.
const std::vector<JpegScale>& ScalingFactors() {
  static const std::vector<JpegScale> list = [] {
    std::vector<JpegScale> v;
    int n = 0;
    tjscalingfactor* f = tjGetScalingFactors(&n);
    if (f && n > 0)
      for (int i = 0; i < n; ++i) v.push_back({f[i].num, f[i].denom});
    return v;
  }();
  return list;
}

bool Reduces(JpegScale f) { return f.num <= f.denom; }

// The factors libjpeg-turbo decodes with its SIMD IDCTs (1/1, 1/2, 1/4, 1/8); the other
// eighths take its plain-C scaled IDCTs, slower than the whole picture.
bool HasSimdIdct(JpegScale f) {
  if (f.num == f.denom) return true;
  return f.num == 1 && (f.denom == 2 || f.denom == 4 || f.denom == 8);
}

uint64_t OutputBytes(int w, int h, JpegScale f) { return ScaledSide(uint64_t(w), f) * ScaledSide(uint64_t(h), f) * 4; }

}  // namespace

JpegScale ChooseJpegScale(int srcW, int srcH, uint32_t boxW, uint32_t boxH, ScaleMode mode) {
  const JpegScale full{1, 1};
  if (boxW == 0 || boxH == 0 || srcW <= 0 || srcH <= 0) return full;
  const auto& list = ScalingFactors();
  if (list.empty()) return full;
  const uint64_t sw = static_cast<uint64_t>(srcW), sh = static_cast<uint64_t>(srcH);

  if (mode == ScaleMode::Within) {
    // num/denom <= min(boxW/srcW, boxH/srcH), compared exactly in integers.
    JpegScale last = full;
    for (const JpegScale& f : list) {
      if (!Reduces(f)) continue;
      last = f;
      if (uint64_t(f.num) * sw <= uint64_t(boxW) * f.denom && uint64_t(f.num) * sh <= uint64_t(boxH) * f.denom)
        return f;
    }
    return last;
  }
  if (mode == ScaleMode::Fit) {
    const bool widthLimits = sw * boxH >= sh * boxW;
    const uint64_t side = widthLimits ? sw : sh;
    const uint64_t boxSide = widthLimits ? boxW : boxH;
    JpegScale answer = full;
    for (const JpegScale& f : list) {
      const bool candidate = f.num == f.denom || uint64_t(f.num) * 8 <= uint64_t(f.denom) * 5;
      if (!candidate) continue;
      if (ScaledSide(side, f) >= boxSide) answer = f;
    }
    return answer;
  }
  // The smallest factor whose picture covers the box on both sides. Cover takes it among the
  // SIMD factors, and the renderer's resampling takes the picture the rest of the way; Thumb
  // (the grid's many small cells) and CoverSmallest (a caller that scales the result itself)
  // take every factor.
  JpegScale answer = full;
  for (const JpegScale& f : list) {
    if (!Reduces(f) || (mode == ScaleMode::Cover && !HasSimdIdct(f))) continue;
    if (ScaledSide(sw, f) >= boxW && ScaledSide(sh, f) >= boxH) answer = f;
  }
  return answer;
}

JpegScale FitJpegScaleToBudget(int srcW, int srcH, JpegScale current, uint64_t budgetBytes) {
  if (OutputBytes(srcW, srcH, current) <= budgetBytes) return current;
  const auto& list = ScalingFactors();
  for (const JpegScale& f : list)
    if (Reduces(f) && OutputBytes(srcW, srcH, f) <= budgetBytes) return f;
  return list.empty() ? current : list.back();
}

namespace {

// libjpeg-turbo's own bound on the scans of one file (its scan limit).
constexpr int kMaxScans = 500;

struct JpegErrorJump {
  jpeg_error_mgr mgr;
  jmp_buf jump;
  bool dataEnded = false;
};

void JumpOnError(j_common_ptr cinfo) { longjmp(reinterpret_cast<JpegErrorJump*>(cinfo->err)->jump, 1); }
void SilentMessage(j_common_ptr) {}
// Warnings: the entropy data of a scan ended before the scan did (a marker, or the end).
void NoteDataEnd(j_common_ptr cinfo, int level) {
  if (level < 0 && (cinfo->err->msg_code == JWRN_HIT_MARKER || cinfo->err->msg_code == JWRN_JPEG_EOF))
    reinterpret_cast<JpegErrorJump*>(cinfo->err)->dataEnded = true;
}

// What the header says before any decoding: whether it reads at all (else the
// library's error code), whether the file has several scans (a progressive file keeps
// coefficients of the whole picture while its scans are read), its colour space and
// size, and whether TurboJPEG has a name for its sampling factors.
struct HeaderFacts {
  bool read = false;
  int error = 0;
  bool multiScan = false;
  J_COLOR_SPACE space = JCS_UNKNOWN;
  int width = 0;
  int height = 0;
  bool turboSampling = false;
};

// TurboJPEG's header query refuses sampling factors it has no subsampling name for
// (2x2/2x1/1x2, 3x1, ...). The patterns named here are ones it always names: one grey
// component, or three whose second and third are 1x1 under a first of 1x1, 2x1, 2x2,
// 1x2 or 4x1 (4:4:4, 4:2:2, 4:2:0, 4:4:0, 4:1:1).
bool TurboNamesSampling(const jpeg_decompress_struct& c) {
  if (c.num_components == 1) return c.jpeg_color_space == JCS_GRAYSCALE;
  if (c.num_components != 3) return false;
  for (int k = 1; k < 3; ++k)
    if (c.comp_info[k].h_samp_factor != 1 || c.comp_info[k].v_samp_factor != 1) return false;
  const int h = c.comp_info[0].h_samp_factor, v = c.comp_info[0].v_samp_factor;
  return (h == 1 && v == 1) || (h == 2 && v == 1) || (h == 2 && v == 2) || (h == 1 && v == 2) || (h == 4 && v == 1);
}

// Kept free of objects with destructors: the library's error exit jumps back here.
void ReadHeaderFacts(jpeg_decompress_struct* cinfo, JpegErrorJump* err, const uint8_t* data, uint32_t size,
                     HeaderFacts* facts) {
  if (setjmp(err->jump)) {
    facts->error = err->mgr.msg_code;
    jpeg_destroy_decompress(cinfo);
    return;
  }
  jpeg_create_decompress(cinfo);
  jpeg_mem_src(cinfo, data, size);
  if (jpeg_read_header(cinfo, TRUE) == JPEG_HEADER_OK) {
    facts->read = true;
    facts->multiScan = jpeg_has_multiple_scans(cinfo);
    facts->space = cinfo->jpeg_color_space;
    facts->width = static_cast<int>(cinfo->image_width);
    facts->height = static_cast<int>(cinfo->image_height);
    facts->turboSampling = TurboNamesSampling(*cinfo);
  }
  jpeg_destroy_decompress(cinfo);
}

HeaderFacts ProbeHeader(const uint8_t* data, uint32_t size) {
  jpeg_decompress_struct cinfo;
  JpegErrorJump err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JumpOnError;
  err.mgr.output_message = SilentMessage;
  HeaderFacts facts;
  ReadHeaderFacts(&cinfo, &err, data, size, &facts);
  return facts;
}

// Errors of a header the library reads as a JPEG it does not decode (a process, precision
// or colour layout it lacks), unlike a damaged one.
bool UnsupportedByTheLibrary(int error) {
  switch (error) {
    case JERR_ARITH_NOTIMPL:
    case JERR_BAD_J_COLORSPACE:
    case JERR_BAD_PRECISION:
    case JERR_CCIR601_NOTIMPL:
    case JERR_COMPONENT_COUNT:
    case JERR_CONVERSION_NOTIMPL:
    case JERR_NOTIMPL:
    case JERR_NOT_COMPILED:
    case JERR_SOF_UNSUPPORTED:
      return true;
    default:
      return false;
  }
}

// The colour spaces this decoder turns into BGRA; CMYK and YCCK are the fallback's.
bool ConvertsToBgra(J_COLOR_SPACE space) {
  return space == JCS_GRAYSCALE || space == JCS_YCbCr || space == JCS_RGB;
}

// Output rows [firstRow, endRow) of one decode; a band that starts below the top skips the
// rows above it (their entropy data is read, nothing else is done with them). Bands only
// for single-scan files. `stop` ends the band at its next chunk when another band failed.
struct RowBand {
  unsigned firstRow = 0;
  unsigned endRow = 0;
  const std::atomic<bool>* stop = nullptr;
};

// The helpers of DecodeRows are, like it, free of objects with destructors: the library's
// error exit jumps back to DecodeRows over them. Each returns false where the decode ends
// early, leaving the abort to DecodeRows.

// Output as BGRA at the scale, with the library's working memory held to the image budget's
// remainder: its own limit is set to what the budget leaves, and the whole-picture
// coefficients of a multi-scan file, its one large allocation, are held to that here.
bool SetUpBgraOutput(jpeg_decompress_struct* cinfo, JpegScale scale, uint64_t memoryLimit) {
  cinfo->out_color_space = JCS_EXT_BGRA;
  cinfo->scale_num = static_cast<unsigned>(scale.num);
  cinfo->scale_denom = static_cast<unsigned>(scale.denom);
  cinfo->dct_method = JDCT_IFAST;
  cinfo->mem->max_memory_to_use = static_cast<long>(std::min<uint64_t>(memoryLimit, LONG_MAX));
  return !jpeg_has_multiple_scans(cinfo) || plat::imaging::JpegWholeCoefficientBytes(*cinfo) <= memoryLimit;
}

// All scans first, testing the token; a scan whose data ran out ends the input, since the
// scans after it have nothing left to refine. Then the output pass over the last scan read.
bool ConsumeAllScans(jpeg_decompress_struct* cinfo, JpegErrorJump* err, const CancelToken* cancel, bool* cancelled) {
  for (uint32_t step = 0;; ++step) {
    if ((step & 63) == 0 && IsCancelled(cancel)) {
      *cancelled = true;
      return false;
    }
    const int r = jpeg_consume_input(cinfo);
    if (r == JPEG_REACHED_EOI || r == JPEG_SUSPENDED) break;
    if (r == JPEG_SCAN_COMPLETED && err->dataEnded) break;
    if (cinfo->input_scan_number > kMaxScans) return false;
  }
  jpeg_start_output(cinfo, cinfo->input_scan_number);
  return true;
}

// The output the caller allocated for: width x height BGRA.
bool OutputIs(const jpeg_decompress_struct* cinfo, int width, int height) {
  return static_cast<int>(cinfo->output_width) == width && static_cast<int>(cinfo->output_height) == height &&
         cinfo->output_components == 4;
}

// True when the band should stop: a cancel (noted in *cancelled) or another band's failure.
bool BandMustStop(const RowBand* band, const CancelToken* cancel, bool* cancelled) {
  if (IsCancelled(cancel)) {
    *cancelled = true;
    return true;
  }
  return band && band->stop && band->stop->load(std::memory_order_relaxed);
}

// The rows above the band, skipped a few chunks at a time.
bool SkipRowsAboveBand(jpeg_decompress_struct* cinfo, const RowBand* band, const CancelToken* cancel,
                       bool* cancelled) {
  while (band && cinfo->output_scanline < band->firstRow) {
    if (BandMustStop(band, cancel, cancelled)) return false;
    const unsigned skip = std::min<unsigned>(band->firstRow - cinfo->output_scanline, kJpegRowChunk * 8);
    if (jpeg_skip_scanlines(cinfo, skip) == 0) return false;
  }
  return true;
}

// The rows up to endRow into `out`, kJpegRowChunk at a time.
bool ReadRowsInto(jpeg_decompress_struct* cinfo, uint8_t* out, int width, unsigned endRow, const RowBand* band,
                  const CancelToken* cancel, bool* cancelled) {
  const size_t pitch = static_cast<size_t>(width) * 4;
  JSAMPROW rows[kJpegRowChunk];
  while (cinfo->output_scanline < endRow) {
    if (BandMustStop(band, cancel, cancelled)) return false;
    const unsigned first = cinfo->output_scanline;
    const unsigned want = std::min<unsigned>(endRow - first, kJpegRowChunk);
    for (unsigned i = 0; i < want; ++i) rows[i] = out + static_cast<size_t>(first + i) * pitch;
    unsigned done = 0;
    while (done < want) {
      const JDIMENSION got = jpeg_read_scanlines(cinfo, rows + done, want - done);
      if (got == 0) break;
      done += got;
    }
    if (done == 0) return false;
  }
  return true;
}

// Kept free of objects with destructors: the library's error exit jumps back here.
bool DecodeRows(jpeg_decompress_struct* cinfo, JpegErrorJump* err, const uint8_t* data, uint32_t size,
                JpegScale scale, int width, int height, uint8_t* out, uint64_t memoryLimit, const CancelToken* cancel,
                bool* cancelled, const RowBand* band) {
  if (setjmp(err->jump)) {
    jpeg_destroy_decompress(cinfo);
    return false;
  }
  jpeg_create_decompress(cinfo);
  jpeg_mem_src(cinfo, data, size);
  if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK || !SetUpBgraOutput(cinfo, scale, memoryLimit)) {
    jpeg_destroy_decompress(cinfo);
    return false;
  }
  const bool multi = jpeg_has_multiple_scans(cinfo);
  if (band && multi) {
    jpeg_destroy_decompress(cinfo);
    return false;
  }
  cinfo->buffered_image = multi ? TRUE : FALSE;
  jpeg_start_decompress(cinfo);
  const unsigned endRow = band ? std::min<unsigned>(band->endRow, cinfo->output_height) : cinfo->output_height;
  const bool read = (!multi || ConsumeAllScans(cinfo, err, cancel, cancelled)) && OutputIs(cinfo, width, height) &&
                    SkipRowsAboveBand(cinfo, band, cancel, cancelled) &&
                    ReadRowsInto(cinfo, out, width, endRow, band, cancel, cancelled);
  if (!read) {
    jpeg_abort_decompress(cinfo);
    jpeg_destroy_decompress(cinfo);
    return false;
  }
  // A multi-scan file's input may have been left unread on purpose, and a band above the
  // bottom stops early: no finishing pass.
  if (multi || endRow < cinfo->output_height) {
    if (multi) jpeg_finish_output(cinfo);
    jpeg_abort_decompress(cinfo);
  } else {
    jpeg_finish_decompress(cinfo);
  }
  jpeg_destroy_decompress(cinfo);
  return true;
}

struct TjHandle {
  tjhandle h = nullptr;
  ~TjHandle() { Release(); }
  void Release() {
    if (h) tjDestroy(h);
    h = nullptr;
  }
};

}  // namespace

namespace {

std::atomic<unsigned> g_bandOverride{0};

// One decompressor over the rows of `band` (all rows when null).
bool DecodeOneBand(const uint8_t* data, uint32_t size, JpegScale scale, int width, int height, uint8_t* out,
                   uint64_t memoryLimit, const CancelToken* cancel, bool* cancelled, const RowBand* band) {
  jpeg_decompress_struct cinfo;
  JpegErrorJump err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JumpOnError;
  err.mgr.output_message = SilentMessage;
  err.mgr.emit_message = NoteDataEnd;
  return DecodeRows(&cinfo, &err, data, size, scale, width, height, out, memoryLimit, cancel, cancelled, band);
}

}  // namespace

unsigned JpegDecodeBands(int width, int height, JpegScale scale, JpegBandRule rule) {
  const unsigned forced = g_bandOverride.load(std::memory_order_relaxed);
  unsigned n = forced;
  if (n == 0) {
    uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    if (rule == JpegBandRule::SourcePixels && scale.num > 0 && scale.num < scale.denom)
      pixels = pixels * scale.denom / scale.num * scale.denom / scale.num;
    if (pixels < kJpegBandMinPixels) return 1;
    // Every band past the first also reads the entropy data above its rows, so a band
    // without a CPU of its own only adds work: the bands get the CPUs this process may run
    // on, less the one the rest of it (the window's thread) keeps busy meanwhile.
    const unsigned cpus = plat::HardwareThreads();
    n = std::clamp(cpus > 1 ? cpus - 1 : 1u, 1u, kJpegMaxBands);
  }
  return std::clamp<unsigned>(n, 1, std::max(1, height / kJpegBandAlign));
}

namespace {

// Band edges for `n` bands over `height` rows. A band skips the entropy data of the rows
// above it, which costs about half of decoding them, so each band is about half the one
// above; edges fall on multiples of kJpegBandAlign rows.
std::vector<unsigned> BandEdges(unsigned n, unsigned height) {
  std::vector<unsigned> edges{0};
  double weight = 0, w = 1;
  for (unsigned i = 0; i < n; ++i, w *= 0.5) weight += w;
  double at = 0;
  w = 1;
  for (unsigned i = 1; i < n; ++i, w *= 0.5) {
    at += height * w / weight;
    const unsigned edge = static_cast<unsigned>(at) / kJpegBandAlign * kJpegBandAlign;
    if (edge > edges.back() && edge < height) edges.push_back(edge);
  }
  edges.push_back(height);
  return edges;
}

}  // namespace

namespace {
thread_local int t_eighthFromDc = 0;
}  // namespace

JpegEighthFromDcScope::JpegEighthFromDcScope() { ++t_eighthFromDc; }
JpegEighthFromDcScope::~JpegEighthFromDcScope() { --t_eighthFromDc; }

void SetJpegDecodeBandsForTesting(unsigned n) { g_bandOverride.store(n, std::memory_order_relaxed); }

bool DecodeJpegCancellable(const uint8_t* data, uint32_t size, JpegScale scale, int width, int height, uint8_t* out,
                           const CancelToken* cancel, bool* cancelled, JpegBandRule rule) {
  if (cancelled) *cancelled = false;
  if (!data || size == 0 || !out || width <= 0 || height <= 0) return false;
  const uint64_t budget = ImageMemoryBudget(), outBytes = static_cast<uint64_t>(width) * height * 4;
  const uint64_t memoryLimit = budget > outBytes ? budget - outBytes : 0;
  const unsigned n = JpegDecodeBands(width, height, scale, rule);
  bool stopped = false;
  if (n < 2 || ProbeHeader(data, size).multiScan) {
    const bool ok = DecodeOneBand(data, size, scale, width, height, out, memoryLimit, cancel, &stopped, nullptr);
    if (cancelled) *cancelled = stopped;
    return ok;
  }
  // Large single-scan pictures: bands of rows on their own decompressors, on the band pool
  // and this thread; each band writes its rows of `out`, so the result is the one decode's.
  const std::vector<unsigned> edges = BandEdges(n, static_cast<unsigned>(height));
  const size_t count = edges.size() - 1;
  std::atomic<bool> failed{false};
  std::vector<RowBand> bands(count);
  std::vector<char> ok(count, 0), bandCancelled(count, 0);
  auto run = [&](size_t i) {
    bool c = false;
    ok[i] = DecodeOneBand(data, size, scale, width, height, out, memoryLimit, cancel, &c, &bands[i]) ? 1 : 0;
    bandCancelled[i] = c ? 1 : 0;
    if (!ok[i]) failed.store(true, std::memory_order_relaxed);
  };
  for (size_t i = 0; i < count; ++i) bands[i] = RowBand{edges[i], edges[i + 1], &failed};
  plat::RunBands(count, run);
  bool all = true;
  for (size_t i = 0; i < count; ++i) {
    all = all && ok[i];
    stopped = stopped || bandCancelled[i];
  }
  if (cancelled) *cancelled = stopped || IsCancelled(cancel);
  return all;
}

namespace {

// The scale for the box, held to the image budget, and the pixels at that scale; where their
// memory cannot be had, the scale that fits within the box instead.
bool AllocateScaled(int width, int height, uint32_t maxW, uint32_t maxH, ScaleMode mode, uint64_t budget,
                    JpegScale& f, uint64_t& w, uint64_t& h, std::shared_ptr<uint8_t[]>& pixels) {
  f = ChooseJpegScale(width, height, maxW, maxH, mode);
  const JpegScale g = FitJpegScaleToBudget(width, height, f, budget);
  if (g != f) {
    perf::Log("decode", "jpeg budget-clamp %dx%d %d/%d -> %d/%d", width, height, f.num, f.denom, g.num, g.denom);
    f = g;
  }
  w = ScaledSide(uint64_t(width), f), h = ScaledSide(uint64_t(height), f);
  if (!ImageSizeAllowed(w, h)) return false;
  pixels = AllocatePixels(w * h * 4);
  if (pixels) return true;
  if (maxW == 0 || maxH == 0) return false;
  f = ChooseJpegScale(width, height, maxW, maxH, ScaleMode::Within);
  w = ScaledSide(uint64_t(width), f);
  h = ScaledSide(uint64_t(height), f);
  if (!ImageSizeAllowed(w, h)) return false;
  pixels = AllocatePixels(w * h * 4);
  return pixels != nullptr;
}

// A picture reduced to 1/8 for a preview: from the DC coefficients alone, the Huffman decoding
// on the band pool; false where that decoder refuses the file (or was not asked).
bool DecodeEighthFromDc(const uint8_t* data, uint64_t size, const HeaderFacts& facts, JpegScale f, int width,
                        int height, uint64_t w, uint64_t h, uint8_t* pixels, uint64_t budget,
                        const CancelToken* cancel) {
  if (t_eighthFromDc <= 0 || f != JpegScale{1, 8} || facts.multiScan ||
      (facts.space != JCS_YCbCr && facts.space != JCS_GRAYSCALE))
    return false;
  const uint64_t outBytes = w * h * 4;
  const double t0 = perf::NowMs();
  const bool fromDc = DecodeJpegDcEighth(data, static_cast<size_t>(size), static_cast<int>(w), static_cast<int>(h),
                                         pixels, budget > outBytes ? budget - outBytes : 0, cancel);
  const JpegDcStats st = LastJpegDcStats();
  perf::Log("decode", "jpeg dc-eighth %dx%d -> %dx%d %s pieces=%zu speculative=%zu met=%zu %.1fms", width, height,
            static_cast<int>(w), static_cast<int>(h), fromDc ? "ok" : "refused", st.pieces, st.speculative, st.synced,
            perf::NowMs() - t0);
  return fromDc;
}

}  // namespace

bool JpegTurboDecoder::DecodeMemory(const uint8_t* data, uint64_t size, uint32_t maxW, uint32_t maxH, ScaleMode mode,
                                    ImageData& out, const CancelToken* cancel) {
  convertMs = 0;
  failedOnData = false;
  if (!data || size == 0 || size > 0xFFFFFFFFull) return false;
  const HeaderFacts facts = ProbeHeader(data, static_cast<uint32_t>(size));
  if (!facts.read) {
    failedOnData = !UnsupportedByTheLibrary(facts.error);
    return false;
  }
  if (!ConvertsToBgra(facts.space)) return false;
  // From here on every failure but a cancel is the data's own.
  failedOnData = true;
  TjHandle tj;
  tj.h = tjInitDecompress();
  if (!tj.h) {
    failedOnData = false;
    return false;
  }
  // Sampling TurboJPEG has no name for is decoded by libjpeg's own decompressor, which
  // upsamples any whole-number ratio; the choice is made here, before any decode, so
  // that a file whose data fails is still decoded only once.
  int width = facts.width, height = facts.height;
  if (facts.turboSampling) {
    int subsamp = 0, colorspace = 0;
    if (tjDecompressHeader3(tj.h, data, static_cast<unsigned long>(size), &width, &height, &subsamp, &colorspace) != 0)
      return false;
  }

  const uint64_t budget = ImageMemoryBudget();
  JpegScale f{1, 1};
  uint64_t w = 0, h = 0;
  std::shared_ptr<uint8_t[]> pixels;
  if (!AllocateScaled(width, height, maxW, maxH, mode, budget, f, w, h, pixels)) return false;
  if (mode == ScaleMode::Fit)
    perf::Log("decode", "jpeg fit src=%dx%d %zuKB box=%ux%u -> %d/%d (%dx%d)", width, height,
              static_cast<size_t>(size / 1024), maxW, maxH, f.num, f.denom, static_cast<int>(w), static_cast<int>(h));

  // What the DC decoder refuses is decoded below; a cancel during it ends there, as a decode
  // with a cancel token takes the cancellable road.
  const bool fromDc = DecodeEighthFromDc(data, size, facts, f, width, height, w, h, pixels.get(), budget, cancel);
  // Multi-scan files take the row-chunk path in any case: it holds the library's memory
  // to the budget and stops reading after a scan whose data ran out.
  if (!fromDc && !cancel && !facts.multiScan && facts.turboSampling) {
    const int rc = tjDecompress2(tj.h, data, static_cast<unsigned long>(size), pixels.get(), static_cast<int>(w),
                                 static_cast<int>(w * 4), static_cast<int>(h), TJPF_BGRA, TJFLAG_FASTDCT);
    // A warning (a truncated file, say) still leaves a whole picture; only fatal errors fail.
    if (rc != 0 && tjGetErrorCode(tj.h) != TJERR_WARNING) return false;
  } else if (!fromDc) {
    failedOnData = false;
    if (IsCancelled(cancel)) return false;
    tj.Release();
    bool cancelled = false;
    const JpegBandRule rule = mode == ScaleMode::Thumb ? JpegBandRule::OutputPixels : JpegBandRule::SourcePixels;
    if (!DecodeJpegCancellable(data, static_cast<uint32_t>(size), f, static_cast<int>(w), static_cast<int>(h),
                               pixels.get(), cancel, &cancelled, rule)) {
      failedOnData = !cancelled;
      return false;
    }
    if (IsCancelled(cancel)) return false;
  }
  failedOnData = false;
  out.pixels = std::move(pixels);
  out.width = static_cast<uint32_t>(w);
  out.height = static_cast<uint32_t>(h);
  out.stride = static_cast<uint32_t>(w * 4);
  out.srcWidth = static_cast<uint32_t>(width);
  out.srcHeight = static_cast<uint32_t>(height);
  out.orientation = 1;
  out.animated = false;
  return true;
}

}  // namespace vrellcore
