// Reads every entry of three archives (1,000 JPEGs as ZIP, as a solid LZMA2 7z
// and as a tar.gz) through VrellZipLib's C interface -- list, then
// VZL_ExtractItemToBuffer per entry -- and through the command-line tools that
// stream all entries to a pipe: 7z x -so, bsdtar -xOf, unzip -p. Each figure is
// the best of N runs; ratios are ours / 7z in the same run.
//
//   archive_read_bench [--runs N] [--keep DIR]
//
// It also measures the decoder with and without a fresh open of the archive
// after every successful extraction.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/common/text.h"
#include "archive/include/vrellzip.h"
#include "archive/readers/bit7z_decoder.h"
#include "archive/readers/unified_decoder.h"

namespace fs = std::filesystem;

namespace {

double Now() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int Run(const std::string& cmd) {
  const int s = std::system(cmd.c_str());
  return WIFEXITED(s) ? WEXITSTATUS(s) : -1;
}

std::string Q(const std::string& s) { return "'" + s + "'"; }

bool MakeFixtures(const std::string& dir) {
  const std::string jpgs = dir + "/jpgs";
  fs::create_directories(jpgs);
  if (fs::exists(dir + "/photos.zip") && fs::exists(dir + "/photos.7z") && fs::exists(dir + "/photos.tar.gz")) return true;
  // 1,000 JPEGs of 320x240 noise at a few qualities (about 30-60 KiB each).
  const std::string py =
      "import random\n"
      "for k in range(8):\n"
      "  r=random.Random(k); w,h=320,240\n"
      "  open('" + dir + "/n%d.ppm'%k,'wb').write(b'P6 %d %d 255\\n'%(w,h)+bytes(r.getrandbits(8) for _ in range(w*h*3)))\n";
  FILE* p = popen("python3 -", "w");
  if (!p) return false;
  fputs(py.c_str(), p);
  if (pclose(p) != 0) return false;
  std::string script = "set -e; cd " + Q(dir) + "; for i in $(seq -w 0 999); do cjpeg -quality $((60 + 10#$i % 35)) n$((10#$i % 8)).ppm > jpgs/img$i.jpg; done";
  if (Run("bash -c " + Q(script)) != 0) return false;
  if (Run("cd " + Q(dir) + " && zip -qr photos.zip jpgs") != 0) return false;
  if (Run("cd " + Q(dir) + " && 7z a -bd -ms=on -m0=lzma2 -mx=5 photos.7z jpgs >/dev/null") != 0) return false;
  if (Run("cd " + Q(dir) + " && tar czf photos.tar.gz jpgs") != 0) return false;
  return true;
}

// List plus size query plus extraction into a caller buffer, every entry.
double ReadAllThroughInterface(VZL_Lib_t* lib, const std::string& path, uint64_t* bytes) {
  const double t0 = Now();
  VZL_Archive_t* a = nullptr;
  if (VZL_OpenArchiveW(lib, VrellZip::PathFromOs(path).c_str(), nullptr, &a) != VZL_S_OK) return -1;
  const uint32_t n = VZL_ArchiveGetItemCount(a);
  std::vector<char> buffer;
  *bytes = 0;
  for (uint32_t i = 0; i < n; ++i) {
    VZL_ItemInfo info {};
    info.struct_size = sizeof info;
    VZL_ArchiveGetItem(a, i, &info);
    if (info.flags & VZL_ITEM_DIRECTORY) continue;
    uint64_t size = 0;
    VZL_ExtractItemToBuffer(a, i, nullptr, 0, &size);
    buffer.resize(std::max<uint64_t>(size, 1));
    if (VZL_ExtractItemToBuffer(a, i, buffer.data(), buffer.size(), &size) != VZL_S_OK) return -1;
    *bytes += size;
  }
  VZL_ArchiveClose(a);
  return Now() - t0;
}

double ReadAllThroughDecoder(const std::string& path, bool reopen) {
  const double t0 = Now();
  VrellZip::Bit7zDecoder d;
  d.SetReopenAfterSuccess(reopen);
  if (d.Open(VrellZip::PathFromOs(path)) != VrellZip::ExtractResult::Ok) return -1;
  std::vector<uint8_t> out;
  for (const auto& item : d.Items()) {
    if (item.isDirectory) continue;
    if (d.ExtractToBuffer(item.index, out) != VrellZip::ExtractResult::Ok) return -1;
  }
  return Now() - t0;
}

double Tool(const std::string& cmd) {
  const double t0 = Now();
  if (Run(cmd + " > /dev/null 2>&1") != 0) return -1;
  return Now() - t0;
}

template <typename F>
double Best(int runs, F f) {
  double best = 1e300;
  for (int r = 0; r < runs; ++r) best = std::min(best, f());
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 3;
  std::string keep;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--runs" && i + 1 < argc) runs = std::atoi(argv[++i]);
    if (std::string(argv[i]) == "--keep" && i + 1 < argc) keep = argv[++i];
  }
  std::string dir = keep;
  if (dir.empty()) {
    char templ[] = "/tmp/archive-read-bench-XXXXXX";
    if (!mkdtemp(templ)) return 2;
    dir = templ;
  }
  if (!MakeFixtures(dir)) {
    std::fprintf(stderr, "fixtures could not be made in %s\n", dir.c_str());
    return 2;
  }
  VZL_Lib_t* lib = VZL_CreateLib(VZL_HEADER_VERSION);
  struct Archive {
    const char* file;
    const char* other;  // the format's own tool
  } archives[] = {
      {"photos.zip", "unzip -p"},
      {"photos.7z", "bsdtar -xOf"},
      {"photos.tar.gz", "bsdtar -xOf"},
  };
  std::printf("%-14s %10s %10s %10s %14s %8s | %12s %12s\n", "archive", "vzl ms", "7z ms", "tool ms", "tool", "vzl/7z",
              "reopen ms", "no-reopen ms");
  for (const Archive& a : archives) {
    const std::string path = dir + "/" + a.file;
    uint64_t bytes = 0;
    const double ours = Best(runs, [&] { return ReadAllThroughInterface(lib, path, &bytes); });
    const double seven = Best(runs, [&] { return Tool("7z x -so " + Q(path)); });
    const double tool = Best(runs, [&] { return Tool(std::string(a.other) + " " + Q(path)); });
    double reopen = -1, single = -1;
    if (std::string(a.file) != "photos.tar.gz") {  // the tar.gz is read as its inner tar
      reopen = Best(runs, [&] { return ReadAllThroughDecoder(path, true); });
      single = Best(runs, [&] { return ReadAllThroughDecoder(path, false); });
    }
    std::printf("%-14s %10.1f %10.1f %10.1f %14s %8.2f | %12.1f %12.1f   (%llu bytes)\n", a.file, ours, seven, tool,
                a.other, ours / seven, reopen, single, static_cast<unsigned long long>(bytes));
  }
  VZL_ReleaseLib(lib);
  if (keep.empty()) fs::remove_all(dir);
  return 0;
}
