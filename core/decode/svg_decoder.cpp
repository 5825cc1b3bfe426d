#include "core/decode/svg_decoder.h"

#include <libdeflate.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>

#include "core/base/image_budget.h"
#include "core/base/perf_log.h"
#include "core/decode/source.h"
#include "core/decode/svg_guard.h"
#include "core/decode/svg_helper.h"

namespace vrellcore {

namespace {

constexpr uint64_t kGzipMinInput = 18;
constexpr uint64_t kGzipMinOutput = 65536;
constexpr uint64_t kGzipMaxOutput = 268435456ull;  // 256 MiB
constexpr double kDashFloorFraction = 0.0001;
constexpr double kDefaultExtent = 1024;
constexpr float kDefaultSide = 1024.0f;
// The helper's working memory beyond the image budget and the text: the renderer's own
// heap, its threads' stacks, the document's tree.
constexpr uint64_t kHelperBaseBytes = 1073741824ull;  // 1 GiB
constexpr std::string_view kDashName = "stroke-dasharray";
constexpr char kDashStandIn[] = "x-pellavo-dash-x";
static_assert(sizeof(kDashStandIn) - 1 == kDashName.size());

std::once_flag gFontsOnce;

bool ContainsDashArray(const uint8_t* d, uint64_t size) {
  if (size < kDashName.size()) return false;
  const char* p = reinterpret_cast<const char*>(d);
  const char* end = p + size;
  // Search for the last letter, then compare the 16 characters folded to lower case.
  for (const char* y = p + kDashName.size() - 1; y < end; ++y) {
    const void* a = std::memchr(y, 'y', static_cast<size_t>(end - y));
    const void* b = std::memchr(y, 'Y', static_cast<size_t>((a ? static_cast<const char*>(a) : end) - y));
    const char* hit = static_cast<const char*>(b ? b : a);
    if (!hit) return false;
    y = hit;
    const char* s = hit - (kDashName.size() - 1);
    bool same = true;
    for (size_t i = 0; i < kDashName.size() && same; ++i) {
      char c = s[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      same = c == kDashName[i];
    }
    if (same) return true;
  }
  return false;
}

bool HasTextElement(const uint8_t* d, uint64_t size) {
  if (size < 5) return false;
  const char* p = reinterpret_cast<const char*>(d);
  return memmem(p, static_cast<size_t>(size), "<text", 5) != nullptr;
}

}  // namespace

uint32_t SvgSourceSide(double v) {
  const double r = std::floor(v + 0.5);
  if (!(r >= 1.0)) return 1;  // NaN included
  if (r >= 4294967295.0) return UINT32_MAX;
  return static_cast<uint32_t>(r);
}

bool GunzipBuffer(const uint8_t* data, uint64_t size, std::vector<uint8_t>& out) {
  std::vector<uint8_t>().swap(out);
  if (!data || size < kGzipMinInput) return false;
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  if (!d) return false;
  const uint32_t hint = uint32_t(data[size - 4]) | (uint32_t(data[size - 3]) << 8) | (uint32_t(data[size - 2]) << 16) |
                        (uint32_t(data[size - 1]) << 24);
  uint64_t capacity = std::clamp<uint64_t>(std::max<uint64_t>(hint, 2 * size), kGzipMinOutput, kGzipMaxOutput);
  bool ok = false;
  try {
    for (;;) {
      out.resize(capacity);
      size_t inUsed = 0, produced = 0;
      const libdeflate_result r = libdeflate_gzip_decompress_ex(d, data, size, out.data(), out.size(), &inUsed, &produced);
      if (r == LIBDEFLATE_SUCCESS) {
        out.resize(produced);
        out.shrink_to_fit();
        ok = true;
        break;
      }
      if (r == LIBDEFLATE_INSUFFICIENT_SPACE && capacity < kGzipMaxOutput) {
        capacity = std::min(2 * capacity, kGzipMaxOutput);
        continue;
      }
      break;
    }
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  libdeflate_free_decompressor(d);
  if (!ok) std::vector<uint8_t>().swap(out);
  return ok;
}

namespace {

// The guard's scan of the document: false (with the reason logged) when its nesting, its
// reference chains or its use expansion pass their limits.
bool PassesSvgGuard(const uint8_t* text, uint64_t textSize, double t0, SvgScanReport& scan) {
  const bool collectDashes = ContainsDashArray(text, textSize);
  ScanSvgDocument(scan, text, textSize, collectDashes);
  if (scan.reject == 0) return true;
  perf::Log("decode", "svg reject=%s depth=%u/%u refdepth=%u/%u elems=%llu expand=%llu/%llu %zuKB %.2fms",
            SvgRejectName(scan.reject), scan.maxDepth, kSvgMaxNestDepth, scan.refDepth, kSvgMaxRefDepth,
            static_cast<unsigned long long>(scan.elements), static_cast<unsigned long long>(scan.expansion),
            static_cast<unsigned long long>(kSvgMaxUseExpansion), static_cast<size_t>(textSize / 1024),
            perf::QpcToMs(perf::QpcNow()) - t0);
  return false;
}

// Dash cycles shorter than the floor are renamed to an attribute the renderer ignores,
// so the stroke is drawn solid and every byte keeps its offset. The renamed text lives in
// `copy` and `text` points at it; false when the copy cannot be made.
bool NeutraliseShortDashes(const SvgScanReport& scan, const uint8_t*& text, uint64_t textSize, double t0,
                           std::vector<uint8_t>& copy) {
  const double floor = (scan.maxExtent > 0 ? scan.maxExtent : kDefaultExtent) * kDashFloorFraction;
  size_t neutralised = 0;
  for (const SvgDashEntry& e : scan.dashes) {
    if (!(floor > e.total) || e.offset + kDashName.size() > textSize) continue;
    if (copy.empty()) {
      try {
        copy.assign(text, text + textSize);
      } catch (const std::bad_alloc&) {
        return false;
      }
    }
    std::memcpy(copy.data() + e.offset, kDashStandIn, kDashName.size());
    ++neutralised;
  }
  if (neutralised > 0) {
    text = copy.data();
    perf::Log("decode", "svg dasharray neutralized=%zu/%zu floor=%.6g %.2fms", neutralised, scan.dashes.size(), floor,
              perf::QpcToMs(perf::QpcNow()) - t0);
  }
  return true;
}

// The document's size (a side of kDefaultSide when it has none) and the output fitted into
// the requested box, or into a kDefaultSide square without one.
struct SvgRenderSize {
  float w = 0, h = 0;        // the document's size as the source size
  double docW = 0, docH = 0;  // the size the document is laid out at
  float scale = 1.0f;
  uint32_t outW = 0, outH = 0;
};

// False when the output would pass the largest side or the image budget. docW x docH is
// the document's own size as the renderer parsed it.
bool FitSvgOutput(double docW, double docH, uint32_t maxW, uint32_t maxH, SvgRenderSize& size) {
  size.docW = docW;
  size.docH = docH;
  float w = static_cast<float>(size.docW), hh = static_cast<float>(size.docH);
  if (!(w > 0) || !(hh > 0) || !std::isfinite(w) || !std::isfinite(hh)) {
    w = kDefaultSide;
    hh = kDefaultSide;
    size.docW = kDefaultSide;
    size.docH = kDefaultSide;
  }
  size.w = w;
  size.h = hh;
  const float boxW = (maxW != 0 && maxH != 0) ? static_cast<float>(maxW) : kDefaultSide;
  const float boxH = (maxW != 0 && maxH != 0) ? static_cast<float>(maxH) : kDefaultSide;
  float scale = std::min(boxH / hh, boxW / w);
  if (!(scale > 0) || std::isinf(scale)) scale = 1.0f;
  size.scale = scale;
  const float fw = std::floor(scale * w + 0.5f), fh = std::floor(scale * hh + 0.5f);
  if (!(fw <= static_cast<float>(kMaxImageSide)) || !(fh <= static_cast<float>(kMaxImageSide))) return false;
  size.outW = std::max<uint32_t>(1, static_cast<uint32_t>(fw));
  size.outH = std::max<uint32_t>(1, static_cast<uint32_t>(fh));
  return ImageSizeAllowed(size.outW, size.outH);
}

// The filters' work at the render's size: a document whose filters would keep the renderer
// busy for long is refused before it starts.
bool FilterWorkAllowed(const SvgScanReport& scan, const SvgRenderSize& fit) {
  if (scan.filters.applications == 0) return true;
  const double work = SvgFilterWork(scan.filters, fit.scale, fit.outW, fit.outH);
  if (work <= kSvgMaxFilterWork) return true;
  perf::Log("decode", "svg reject=%s work=%.3g/%.3g filters=%llu morphology=%zu out=%ux%u scale=%.4g",
            SvgRejectName(4), work, kSvgMaxFilterWork, static_cast<unsigned long long>(scan.filters.applications),
            scan.filters.morphology.size(), fit.outW, fit.outH, static_cast<double>(fit.scale));
  return false;
}

}  // namespace

bool SvgDecoder::DecodeFile(const std::wstring& path, uint32_t maxW, uint32_t maxH, ScaleMode mode, ImageData& out,
                            const CancelToken* cancel) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes, nullptr, cancel)) return false;
  return DecodeMemory(bytes.data(), bytes.size(), maxW, maxH, mode, out, cancel);
}

