// libFuzzer target: any bytes through the SVG document guard's scan, with and without dash
// collection, and the number and dash-list readers straight over the same bytes.
#include <cstddef>
#include <cstdint>

#include "core/decode/svg_guard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vrellcore::SvgScanReport report;
  vrellcore::ScanSvgDocument(report, data, size, true);
  for (const vrellcore::SvgDashEntry& e : report.dashes) {
    // Every listed pattern names a place inside the text.
    if (e.offset + 16 > size) __builtin_trap();
  }
  vrellcore::ScanSvgDocument(report, data, size, false);
  const char* p = reinterpret_cast<const char*>(data);
  const char* end = p + size;
  double v = 0;
  while (p < end) {
    const char* before = p;
    if (!vrellcore::ParseSvgNumber(p, end, v) || p == before) p = before + 1;
    if (p > end) __builtin_trap();
  }
  double total = 0;
  vrellcore::SumSvgDashList(reinterpret_cast<const char*>(data), end, 100.0, total);
  return 0;
}
