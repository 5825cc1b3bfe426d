#pragma once
// Whole processes timed against each other: each round starts every command once, straight
// through posix_spawn (no shell, whose own start-up would weigh on every time alike and pull
// the ratios toward 1), its output to /dev/null; each round takes them in a new shuffled
// order, so no command always follows the same one (a heavy peer leaves the caches cold for
// whatever comes next). The answer is each command's median in milliseconds, or -1
// for a command that could not be started. The exit status is not judged: a peer's warning
// exit still did the whole read.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <random>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace benchsupport {

// One command line split on blanks: the paths it names hold none.
inline std::vector<std::string> SplitBlanks(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Runs the command once; its wall time in milliseconds, or -1 when it could not start.
inline double SpawnOnceMs(const std::vector<std::string>& words) {
  if (words.empty()) return -1;
  std::vector<char*> argv;
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

inline std::vector<double> SpawnMediansMs(int rounds, const std::vector<std::string>& lines) {
  const std::size_t n = lines.size();
  std::vector<std::vector<std::string>> cmds;
  for (const std::string& l : lines) cmds.push_back(SplitBlanks(l));
  std::vector<std::vector<double>> times(n);
  std::vector<bool> failed(n, false);
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  std::mt19937 shuffle(20261228);  // the same orders every run
  for (int round = 0; round < rounds; ++round) {
    std::shuffle(order.begin(), order.end(), shuffle);
    for (const std::size_t i : order) {
      const double ms = SpawnOnceMs(cmds[i]);
      if (ms < 0) failed[i] = true;
      times[i].push_back(ms);
    }
  }
  std::vector<double> medians(n, -1);
  for (std::size_t i = 0; i < n; ++i) {
    if (failed[i] || times[i].empty()) continue;
    std::sort(times[i].begin(), times[i].end());
    medians[i] = times[i][times[i].size() / 2];
  }
  return medians;
}

}  // namespace benchsupport
