// The font families SVG documents name (Windows' families) pointed at the fonts Debian
// installs, through a fontconfig configuration of the SVG renderer's own: one strong rule per
// family, read before the system's configuration so that the rules see the families as the
// document wrote them (the system's rules then add their own candidates behind). The rules
// are found once per process; the render helper builds its configuration from them
// (UseSvgFontRules), so the rest of the process keeps the system's configuration.
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

#include <array>
#include <mutex>
#include <set>
#include <string>

#include "core/base/perf_log.h"
#include "core/decode/svg_decoder.h"

namespace vrellcore {

namespace {

struct FontRow {
  const char* target;                  // the installed family the names resolve to
  std::array<const char*, 10> names;   // null-terminated list; "" is the default family
};

// The empty name is the family of text that names none: the decoder's user stylesheet sets
// the document root's family to "sans-serif", which this row resolves.
const FontRow kRows[] = {
    {"Noto Sans CJK KR",
     {"", "sans-serif", "Malgun Gothic", "Segoe UI", "Gulim", "Dotum", "Batang", "Noto Sans KR", nullptr}},
    {"Liberation Sans", {"Arial", "Helvetica", nullptr}},
    {"Liberation Serif", {"serif", "Times New Roman", "Times", nullptr}},
    {"Liberation Mono", {"monospace", "Consolas", nullptr}},
    {"Liberation Mono", {"Courier New", "Courier", nullptr}},
};

// The files of the target family's regular, bold, italic and bold italic faces ("" = none).
std::array<std::string, 4> FindFaces(FcConfig* cfg, const char* family) {
  std::array<std::string, 4> files;
  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcObjectSet* os = FcObjectSetBuild(FC_FILE, FC_WEIGHT, FC_SLANT, FC_FAMILY, nullptr);
  FcFontSet* set = FcFontList(cfg, pat, os);
  if (set) {
    for (int i = 0; i < set->nfont; ++i) {
      FcChar8* file = nullptr;
      int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
      if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch || !file) continue;
      FcPatternGetInteger(set->fonts[i], FC_WEIGHT, 0, &weight);
      FcPatternGetInteger(set->fonts[i], FC_SLANT, 0, &slant);
      int slot = -1;
      if (weight == FC_WEIGHT_BOLD) slot = 1;
      else if (weight == FC_WEIGHT_REGULAR || weight == FC_WEIGHT_BOOK) slot = 0;
      if (slot < 0) continue;
      if (slant != FC_SLANT_ROMAN) slot += 2;
      if (files[slot].empty()) files[slot] = reinterpret_cast<const char*>(file);
    }
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(os);
  FcPatternDestroy(pat);
  return files;
}

// The rules, found once and kept for the life of the process.
std::mutex gRulesMutex;
std::string gRules;

std::string Escape(const char* s) {
  std::string o;
  for (; *s; ++s) {
    if (*s == '&') o += "&amp;";
    else if (*s == '<') o += "&lt;";
    else o += *s;
  }
  return o;
}

}  // namespace

void RegisterSvgFonts() {
  const double t0 = perf::QpcToMs(perf::QpcNow());
  if (!FcInit()) return;
  FcConfig* system = FcConfigReference(nullptr);
  if (!system) return;
  std::string rules =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n";
  size_t faces = 0;
  uint64_t resident = 0;
  std::set<std::string> counted;
  for (const FontRow& row : kRows) {
    const std::array<std::string, 4> files = FindFaces(system, row.target);
    size_t styles = 0;
    for (const std::string& f : files) {
      if (f.empty()) continue;
      ++styles;
      struct stat st {};
      if (counted.insert(f).second && stat(f.c_str(), &st) == 0) resident += static_cast<uint64_t>(st.st_size);
    }
    if (styles == 0) continue;
    for (const char* name : row.names) {
      if (!name) break;
      faces += styles;
      if (*name == 0) continue;  // the default family: set by the stylesheet, resolved by "sans-serif"
      rules += "<match target=\"pattern\"><test qual=\"any\" name=\"family\"><string>";
      rules += Escape(name);
      rules += "</string></test><edit name=\"family\" mode=\"prepend\" binding=\"strong\"><string>";
      rules += Escape(row.target);
      rules += "</string></edit></match>\n";
    }
  }
  rules += "</fontconfig>\n";
  FcConfigDestroy(system);
  {
    std::lock_guard<std::mutex> lock(gRulesMutex);
    gRules = std::move(rules);
  }
  perf::Log("decode", "svg fonts registered faces=%zu residentMB=%.1f %.1fms", faces,
            static_cast<double>(resident) / 1048576.0, perf::QpcToMs(perf::QpcNow()) - t0);
}

std::string SvgFontRules() {
  std::lock_guard<std::mutex> lock(gRulesMutex);
  return gRules;
}

}  // namespace vrellcore
