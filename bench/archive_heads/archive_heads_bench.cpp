// archive_heads_bench ZIP PLAIN_FILE FIRST_ENTRY [ROUNDS]
//
// 1. Over every entry of ZIP: 4 KiB heads read straight from the file against whole
//    extraction through the archive library (one archive object each, opened once).
// 2. Opening ZIP through the pool and extracting FIRST_ENTRY against open+read of
//    PLAIN_FILE (the same bytes), each the median of ROUNDS cold-object runs (the page
//    cache is warm for both).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/archive/archive.h"
#include "core/archive/archive_pool.h"
#include "platform/text/text.h"

namespace {

// Measures reading from an archive in two parts. First, one open archive is swept twice, for the
// heads and then for whole entries. Then each round builds a new pool, extracts one entry, reads
// it again through the head reader and reads the plain file. The results are printed without a
// limit to pass: the exit code is 2 for missing arguments and 1 when an archive or file cannot be
// read.
double Now() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Sorts its own copy, so the caller's order stays. Needs at least one value, which the minimum of
// one round ensures; for an even count it takes the upper middle, 3 out of 1, 2, 3, 4.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: archive_heads_bench ZIP PLAIN_FILE FIRST_ENTRY [ROUNDS]\n");
    return 2;
  }
  const std::wstring zip = plat::PathFromOs(argv[1]);
  const std::string plain = argv[2];
  const std::wstring first = plat::PathFromOs(argv[3]);
  // Text that is not a number reads as 0 and becomes one round.
  const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 15;

  vrellarc::Archive a;
  double t0 = Now();
  if (a.Open(zip, nullptr, false) != vrellarc::ArchiveResult::Ok) {
    std::fprintf(stderr, "cannot open the archive\n");
    return 1;
  }
  const double openMs = Now() - t0;
  const size_t n = a.ItemCount();
  std::uint64_t headBytes = 0, fullBytes = 0;
  size_t headOk = 0;
  t0 = Now();
  for (size_t i = 0; i < n; ++i) {
    vrellarc::Buffer b;
    // An entry that fails still costs time but adds no bytes, so the ok count tells how much of
    // the sweep the time per entry really covers.
    if (a.ReadItemHead(a.Item(i).index, 4096, b) == vrellarc::ArchiveResult::Ok) {
      ++headOk;
      headBytes += b.size;
    }
  }
  const double headMs = Now() - t0;
  t0 = Now();
  for (size_t i = 0; i < n; ++i) {
    vrellarc::Buffer b;
    if (a.Extract(a.Item(i).index, b, nullptr) == vrellarc::ArchiveResult::Ok) fullBytes += b.size;
  }
  const double fullMs = Now() - t0;
  std::printf("entries=%zu open+list=%.1fms\n", n, openMs);
  // Milliseconds over the sweep become microseconds per entry: 50 ms for 2000 entries is 25 us.
  std::printf("heads 4KiB: %.1fms (%zu ok, %.1f MiB)  %.1f us/entry\n", headMs, headOk, headBytes / 1048576.0,
              headMs * 1000.0 / static_cast<double>(n));
  std::printf("full extraction: %.1fms (%.1f MiB)  %.1f us/entry  ratio full/heads=%.1fx\n", fullMs,
              fullBytes / 1048576.0, fullMs * 1000.0 / static_cast<double>(n), fullMs / headMs);

  std::vector<double> arcTimes, plainTimes, directTimes;
  std::uint64_t firstSize = 0;
  for (int r = 0; r < rounds; ++r) {
    {
      // A new pool per round means no archive is open yet, so the time from here covers opening,
      // listing, lookup and extraction.
      vrellarc::ArchivePool pool(4);
      const double s = Now();
      vrellarc::ArchiveResult rc;
      vrellarc::ArchivePool::Lease lease = pool.Acquire(zip, &rc, nullptr);
      vrellarc::Archive* arc = lease.Get();
      // A lease without an archive gives position -1, and the pos < 0 test then ends the condition
      // below before arc is used.
      const int pos = arc ? arc->FindItem(first) : -1;
      vrellarc::Buffer b;
      if (pos < 0 || arc->Extract(arc->Item(static_cast<size_t>(pos)).index, b, nullptr) != vrellarc::ArchiveResult::Ok) {
        std::fprintf(stderr, "cannot extract the first entry\n");
        return 1;
      }
      arcTimes.push_back(Now() - s);
      firstSize = b.size;
      // The same entry read whole by the head reader (own inflate, no library call).
      const double d = Now();
      vrellarc::Buffer whole;
      // Asking for a head as long as the extracted entry makes the head reader return all of it.
      arc->ReadItemHead(arc->Item(static_cast<size_t>(pos)).index, static_cast<size_t>(b.size), whole);
      directTimes.push_back(Now() - d);
      // The lease is given up before the pool is drained, and both come after the last time was
      // taken, so closing does not count.
      lease.Reset();
      pool.DrainAll();
    }
    {
      const double s = Now();
      const int fd = ::open(plain.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) return 1;
      // The seek to the end gives the size, and pread reads from offset 0 whatever the file
      // position. Allocating and zeroing the buffer is part of the measured time.
      std::vector<char> buf(static_cast<size_t>(::lseek(fd, 0, SEEK_END)));
      if (::pread(fd, buf.data(), buf.size(), 0) != static_cast<ssize_t>(buf.size())) return 1;
      ::close(fd);
      plainTimes.push_back(Now() - s);
    }
  }
  // A ratio above 1 means the archive is slower: 12 ms against 4 ms prints 3.00x.
  const double am = Median(arcTimes), pm = Median(plainTimes);
  std::printf("first entry (%.1f MiB): archive open+list+extract %.2fms, plain open+read %.2fms, ratio %.2fx\n",
              firstSize / 1048576.0, am, pm, am / pm);
  std::printf("  of which the entry alone read whole by the head reader: %.2fms\n", Median(directTimes));
  return 0;
}
