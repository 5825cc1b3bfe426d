// metaedit_bench [--runs N]
//
// The in-place metadata edits in memory, per file: a 24 MP camera JPEG (about 8 MB: a 60 KB
// camera EXIF block with maker note, GPS, Interop and thumbnail before the scan), a 100 MB
// TIFF whose IFDs hold the same tags, and a HEIF with an 8 MB image item and an Exif item.
// Each is timed against the floor, one memcpy of the file's bytes into a new buffer in the
// same run. Prints medians in microseconds and the ratios with their goals:
//   growth edit (locate, plan, tail, ApplyPlan, PNG checksums, verify) <= 1.5x the memcpy;
//   LocateMetadata + VerifyEditedImage alone                          <= 0.05x the memcpy
// (they never walk entropy-coded data: JPEG stops at SOS, ISO-BMFF reads box headers, TIFF
// reads only its IFDs). Exit status 1 when a goal is missed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/stats.h"
#include "tests/metadata/edit/metaedit_fixtures.h"
#include "tests/metadata/tiff_builder.h"
#include "viewer/metadata/edit/tag_edit.h"
#include "viewer/metadata/edit/verify_edit.h"

namespace {

using benchsupport::Clock;
using metadata::Bytes;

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

// Scan-like bytes that hold no marker.
void Fill(Bytes& b, std::size_t n) {
  std::uint32_t x = 0x12345678;
  const std::size_t from = b.size();
  b.resize(from + n);
  for (std::size_t i = 0; i < n; ++i) {
    x = x * 1664525u + 1013904223u;
    b[from + i] = static_cast<std::uint8_t>((x >> 24) % 0xFF);
  }
}

Bytes CameraJpeg() {
  const Bytes block = metafix::CameraBlock(true);
  Bytes file = editfix::Jpeg(&block);
  file.resize(file.size() - 2);  // reopen the scan before its EOI
  Fill(file, 8u << 20);
  file.push_back(0xFF);
  file.push_back(0xD9);
  return file;
}

Bytes BigTiff() {
  Bytes file = metafix::CameraBlock(true);
  file.resize(100u << 20, 0);
  return file;
}

Bytes Heif() {
  Bytes image;
  Fill(image, 8u << 20);
  return editfix::Heif({{1, "hvc1", "", image}, {2, "Exif", "", editfix::HeifExifPayload(metafix::CameraBlock(true))}});
}

metadata::Bytes Ascii(const std::string& s) {
  metadata::Bytes b(s.begin(), s.end());
  b.push_back(0);
  return b;
}

struct Result {
  double floorUs, growthUs, readUs;
};

Result Measure(const Bytes& file, int runs) {
  metadata::EditSource src;
  src.bytes = file;
  const char* why = "";
  if (metadata::LocateLoaded(src, &why) != 0 || !src.location.hasExif) {
    std::fprintf(stderr, "metaedit_bench: the sample does not load (%s)\n", why);
    std::exit(2);
  }
  metadata::TagChanges changes;
  changes.ifd0.push_back({0x010E, metadata::kAscii, 300, Ascii(std::string(299, 'd'))});
  changes.gps.push_back({0x0001, metadata::kAscii, 2, Ascii("S")});
  changes.gps.push_back({0x0002, metadata::kRational, 3, metadata::GpsRationals(37.5665, true)});
  Result r{};
  volatile std::uint8_t sink = 0;
  r.floorUs = MedianUs(runs, [&] {
    std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[file.size()]);
    std::memcpy(copy.get(), file.data(), file.size());
    sink = sink + copy[file.size() / 2];
  });
  Bytes image;
  metadata::EditPlan plan;
  r.growthUs = MedianUs(runs, [&] {
    metadata::MetadataLocation loc;
    bool known = true;
    metadata::LocateMetadata(src.bytes.data(), src.bytes.size(), loc, true, &src.inflatedXmp, known);
    metadata::ParseTiff(src.bytes.data() + loc.tiffOffset, loc.tiffLength, src.tiff, false);
    src.location = std::move(loc);
    plan = metadata::EditPlan(src.bytes.data(), src.bytes.size());
    const char* w = "";
    // A new image each run, as the floor's new buffer, with the last run's freed first (as the
    // floor frees its copy), so that no two images are alive at once.
    image = Bytes();
    Bytes fresh;
    if (metadata::RecordTagChanges(src, changes, plan, &w) != 0 || metadata::ApplyPlan(plan, fresh, &w) != 0)
      std::abort();
    metadata::RepairPngChecksums(src.location, plan, fresh);
    if (metadata::VerifyEditedImage(src, plan, fresh, &w) != 0) std::abort();
    image.swap(fresh);
  });
  r.readUs = MedianUs(runs, [&] {
    metadata::MetadataLocation loc;
    bool known = true;
    metadata::LocateMetadata(src.bytes.data(), src.bytes.size(), loc, false, nullptr, known);
    const char* w = "";
    if (metadata::VerifyEditedImage(src, plan, image, &w) != 0) std::abort();
  });
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 15;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
  }
  struct Sample {
    const char* name;
    Bytes bytes;
  } samples[] = {{"jpeg-24mp", CameraJpeg()}, {"tiff-100mb", BigTiff()}, {"heif", Heif()}};
  bool met = true;
  std::printf("%-12s %10s %12s %10s %12s %10s\n", "file", "memcpy_us", "growth_us", "x(<=1.5)", "read_us", "x(<=0.05)");
  for (const Sample& s : samples) {
    const Result r = Measure(s.bytes, runs);
    const double g = r.growthUs / r.floorUs, v = r.readUs / r.floorUs;
    met = met && g <= 1.5 && v <= 0.05;
    std::printf("%-12s %10.1f %12.1f %10.3f %12.1f %10.4f\n", s.name, r.floorUs, r.growthUs, g, r.readUs, v);
  }
  return met ? 0 : 1;
}
