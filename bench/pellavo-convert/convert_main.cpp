// pellavo-convert SRC [--format F] [--quality N] [--alpha 0|1] [--meta 0|1|2] [--quant]
//   [--rotate 0..4] [--resize MODE W H] [--bg RRGGBB] [--out DIR | --sub NAME] [--prefix P]
//   [--dup 0|1|2] [--delete-source]
// One output::ConvertFile; prints ok=%d out=%s backup=%s err=%s ms=%.1f, exit 0 or 1.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/pellavo-convert/convert_args.h"
#include "core/archive/archive_pool.h"
#include "core/decode/source.h"
#include "platform/text/text.h"
#include "viewer/engine/archive_pool_access.h"
#include "viewer/output/convert_file.h"

using output::ConvertOptions;

namespace {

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
    const int r = convertargs::ParseOption(argc, argv, i, o);
    if (r != 1) return Usage();
  }
  // An archive entry (ARCHIVE::ENTRY) is read through a pool of open archives, as the
  // viewer's engine provides one to the batch conversion.
  vrellarc::ArchivePool pool(2);
  engine::PooledArchiveAccess access(pool);
  vrellcore::ArchiveSource archives{&access, nullptr};
  vrellcore::RegisterEngineArchiveSource(&archives);
  std::wstring out, error, backup;
  const auto t0 = std::chrono::steady_clock::now();
  const bool ok = output::ConvertFile(source, o, out, error, &backup, nullptr);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  std::printf("ok=%d out=%s backup=%s err=%s ms=%.1f\n", ok ? 1 : 0, plat::WideToUtf8(out).c_str(),
              plat::WideToUtf8(backup).c_str(), plat::WideToUtf8(error).c_str(), ms);
  vrellcore::UnregisterEngineArchiveSource(&archives);
  return ok ? 0 : 1;
}
