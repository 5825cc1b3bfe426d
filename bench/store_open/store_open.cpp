// store_open [rounds] [folder]: times the three stores that start-up opens (recent, bookmark,
// resume, in that order) on the UI thread before the engine starts:
//   - cold: a new, empty XDG_DATA_HOME under `folder` (default /var/tmp, a real disk; nothing
//     else is dropped), so every store is created;
//   - warm: the same folder again, the stores already there.
// Prints each store's median and the three together (medians of 9 rounds unless told).
// Goal: the three together <= 5 ms cold.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../support/stats.h"
#include "viewer/foundation/bookmarkdb.h"
#include "viewer/foundation/recentdb.h"
#include "viewer/foundation/resumedb.h"

namespace {

using benchsupport::Clock;
using benchsupport::Median;
using benchsupport::Ms;

struct Round {
  double recent = 0, bookmark = 0, resume = 0;
  double Total() const { return recent + bookmark + resume; }
};

Round OpenAll() {
  Round r;
  auto t = Clock::now();
  foundation::recentdb::Open();
  auto u = Clock::now();
  r.recent = Ms(u - t);
  foundation::bookmarkdb::Open();
  t = Clock::now();
  r.bookmark = Ms(t - u);
  foundation::resumedb::Open();
  r.resume = Ms(Clock::now() - t);
  return r;
}

bool AllOpen() {
  return foundation::recentdb::IsOpen() && foundation::bookmarkdb::IsOpen() && foundation::resumedb::IsOpen();
}

void CloseAll() {
  foundation::recentdb::Close();
  foundation::bookmarkdb::Close();
  foundation::resumedb::Close();
}

void Print(const char* what, const std::vector<Round>& rounds) {
  std::vector<double> recent, bookmark, resume, total;
  for (const Round& r : rounds) {
    recent.push_back(r.recent);
    bookmark.push_back(r.bookmark);
    resume.push_back(r.resume);
    total.push_back(r.Total());
  }
  std::printf("%-5s recent %.2f ms  bookmark %.2f ms  resume %.2f ms  together %.2f ms (max %.2f)\n", what,
              Median(recent), Median(bookmark), Median(resume), Median(total), benchsupport::Percentile(total, 1.0));
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  const std::string base = argc > 2 ? argv[2] : "/var/tmp";
  std::vector<Round> cold, warm;
  std::vector<std::string> made;
  for (int i = 0; i < rounds; ++i) {
    std::string dir = base + "/store_open.XXXXXX";
    if (!mkdtemp(dir.data())) {
      std::fprintf(stderr, "cannot make a folder under %s\n", base.c_str());
      return 1;
    }
    made.push_back(dir);
    setenv("XDG_DATA_HOME", dir.c_str(), 1);
    cold.push_back(OpenAll());
    if (!AllOpen()) {
      std::fprintf(stderr, "a store did not open under %s\n", dir.c_str());
      return 1;
    }
    CloseAll();
    warm.push_back(OpenAll());
    CloseAll();
  }
  std::printf("store_open: %d rounds under %s\n", rounds, base.c_str());
  Print("cold", cold);
  Print("warm", warm);
  for (const std::string& dir : made) {
    for (const char* name : {"recent.db", "bookmark.db", "resume.db", "recent.db-wal", "bookmark.db-wal",
                             "resume.db-wal", "recent.db-shm", "bookmark.db-shm", "resume.db-shm"})
      unlink((dir + "/Pellavo/" + name).c_str());
    rmdir((dir + "/Pellavo").c_str());
    rmdir(dir.c_str());
  }
  return 0;
}
