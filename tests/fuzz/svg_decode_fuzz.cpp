// libFuzzer target: any bytes (plain or gzip-compressed SVG) through the SVG decoder into a
// small box, or with no box (1024 x 1024) for one input in four; the decoder renders in its
// helper process, where a fault is only a failed decode, so a document the guard lets
// through is also parsed and rendered into the small box here, in the fuzzer's process.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/decode/image_data.h"
#include "core/decode/svg_decoder.h"
#include "core/decode/svg_guard.h"
#include "core/decode/svg_render/svg_render.h"
#include "tests/fuzz/fuzz_budget.h"

namespace {

constexpr uint32_t kBoxW = 37, kBoxH = 23;

void RenderHere(const uint8_t* data, size_t size) {
  std::vector<uint8_t> inflated;
  if (size >= 2 && data[0] == 0x1F && data[1] == 0x8B) {
    if (!vrellcore::GunzipBuffer(data, size, inflated) || inflated.empty()) return;
    data = inflated.data();
    size = inflated.size();
  }
  vrellcore::SvgScanReport scan;
  vrellcore::ScanSvgDocument(scan, data, size, false);
  if (scan.reject != 0) return;
  vrellcore::SvgDocumentRef doc;
  if (!vrellcore::OpenSvgDocument(data, size, false, doc)) return;
  double w = 0, h = 0;
  vrellcore::SvgDocumentSize(doc.h, w, h);
  if (!(w > 0) || !(h > 0)) w = h = 1024;
  const float scale = static_cast<float>(std::min(kBoxW / w, kBoxH / h));
  if (!(scale > 0) || vrellcore::SvgFilterWork(scan.filters, scale, kBoxW, kBoxH) > vrellcore::kSvgMaxFilterWork) return;
  std::vector<uint8_t> pixels(size_t(kBoxW) * kBoxH * 4, 0);
  vrellcore::RenderSvgInto(doc.h, pixels.data(), kBoxW, kBoxH, scale, w, h);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzbudget::Install();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vrellcore::SvgDecoder decoder;
  vrellcore::ImageData out;
  const bool noBox = size % 4 == 0;
  if (decoder.DecodeMemory(data, size, noBox ? 0 : kBoxW, noBox ? 0 : kBoxH, vrellcore::ScaleMode::Cover, out,
                           nullptr) &&
      out.IsValid()) {
    volatile uint8_t sink = out.pixels[static_cast<size_t>(out.height - 1) * out.stride + out.width * 4 - 1];
    (void)sink;
  }
  RenderHere(data, size);
  return 0;
}
