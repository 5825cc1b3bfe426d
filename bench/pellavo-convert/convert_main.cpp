// pellavo-convert SRC [--format F] [--quality N] [--alpha 0|1] [--meta 0|1|2] [--quant]
//   [--rotate 0..4] [--resize MODE W H] [--bg RRGGBB] [--out DIR | --sub NAME] [--prefix P]
//   [--dup 0|1|2] [--delete-source]
// One imageconvert::ConvertFile; prints ok=%d out=%s backup=%s err=%s ms=%.1f, exit 0 or 1.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/archive/archive_pool.h"
#include "core/decode/source.h"
#include "platform/text/text.h"
#include "viewer/engine/archive_pool_access.h"
#include "viewer/output/convert_file.h"

namespace {

bool ParseFormat(const char* name, OutputFormat& out) {
  static const struct {
    const char* name;
    OutputFormat format;
  } kNames[] = {{"jpg", kOutJpeg}, {"jpeg", kOutJpeg}, {"png", kOutPng},  {"webp", kOutWebp}, {"avif", kOutAvif},
                {"jxl", kOutJxl},  {"bmp", kOutBmp},   {"tif", kOutTiff}, {"tiff", kOutTiff}};
  for (const auto& n : kNames)
    if (!std::strcmp(name, n.name)) return out = n.format, true;
  return false;
}

bool Int(const char* text, int lo, int hi, int& out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (!end || *end || end == text || v < lo || v > hi) return false;
  out = int(v);
  return true;
}

int Usage() {
  std::fprintf(stderr,
               "usage: pellavo-convert SRC [--format jpg|png|webp|avif|jxl|bmp|tif] [--quality N] [--alpha 0|1]\n"
               "       [--meta 0|1|2] [--quant] [--rotate 0..4] [--resize MODE W H] [--bg RRGGBB]\n"
               "       [--out DIR | --sub NAME] [--prefix P] [--dup 0|1|2] [--delete-source]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  ConvertOptions o;
  const std::wstring source = plat::Utf8ToWide(argv[1]);
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    int v = 0;
    if (a == "--format" && more) {
      if (!ParseFormat(argv[++i], o.format)) return Usage();
    } else if (a == "--quality" && more) {
      if (!Int(argv[++i], -1000000, 1000000, o.quality)) return Usage();
    } else if (a == "--alpha" && more) {
      if (!Int(argv[++i], 0, 1, v)) return Usage();
      o.keepAlpha = v != 0;
    } else if (a == "--meta" && more) {
      if (!Int(argv[++i], 0, 2, v)) return Usage();
      o.metadataMode = ConvertExifMode(v);
    } else if (a == "--quant") {
      o.pngQuantize = true;
    } else if (a == "--rotate" && more) {
      if (!Int(argv[++i], 0, 4, o.rotation)) return Usage();
    } else if (a == "--resize" && i + 3 < argc) {
      if (!Int(argv[i + 1], 0, 6, v) || !Int(argv[i + 2], 0, 1 << 20, o.width) || !Int(argv[i + 3], 0, 1 << 20, o.height))
        return Usage();
      o.resizeMode = ConvertResize(v);
      i += 3;
    } else if (a == "--bg" && more) {
      const char* t = argv[++i];
      char* end = nullptr;
      const unsigned long rgb = std::strtoul(t, &end, 16);
      if (std::strlen(t) != 6 || !end || *end) return Usage();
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
      if (!Int(argv[++i], 0, 2, v)) return Usage();
      o.duplicateMode = ConvertDupMode(v);
    } else if (a == "--delete-source") {
      o.deleteSource = true;
    } else {
      return Usage();
    }
  }
  // An archive entry (ARCHIVE::ENTRY) is read through a pool of open archives, as the
  // viewer's engine provides one to the batch conversion.
  vrellarc::ArchivePool pool(2);
  vrellcore::PooledArchiveAccess access(pool);
  vrellcore::ArchiveSource archives{&access, nullptr};
  vrellcore::RegisterEngineArchiveSource(&archives);
  std::wstring out, error, backup;
  const auto t0 = std::chrono::steady_clock::now();
  const bool ok = imageconvert::ConvertFile(source, o, out, error, &backup, nullptr);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  std::printf("ok=%d out=%s backup=%s err=%s ms=%.1f\n", ok ? 1 : 0, plat::WideToUtf8(out).c_str(),
              plat::WideToUtf8(backup).c_str(), plat::WideToUtf8(error).c_str(), ms);
  vrellcore::UnregisterEngineArchiveSource(&archives);
  return ok ? 0 : 1;
}
