// archive_paging [entries] [pacedPages] — builds a solid 7z and a ZIP of `entries` JPEGs of
// about 2 MB (noise, so they do not compress) with Debian's 7z and zip, then for each archive
// and each ring budget (256 and 64 MiB):
//   - reads every entry in page order through the ring (a navigation note, then Fetch) as
//     fast as it answers, against `7z x -so` of the whole archive in the same run;
//   - pages `pacedPages` entries at 5 and at 30 pages per second and reports the Fetch wait
//     (p50, p90) and how many pages the ring served.
// Every run also counts the extractions that decoded the solid block from its start
// ("passes"): 1 when every batch continued the pass of the one before.
// ARCHIVE_PAGING_DIR keeps the fixtures in that folder (made once); ARCHIVE_PAGING_LOG=1
// keeps the diagnostic log.
#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/archive/archive_pool.h"
#include "core/archive/sz_batch.h"
#include "core/base/perf_log.h"
#include "platform/text/text.h"
#include "viewer/engine/archive_ring.h"

namespace {

constexpr std::uint64_t kMiB = 1048576;

bool Sh(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

// A noise JPEG of about 2 MB: 1024 x 1024 at quality 95.
std::vector<unsigned char> NoiseJpeg(unsigned seed) {
  const int w = 1024, h = 1024;
  std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
  std::uint32_t x = seed * 2654435761u + 1;
  for (unsigned char& c : rgb) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<unsigned char>(x);
  }
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  tjCompress2(tj, rgb.data(), w, 0, h, TJPF_RGB, &out, &size, TJSAMP_444, 95, 0);
  std::vector<unsigned char> v(out, out + size);
  tjFree(out);
  tjDestroy(tj);
  return v;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t k = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
  return v[k];
}

std::vector<engine::ArchiveRing::Entry> EntriesOf(const std::wstring& path, bool* solid) {
  vrellarc::Archive a;
  std::vector<engine::ArchiveRing::Entry> out;
  if (a.Open(path, nullptr, false) != vrellarc::ArchiveResult::Ok) return out;
  for (size_t k = 0; k < a.ItemCount(); ++k) out.push_back({a.Item(k).index, a.Item(k).size});
  *solid = a.IsSolid();
  return out;
}

struct Run {
  double ms = 0;
  size_t served = 0;
  std::vector<double> waits;
  std::uint64_t passes = 0;  // extractions that decoded a solid block from its start
};

// Pages through every entry (hz 0: as fast as the ring answers).
Run Page(const std::wstring& path, std::uint64_t budget, size_t pages, double hz) {
  bool solid = false;
  std::vector<engine::ArchiveRing::Entry> entries = EntriesOf(path, &solid);
  pages = std::min(pages, entries.size());
  vrellarc::ArchivePool pool(4);
  engine::ArchiveRing ring;
  ring.SetBudget(budget);
  ring.Configure(path, entries, solid);
  ring.Start(&pool, nullptr, nullptr);
  Run r;
  const std::uint64_t passes0 = vrellarc::detail::SzPassCount();
  const auto t0 = std::chrono::steady_clock::now();
  for (size_t i = 0; i < pages; ++i) {
    if (hz > 0) std::this_thread::sleep_until(t0 + std::chrono::microseconds(static_cast<long long>(1e6 * i / hz)));
    ring.NoteNavigation(static_cast<std::int32_t>(i), +1);
    vrellcore::SharedBytes b;
    double wait = 0;
    if (ring.Fetch(static_cast<int>(i), b, &wait, nullptr)) ++r.served;
    r.waits.push_back(wait);
  }
  r.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  ring.Stop();
  r.passes = vrellarc::detail::SzPassCount() - passes0;
  return r;
}

double SevenZipWholeMs(const std::string& path) {
  const auto t0 = std::chrono::steady_clock::now();
  Sh("7z x -so '" + path + "' > /dev/null 2>&1");
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
  const size_t paced = argc > 2 ? static_cast<size_t>(std::max(1, std::atoi(argv[2]))) : 100;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // ARCHIVE_PAGING_LOG=1 keeps the diagnostic log (the ring's batch lines) of the run.
  if (std::getenv("ARCHIVE_PAGING_LOG")) {
    perf::BeginSession();
    perf::SetDiagLogEnabled(true, false);
  }
  const char* keep = std::getenv("ARCHIVE_PAGING_DIR");
  const std::string dir = keep ? keep : (std::filesystem::temp_directory_path() / "pellavo_archive_paging").string();
  const std::string src = dir + "/src" + std::to_string(n);
  const std::string sz = dir + "/book" + std::to_string(n) + ".7z";
  const std::string zip = dir + "/book" + std::to_string(n) + ".zip";
  if (!std::filesystem::exists(sz) || !std::filesystem::exists(zip)) {
    std::filesystem::create_directories(src);
    for (int k = 0; k < n; ++k) {
      char name[32];
      std::snprintf(name, sizeof name, "/p%04d.jpg", k);
      const std::vector<unsigned char> j = NoiseJpeg(static_cast<unsigned>(k));
      std::ofstream(src + name, std::ios::binary).write(reinterpret_cast<const char*>(j.data()), j.size());
    }
    if (!Sh("cd '" + src + "' && 7z a -bd -t7z -ms=on -mmt=on '" + sz + "' *.jpg > /dev/null")) return 1;
    if (!Sh("cd '" + src + "' && zip -q '" + zip + "' *.jpg")) return 1;
  }
  std::printf("archive_paging: %d entries of ~%.1f MB\n", n,
              static_cast<double>(std::filesystem::file_size(zip)) / n / 1e6);
  for (const std::string& a : {sz, zip}) {
    const std::wstring path = plat::Utf8ToWide(a);
    const char* kind = a == sz ? "7z solid" : "zip";
    const double whole = SevenZipWholeMs(a);
    for (std::uint64_t budget : {256 * kMiB, 64 * kMiB}) {
      const Run fast = Page(path, budget, static_cast<size_t>(n), 0);
      std::printf("%-8s budget=%3lluMB all pages: %8.1f ms (%.2f ms/page, served %zu/%d, passes %llu) vs 7z x -so %8.1f ms -> %.2fx\n",
                  kind, static_cast<unsigned long long>(budget / kMiB), fast.ms, fast.ms / n, fast.served, n, static_cast<unsigned long long>(fast.passes), whole,
                  fast.ms / whole);
      for (double hz : {5.0, 30.0}) {
        const Run r = Page(path, budget, paced, hz);
        std::printf("%-8s budget=%3lluMB %2.0f pages/s x %zu: wait p50 %.2f ms p90 %.2f ms max %.2f ms (served %zu, passes %llu)\n",
                    kind, static_cast<unsigned long long>(budget / kMiB), hz, r.waits.size(),
                    Percentile(r.waits, 0.5), Percentile(r.waits, 0.9),
                    r.waits.empty() ? 0 : *std::max_element(r.waits.begin(), r.waits.end()), r.served,
                    static_cast<unsigned long long>(r.passes));
      }
    }
  }
  return 0;
}
