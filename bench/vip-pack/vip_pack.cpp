// vip-pack OUTPUT INPUT... [--method 0|8] [--level N] [--password P]
//          [--split BYTES] [--threads N] [--chunk BYTES] [--skip-probe]
// Prints "vip-pack ok entries=N bytes=B Tms" or the writer's error text;
// exit code 0 on success, 1 on failure, 2 on bad arguments.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/common/text.h"
#include "archive/vip/vip_creator.h"
#include "archive/vip/vip_format.h"

// Options may stand anywhere among the paths: the first bare argument becomes the output and the
// later ones the inputs, in their order.
int main(int argc, char** argv) {
  using namespace VrellZip;
  VipCreateSettings s;
  std::vector<std::wstring> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Captures i by reference and steps it onto the value, so the loop's own ++i then passes it.
    // For "--level 5" at index 3 it returns argv[4] and parsing resumes at 5. It takes the next
    // argument even if that starts with dashes.
    const auto value = [&]() -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "vip-pack: %s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--method") s.method = static_cast<uint16_t>(std::atoi(value()));
    else if (a == "--level") s.level = std::atoi(value());
    else if (a == "--password") {
      // Giving a password is what turns encryption on; there is no separate switch.
      s.password = FromUtf8(value());
      s.encrypt = true;
    } else if (a == "--split") s.splitSize = std::strtoull(value(), nullptr, 10);
    else if (a == "--threads") s.threads = std::atoi(value());
    else if (a == "--chunk") s.chunkSize = static_cast<uint32_t>(std::strtoul(value(), nullptr, 10));
    else if (a == "--skip-probe") s.skipProbe = 1;
    else if (a.rfind("--", 0) == 0) {
      // Tested after the known names, so a path starting with two dashes has to be written as
      // ./--name.
      std::fprintf(stderr, "vip-pack: unknown option %s\n", a.c_str());
      return 2;
    } else if (s.outputPath.empty()) s.outputPath = PathFromOs(a);
    else inputs.push_back(PathFromOs(a));
  }
  if (s.outputPath.empty()) {
    std::fprintf(stderr, "usage: vip-pack OUTPUT INPUT... [--method 0|8] [--level N] [--password P] "
                         "[--split BYTES] [--threads N] [--chunk BYTES] [--skip-probe]\n");
    return 2;
  }
  // This listing supplies the entry count printed at the end. It runs before the clock starts, and
  // Create receives the original inputs.
  std::vector<VipInput> listed;
  uint64_t total = 0;
  VipCreator::CollectInputs(inputs, listed, total);

  VipCreator creator;
  const auto t0 = std::chrono::steady_clock::now();
  const bool ok = creator.Create(inputs, s, nullptr);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  if (!ok) {
    std::printf("%s\n", ToUtf8(creator.error).c_str());
    return 1;
  }
  // The volumes' sizes: base.v01 ... and the output itself.
  unsigned long long bytes = 0;
  struct stat st {};
  for (unsigned k = 1;; ++k) {
    wchar_t suffix[16];
    // Pads to at least two digits: 1 gives .v01 and 100 gives .v100. The counting stops at the
    // first volume that does not exist, or at once without --split.
    swprintf(suffix, 16, L".v%02u", k);
    if (s.splitSize == 0 || ::stat(PathToOs(VipBasePath(s.outputPath) + suffix).c_str(), &st) != 0) break;
    bytes += st.st_size;
  }
  // The output is added apart from the numbered volumes: two of 1,000,000 bytes and an output of
  // 250,000 print bytes=2250000.
  if (::stat(PathToOs(s.outputPath).c_str(), &st) == 0) bytes += st.st_size;
  std::printf("vip-pack ok entries=%zu bytes=%llu %.1fms\n", listed.size(), bytes, ms);
  return 0;
}
