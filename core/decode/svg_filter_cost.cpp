#include "core/decode/svg_filter_cost.h"

#include <algorithm>
#include <cmath>

#include "core/decode/svg_guard.h"

namespace vrellcore {

namespace {

// Per-pixel work of the primitives other than morphology, in kernel taps: a Gaussian blur is
// three box passes each way (or a short kernel below two pixels of deviation), a drop shadow
// a blur and three simple steps, a lighting filter a 3 x 3 normal and the light's model, one
// octave of turbulence four noise lookups for each of four channels.
constexpr double kBlurUnits = 8, kDropShadowUnits = 12, kLightingUnits = 16, kOctaveUnits = 16, kSimpleUnits = 2;
constexpr double kMaxOrder = 1000, kMaxOctaves = 64;

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool Is(std::string_view name, std::string_view lower) {
  if (name.size() != lower.size()) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (Lower(name[i]) != lower[i]) return false;
  return true;
}

// Up to two numbers of a list ("n" or "n m"); the count read.
int ReadPair(std::string_view text, double& a, double& b) {
  const char* p = text.data();
  const char* end = p + text.size();
  double v[2] = {0, 0};
  int n = 0;
  while (n < 2) {
    while (p < end && (*p == ' ' || *p == ',' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
    if (p >= end || !ParseSvgNumber(p, end, v[n]) || !std::isfinite(v[n])) break;
    ++n;
  }
  a = v[0];
  b = n == 2 ? v[1] : v[0];
  return n;
}

}  // namespace

bool IsSvgPrimitiveName(std::string_view name) {
  return name.size() > 2 && Lower(name[0]) == 'f' && Lower(name[1]) == 'e';
}

void AddSvgPrimitive(SvgFilterDef& def, std::string_view name, const SvgPrimitiveFacts& facts) {
  if (Is(name, "femorphology")) {
    double rx = 0, ry = 0;
    // Radii that are absent, zero or negative switch the primitive off.
    if (ReadPair(facts.radius, rx, ry) > 0 && rx > 0 && ry > 0) def.morphology.push_back({rx, ry, 0});
    def.units += kSimpleUnits;
  } else if (Is(name, "fegaussianblur")) {
    def.units += kBlurUnits;
  } else if (Is(name, "fedropshadow")) {
    def.units += kDropShadowUnits;
  } else if (Is(name, "fediffuselighting") || Is(name, "fespecularlighting")) {
    def.units += kLightingUnits;
  } else if (Is(name, "feconvolvematrix")) {
    double x = 3, y = 3;
    if (ReadPair(facts.order, x, y) == 0) x = y = 3;
    def.units += std::clamp(std::floor(x), 1.0, kMaxOrder) * std::clamp(std::floor(y), 1.0, kMaxOrder);
  } else if (Is(name, "feturbulence")) {
    double octaves = 1, unused = 0;
    if (ReadPair(facts.numOctaves, octaves, unused) == 0) octaves = 1;
    def.units += kOctaveUnits * std::clamp(std::floor(octaves), 1.0, kMaxOctaves);
  } else {
    def.units += kSimpleUnits;
  }
}

void ApplySvgFilter(SvgFilterLoad& load, const SvgFilterDef& def, uint64_t times) {
  if (times == 0) return;
  load.applications += times;
  load.units += def.units * static_cast<double>(times);
  for (const SvgMorphologyLoad& m : def.morphology) load.morphology.push_back({m.rx, m.ry, times});
}

double SvgFilterWork(const SvgFilterLoad& load, double scale, uint32_t outW, uint32_t outH) {
  const double area = static_cast<double>(outW) * outH;
  if (load.userWidth > 0) scale = std::max(scale, outW / load.userWidth);
  if (load.userHeight > 0) scale = std::max(scale, outH / load.userHeight);
  double perPixel = load.units;
  for (const SvgMorphologyLoad& m : load.morphology) {
    const double kx = std::min(2 * m.rx * scale + 1, static_cast<double>(outW));
    const double ky = std::min(2 * m.ry * scale + 1, static_cast<double>(outH));
    perPixel += std::max(kx, 1.0) * std::max(ky, 1.0) * static_cast<double>(m.times);
  }
  return area * perPixel;
}

}  // namespace vrellcore
