#pragma once
// The rendering cost of an SVG document's filter effects: each filter primitive costs work
// for every output pixel of every element that applies its filter, morphology by its kernel
// (its radii at the render scale), the others by their kind. A document whose filters would
// cost more than kSvgMaxFilterWork at the size it is rendered at is refused before rendering.
#include <cstdint>
#include <string_view>
#include <vector>

namespace vrellcore {

// Work units (about one kernel tap of a morphology filter each) a render may spend on filters.
constexpr double kSvgMaxFilterWork = 1e9;

struct SvgMorphologyLoad {
  double rx = 0, ry = 0;  // the radii in user units
  uint64_t times = 0;     // the applications of its filter
};

// The filters' cost over all their applications.
struct SvgFilterLoad {
  uint64_t applications = 0;
  double units = 0;  // work per output pixel of every primitive but morphology
  std::vector<SvgMorphologyLoad> morphology;
  double userWidth = 0, userHeight = 0;  // the root's user space (viewBox, else its size); 0 unknown
};

// One filter's primitives as the scan met them.
struct SvgFilterDef {
  double units = 0;
  std::vector<SvgMorphologyLoad> morphology;  // times unset
};

// The attribute values of a primitive element that its cost depends on (empty when absent).
struct SvgPrimitiveFacts {
  std::string_view radius, order, numOctaves;
};

// True for the name of a filter primitive (or a child of one): "fe…", any case.
bool IsSvgPrimitiveName(std::string_view name);

// Adds one primitive element's cost to its filter.
void AddSvgPrimitive(SvgFilterDef& def, std::string_view name, const SvgPrimitiveFacts& facts);

// Adds `times` applications of the filter to the load.
void ApplySvgFilter(SvgFilterLoad& load, const SvgFilterDef& def, uint64_t times);

// The work of the load for an outW x outH render at `scale` output pixels per document pixel
// (or more, where the root's user space is smaller than the document); a morphology kernel
// counts at most the whole output on each side.
double SvgFilterWork(const SvgFilterLoad& load, double scale, uint32_t outW, uint32_t outH);

}  // namespace vrellcore