bool SvgDecoder::DecodeMemory(const uint8_t* data, uint64_t size, uint32_t maxW, uint32_t maxH, ScaleMode,
                              ImageData& out, const CancelToken* cancel) {
  convertMs = 0;
  if (!data || size == 0) return false;
  std::vector<uint8_t> inflated;
  const uint8_t* text = data;
  uint64_t textSize = size;
  if (size >= 2 && data[0] == 0x1F && data[1] == 0x8B) {
    if (!GunzipBuffer(data, size, inflated) || inflated.empty()) return false;
    text = inflated.data();
    textSize = inflated.size();
  }
  if (IsCancelled(cancel)) return false;
  const double t0 = perf::QpcToMs(perf::QpcNow());

  SvgScanReport scan;
  if (!PassesSvgGuard(text, textSize, t0, scan)) return false;
  std::vector<uint8_t> copy;
  if (!NeutraliseShortDashes(scan, text, textSize, t0, copy)) return false;
  if (IsCancelled(cancel)) return false;

  const bool hasText = HasTextElement(text, textSize);
  if (hasText) std::call_once(gFontsOnce, RegisterSvgFonts);
  SvgRenderSession helper;
  double docW = 0, docH = 0;
  const uint64_t dataLimit = ImageMemoryBudget() + textSize + kHelperBaseBytes;
  if (helper.Open(text, textSize, hasText, hasText ? SvgFontRules() : std::string(), dataLimit, cancel, docW, docH) !=
      SvgHelperStep::Ok)
    return false;
  // The helper holds its own copy of the text while it renders.
  std::vector<uint8_t>().swap(inflated);
  std::vector<uint8_t>().swap(copy);

  SvgRenderSize fit;
  if (!FitSvgOutput(docW, docH, maxW, maxH, fit)) return false;
  if (!FilterWorkAllowed(scan, fit)) return false;
  // A cancel from here on is the render's own first check: it ends the helper as cancelled,
  // with its log line, rather than leaving it to the session's silent end.
  std::shared_ptr<uint8_t[]> pixels;
  if (helper.Render(fit.outW, fit.outH, fit.scale, fit.docW, fit.docH, cancel, pixels) != SvgHelperStep::Ok)
    return false;

  out.pixels = std::move(pixels);
  out.width = fit.outW;
  out.height = fit.outH;
  out.stride = fit.outW * 4;
  out.srcWidth = SvgSourceSide(fit.w);
  out.srcHeight = SvgSourceSide(fit.h);
  out.orientation = 1;
  out.animated = false;
  return !IsCancelled(cancel);
}

}  // namespace vrellcore
