#pragma once
// The conversion options of the command-line tools, spelled as pellavo-convert takes them:
// [--format F] [--quality N] [--alpha 0|1] [--meta 0|1|2] [--quant] [--rotate 0..4]
// [--resize MODE W H] [--bg RRGGBB] [--out DIR | --sub NAME] [--prefix P] [--dup 0|1|2]
// [--delete-source]
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/text/text.h"
#include "viewer/output/convert_options.h"

namespace convertargs {

inline bool ParseFormat(const char* name, output::OutputFormat& out) {
  static const struct {
    const char* name;
    output::OutputFormat format;
  } kNames[] = {{"jpg", output::kOutJpeg},  {"jpeg", output::kOutJpeg}, {"png", output::kOutPng},
                {"webp", output::kOutWebp}, {"avif", output::kOutAvif}, {"jxl", output::kOutJxl},
                {"bmp", output::kOutBmp},   {"tif", output::kOutTiff},  {"tiff", output::kOutTiff}};
  for (const auto& n : kNames)
    if (!std::strcmp(name, n.name)) return out = n.format, true;
  return false;
}

inline bool Int(const char* text, int lo, int hi, int& out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (!end || *end || end == text || v < lo || v > hi) return false;
  out = int(v);
  return true;
}

// Reads the option at argv[i] (moving i past its values): 1 when it is one, 0 when it is not a
// conversion option, -1 when its value is bad.
inline int ParseOption(int argc, char** argv, int& i, output::ConvertOptions& o) {
  const std::string a = argv[i];
  const bool more = i + 1 < argc;
  int v = 0;
  if (a == "--format" && more) {
    if (!ParseFormat(argv[++i], o.format)) return -1;
  } else if (a == "--quality" && more) {
    if (!Int(argv[++i], -1000000, 1000000, o.quality)) return -1;
  } else if (a == "--alpha" && more) {
    if (!Int(argv[++i], 0, 1, v)) return -1;
    o.keepAlpha = v != 0;
  } else if (a == "--meta" && more) {
    if (!Int(argv[++i], 0, 2, v)) return -1;
    o.metadataMode = output::ConvertExifMode(v);
  } else if (a == "--quant") {
    o.pngQuantize = true;
  } else if (a == "--rotate" && more) {
    if (!Int(argv[++i], 0, 4, o.rotation)) return -1;
  } else if (a == "--resize" && i + 3 < argc) {
    if (!Int(argv[i + 1], 0, 6, v) || !Int(argv[i + 2], 0, 1 << 20, o.width) || !Int(argv[i + 3], 0, 1 << 20, o.height))
      return -1;
    o.resizeMode = output::ConvertResize(v);
    i += 3;
  } else if (a == "--bg" && more) {
    const char* t = argv[++i];
    char* end = nullptr;
    const unsigned long rgb = std::strtoul(t, &end, 16);
    if (std::strlen(t) != 6 || !end || *end) return -1;
    o.background = std::uint32_t((rgb >> 16) & 0xFF) | std::uint32_t(rgb & 0xFF00) | std::uint32_t((rgb & 0xFF) << 16);
  } else if (a == "--out" && more) {
    o.outputLocation = 1;
    o.otherFolder = plat::Utf8ToWide(argv[++i]);
  } else if (a == "--sub" && more) {
    o.outputLocation = 2;
    o.subFolderName = plat::Utf8ToWide(argv[++i]);
  } else if (a == "--prefix" && more) {
    o.namePrefix = plat::Utf8ToWide(argv[++i]);
  } else if (a == "--dup" && more) {
    if (!Int(argv[++i], 0, 2, v)) return -1;
    o.duplicateMode = output::ConvertDupMode(v);
  } else if (a == "--delete-source") {
    o.deleteSource = true;
  } else {
    return 0;
  }
  return 1;
}

}  // namespace convertargs
