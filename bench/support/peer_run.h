#pragma once
// The timing of a benchmark against a peer program: the best of three runs, ours and the peer
// in turns with their best and median, the shell that runs the peer, the peer run without a
// shell (its output to a file), pellavo-decode's own timing of one file, and the report lines
// "name ours=… peer=… ratio=… limit=… ok|SLOW".
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace benchsupport {

// Milliseconds on the steady clock.
inline double NowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The best of three runs in milliseconds; -1 when a run fails.
inline double BestOfThree(const std::function<bool()>& run) {
  double best = 1e300;
  for (int i = 0; i < 3; ++i) {
    const double t0 = NowMs();
    if (!run()) return -1;
    best = std::min(best, NowMs() - t0);
  }
  return best;
}

// Ours and the peer in turns, `rounds` times each, the one that starts a round alternating, so
// that a change of the machine's load weighs on both sides alike. Times in milliseconds; -1 in
// every field when a run fails.
struct TurnTimes {
  double oursBest = -1, oursMedian = -1, peerBest = -1, peerMedian = -1;
};
inline TurnTimes InTurns(int rounds, const std::function<bool()>& ours, const std::function<bool()>& peer) {
  std::vector<double> a, b;
  for (int i = 0; i < rounds; ++i) {
    for (int side = 0; side < 2; ++side) {
      const bool mine = (side == 0) == (i % 2 == 0);
      const double t0 = NowMs();
      if (!(mine ? ours : peer)()) return {};
      (mine ? a : b).push_back(NowMs() - t0);
    }
  }
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  if (a.empty()) return {};
  return {a.front(), a[a.size() / 2], b.front(), b[b.size() / 2]};
}

inline void ReportRatio(const char* name, double ours, double peer, double limit) {
  std::printf("%-10s ours=%.1fms peer=%.1fms ratio=%.2f limit=%.2f %s\n", name, ours, peer, ours / peer, limit,
              ours > 0 && peer > 0 && ours / peer <= limit ? "ok" : "SLOW");
  std::fflush(stdout);
}

// Both the best and the median of turns taken by InTurns; the goal is judged on the medians.
inline void ReportTurns(const char* name, const TurnTimes& t, double limit) {
  std::printf("%-10s ours=%.1fms peer=%.1fms ratio=%.2f limit=%.2f %s (best: %.1f / %.1f ms, %.2f)\n", name,
              t.oursMedian, t.peerMedian, t.oursMedian / t.peerMedian, limit,
              t.oursMedian > 0 && t.peerMedian > 0 && t.oursMedian / t.peerMedian <= limit ? "ok" : "SLOW", t.oursBest,
              t.peerBest, t.oursBest / t.peerBest);
  std::fflush(stdout);
}

inline bool Shell(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

// Runs the program args[0] (looked up on PATH) with its standard output to `outPath`, so that
// no shell's start is timed with the peer; its exit status, -1 when it could not run.
inline int Spawn(std::vector<std::string> args, const char* outPath = "/dev/null") {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, outPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// pellavo-decode's own read + decode + convert time of one file ("time read … decode … convert …"),
// with its further arguments; -1 on failure.
inline double PellavoDecodeMs(const std::string& tool, const std::string& file, const std::string& args = {}) {
  FILE* p = popen(("'" + tool + "' '" + file + "'" + (args.empty() ? "" : " " + args)).c_str(), "r");
  if (!p) return -1;
  char line[512];
  double total = -1;
  while (std::fgets(line, sizeof line, p)) {
    double r = 0, d = 0, c = 0;
    if (std::sscanf(line, "time read %lfms decode %lfms convert %lfms", &r, &d, &c) == 3) total = r + d + c;
  }
  pclose(p);
  return total;
}

}  // namespace benchsupport
