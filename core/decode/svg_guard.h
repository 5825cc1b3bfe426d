#pragma once
// One forward scan of an SVG document's markup that measures what rendering it would cost
// (nesting depth, reference chains, elements that `use` would instantiate) without building
// a tree, and lists its dash patterns so that too fine ones can be switched off.
#include <cstdint>
#include <vector>

#include "core/decode/svg_filter_cost.h"

namespace vrellcore {

constexpr uint32_t kSvgMaxNestDepth = 256;
constexpr uint32_t kSvgMaxRefDepth = 32;
constexpr uint64_t kSvgMaxUseExpansion = 500000;

struct SvgDashEntry {
  uint64_t offset = 0;  // first character of the name "stroke-dasharray" in the text
  double total = 0;     // one dash cycle: the sum of the listed values, percentages resolved
};

struct SvgScanReport {
  int32_t reject = 0;  // 0 accepted, 1 nesting, 2 reference chain, 3 use expansion (4: filter work, by the renderer)
  uint32_t maxDepth = 0;
  uint32_t refDepth = 0;
  uint64_t elements = 0;
  uint64_t expansion = 0;
  double maxExtent = 0;
  double refLength = 0;
  std::vector<SvgDashEntry> dashes;
  // The filters that elements apply (through their filter attribute or a style's filter
  // property; a style sheet's rule counts once), each as often as it is named.
  SvgFilterLoad filters;
};

// The reason text of a reject code ("nest-depth", "ref-depth", "use-expansion", "filter-work";
// "" for 0).
const char* SvgRejectName(int32_t reject);

// Fills out (reset first). Dashes and the coordinates of `d` and `points` are read only
// when collectDashes is set.
void ScanSvgDocument(SvgScanReport& out, const uint8_t* text, uint64_t size, bool collectDashes);

// An SVG number at *cursor (sign, digits, fraction, exponent); moves the cursor past it.
bool ParseSvgNumber(const char*& cursor, const char* end, double& value);

// The cycle length of a dash list; false for an empty, invalid or all-zero list.
bool SumSvgDashList(const char* begin, const char* end, double referenceLength, double& total);

}  // namespace vrellcore
