// What a line of the editor log costs against its floor: 200,000 lines through editorlog::Log
// against one write(2) each of the same bytes into a file of the same folder. The log must stay
// within 1.5 times the floor and check its path's identity at most once a second.
//   build/bin/bench_editor_log           (a private data folder of its own; exit 1 when over)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "editor/base/editor_crash.h"
#include "editor/base/editor_log.h"

namespace {

constexpr int kLines = 200000;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main() {
  char templ[] = "/tmp/pellavo-editor-log-XXXXXX";
  const char* root = mkdtemp(templ);
  if (!root) return 2;
  setenv("XDG_DATA_HOME", root, 1);
  setenv("PELLAVO_EDITOR_LOG", "1", 1);
  editorlog::Start();
  if (!editorlog::IsOn()) return 2;

  // The floor: the same bytes a line of the log holds, one write(2) each. Both run in turns,
  // three times, and the best run of each counts (the machine is shared).
  const std::string floorPath = std::string(root) + "/floor.log";
  const std::string line = "2026-01-01 00:00:00.000 | [Canvas] 그리기 도구=3 점=123 시간=456\r\n";
  double floorSeconds = 1e9, logSeconds = 1e9;
  for (int round = 0; round < 3; ++round) {
    const int fd = open(floorPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kLines; ++i) {
      if (write(fd, line.data(), line.size()) < 0) return 2;
    }
    floorSeconds = std::min(floorSeconds, Seconds(start));
    close(fd);
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < kLines; ++i) editorlog::Log(L"[Canvas] 그리기 도구=%d 점=%d 시간=%d", 3, 123, 456);
    logSeconds = std::min(logSeconds, Seconds(start));
  }
  const editorlog::Counters counters = editorlog::GetCounters();
  editorcrash::Uninstall();
  editorlog::Close();

  const double ratio = logSeconds / floorSeconds;
  const bool checksOk = counters.identityChecks <= static_cast<std::uint64_t>(3 * logSeconds) + 3;
  std::printf("floor %.3f s (%.2f us/line), log %.3f s (%.2f us/line), %.2fx; identity checks %llu in %.2f s of three runs, "
              "rotations %llu\n",
              floorSeconds, floorSeconds * 1e6 / kLines, logSeconds, logSeconds * 1e6 / kLines, ratio,
              static_cast<unsigned long long>(counters.identityChecks), 3 * logSeconds,
              static_cast<unsigned long long>(counters.rotations));
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  const bool ok = ratio <= 1.5 && checksOk;
  std::printf("%s\n", ok ? "PASS" : "FAIL: over 1.5x the floor or more than one identity check a second");
  return ok ? 0 : 1;
}
