// meta_bench [--runs N] [--write FILE] [--head-of FILE] [--spawn ROUNDS CMD...]
//
// Reads a camera-like EXIF block of about 60 KB (a 12 KB maker note, GPS, the
// Interoperability IFD and IFD1 with a thumbnail) in both byte orders: the panel's summary
// (ParseExifTiff without a dump) and the dialog's full read (with the dump), each timed
// against the floor, one pread of the same bytes from the page cache. Prints the medians in
// microseconds and the ratios to the floor with their goals (summary <= 1x, dump <= 3x).
// --write FILE only writes the little-endian block (for run.sh) and exits. --head-of FILE
// times the engine's summary read of FILE (its 256 KiB head read and parsed, with the path)
// against one pread of that head (goal <= 2x) and exits. --spawn ROUNDS CMD... times whole
// processes, the commands taking turns round by round, and prints their medians in
// milliseconds on one line (for run.sh).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/support/spawn_medians.h"
#include "bench/support/stats.h"
#include "tests/metadata/tiff_builder.h"
#include "viewer/metadata/exif_info.h"
#include "platform/fs/read_open.h"
#include "platform/text/text.h"
#include "viewer/metadata/meta_dump.h"
#include "viewer/metadata/metadata_parse.h"
#include "viewer/metadata/read/tiff_reader.h"

using metadata::ExifInfo;
using metadata::MetaDump;

namespace {

using benchsupport::Clock;

double Us(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

template <typename F>
double MedianUs(int runs, F&& body) {
  std::vector<double> t;
  t.reserve(static_cast<std::size_t>(runs));
  for (int i = 0; i < runs; ++i) {
    const auto a = Clock::now();
    body();
    t.push_back(Us(Clock::now() - a));
  }
  return benchsupport::Median(t);
}

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// The summary read of a file's head as the engine does it, against one pread of the head.
int TimeHeadRead(const std::string& file, int runs) {
  constexpr std::size_t kHead = 262144;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 1;
  std::vector<std::uint8_t> buf(kHead);
  const std::wstring path = plat::PathFromOs(file);
  ExifInfo info;
  auto summary = [&] {
    std::vector<std::uint8_t> head;
    plat::ReadRegularFileHead(file, kHead, head);
    info = ExifInfo();
    metadata::FileReader reader;
    reader.data = head.data();
    reader.size = head.size();
    reader.path = &path;
    metadata::ReadHeadMetadata(reader, info);
  };
  for (int i = 0; i < 50; ++i) {
    (void)!::pread(fd, buf.data(), buf.size(), 0);
    summary();
  }
  const double read = MedianUs(runs, summary);
  // Into a new buffer each time, as the summary read gets one.
  const double floor = MedianUs(runs, [&] {
    std::vector<std::uint8_t> head(kHead);
    (void)!::pread(fd, head.data(), head.size(), 0);
  });
  ::close(fd);
  const double r = read / floor;
  std::printf("head pread %.2f us, summary read %.2f us: %.2fx (goal <= 2.00x): %s\n", floor, read, r,
              r <= 2.0 ? "met" : "NOT met");
  return info.parsed ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 2000;
  std::string writeOnly, headOf;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (!std::strcmp(argv[i], "--write") && i + 1 < argc) {
      writeOnly = argv[++i];
    } else if (!std::strcmp(argv[i], "--head-of") && i + 1 < argc) {
      headOf = argv[++i];
    } else if (!std::strcmp(argv[i], "--spawn") && i + 2 < argc) {
      const int rounds = std::max(1, std::atoi(argv[i + 1]));
      const std::vector<double> ms = benchsupport::SpawnMediansMs(rounds, {argv + i + 2, argv + argc});
      for (std::size_t k = 0; k < ms.size(); ++k) std::printf("%s%.2f", k ? " " : "", ms[k]);
      std::printf("\n");
      return std::count(ms.begin(), ms.end(), -1.0) ? 1 : 0;
    } else {
      std::fprintf(stderr, "usage: meta_bench [--runs N] [--write FILE] [--head-of FILE] [--spawn ROUNDS CMD...]\n");
      return 2;
    }
  }
  if (!writeOnly.empty()) return WriteFile(writeOnly, metafix::CameraBlock(true)) ? 0 : 1;
  if (!headOf.empty()) return TimeHeadRead(headOf, runs);

  char tmpl[] = "/tmp/meta_bench.XXXXXX";
  const int tmpFd = ::mkstemp(tmpl);
  if (tmpFd < 0) return 1;
  ::close(tmpFd);
  const std::string path = tmpl;
  std::printf("%-8s %8s %10s %10s %10s %8s %8s\n", "order", "bytes", "floor_us", "summary_us", "dump_us", "sum/fl",
              "dump/fl");
  bool met = true;
  for (bool le : {true, false}) {
    const std::vector<std::uint8_t> block = metafix::CameraBlock(le);
    if (!WriteFile(path, block)) return 1;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 1;
    std::vector<std::uint8_t> buf(block.size());
    // Warm the page cache and the code.
    for (int i = 0; i < 50; ++i) (void)!::pread(fd, buf.data(), buf.size(), 0);
    ExifInfo info;
    MetaDump dump;
    for (int i = 0; i < 50; ++i) {
      info = ExifInfo();
      dump.Clear();
      metadata::ParseExifTiff(buf.data(), buf.size(), info, &dump);
    }
    const double floor = MedianUs(runs, [&] { (void)!::pread(fd, buf.data(), buf.size(), 0); });
    const double summary = MedianUs(runs, [&] {
      info = ExifInfo();
      metadata::ParseExifTiff(buf.data(), buf.size(), info, nullptr);
    });
    const double full = MedianUs(runs, [&] {
      info = ExifInfo();
      dump.Clear();
      metadata::ParseExifTiff(buf.data(), buf.size(), info, &dump);
    });
    ::close(fd);
    const double rs = summary / floor, rd = full / floor;
    met = met && rs <= 1.0 && rd <= 3.0;
    std::printf("%-8s %8zu %10.2f %10.2f %10.2f %8.2f %8.2f\n", le ? "II" : "MM", block.size(), floor, summary, full,
                rs, rd);
  }
  ::unlink(path.c_str());
  std::printf("goals: summary <= 1.00x floor, dump <= 3.00x floor: %s\n", met ? "met" : "NOT met");
  return 0;
}
