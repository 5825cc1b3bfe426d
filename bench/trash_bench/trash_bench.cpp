// trash_bench [files] [rounds]: times, in one run over a private XDG_DATA_HOME,
//   - trashing N files in one call (plat::TrashFiles) and restoring them as one worker batch,
//     each round beside a floor round (medians of 7 rounds unless told);
//   - `gio trash` and `trash-put` of N files, one call each;
//   - a plain renameat2 loop into a folder and back (the floor of a restore);
//   - an undo of one file beside 10,000 unrelated trash items.
// Goals: trashing <= 1.0x gio, restore <= 2x the floor.
#include <fcntl.h>
#include <linux/fs.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/fs/trash.h"
#include "platform/text/text.h"
#include "viewer/commands/delete_undo.h"

extern char** environ;

namespace {

double NowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::vector<std::string> MakeFiles(const std::string& dir, int n) {
  mkdir(dir.c_str(), 0700);
  std::vector<std::string> paths;
  for (int i = 0; i < n; ++i) {
    const std::string p = dir + "/photo_" + std::to_string(i) + ".jpg";
    const int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      (void)!write(fd, "jpeg bytes", 10);
      close(fd);
    }
    paths.push_back(p);
  }
  return paths;
}

// Runs argv[0] with the given arguments, waits; -1 when it cannot be started.
double RunTool(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const double t0 = NowMs();
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return NowMs() - t0;
}

// One round of ours: n fresh files trashed in one call, then restored as one batch on the
// worker's road (its records left for after the result, as the worker does).
struct Round {
  double trashMs = 0, scanMs = 0, restoreMs = 0, purgeMs = 0, floorMs = 0;
  std::size_t purged = 0;
};

bool RunOurs(const std::string& dir, int n, Round& round) {
  const std::vector<std::string> files = MakeFiles(dir, n);
  commands::Batch batch;
  batch.deleteStart = plat::PreciseFileTimeNow();
  for (const auto& f : files) batch.paths.push_back(plat::PathFromOs(f));
  double t0 = NowMs();
  const std::vector<bool> went = plat::TrashFiles(batch.paths, &batch.items, nullptr);
  round.trashMs = NowMs() - t0;
  for (std::size_t i = 0; i < went.size(); ++i) {
    if (!went[i]) {
      std::fprintf(stderr, "trash failed: %s\n", files[i].c_str());
      return false;
    }
  }
  batch.pushTime = plat::PreciseFileTimeNow();
  {
    commands::FolderCache cache;
    commands::ScanStats stats;
    std::vector<commands::BinItem> found;
    std::vector<std::wstring> names;
    for (const auto& p : batch.paths) names.push_back(p.substr(p.find_last_of(L'/') + 1));
    t0 = NowMs();
    commands::ScanRecycleBin({plat::PathFromOs(dir)}, names, {}, cache, stats, found, batch.items);
    round.scanMs = NowMs() - t0;
  }
  commands::UndoResult result;
  std::vector<std::wstring> recordsLeft;
  t0 = NowMs();
  commands::RunRestore(batch, 0, true, {}, result, &recordsLeft);
  round.restoreMs = NowMs() - t0;
  t0 = NowMs();
  round.purged = plat::RemoveTrashRecords(recordsLeft);
  round.purgeMs = NowMs() - t0;
  if (result.restored != static_cast<std::uint64_t>(n)) {
    std::fprintf(stderr, "restored %llu of %d\n", static_cast<unsigned long long>(result.restored), n);
    return false;
  }
  return true;
}

// The floor of a restore: n files renamed into a folder, then timed coming back.
double RunFloor(const std::string& dir, int n) {
  const std::vector<std::string> files = MakeFiles(dir, n);
  const std::string out = dir + "-out";
  mkdir(out.c_str(), 0700);
  for (std::size_t i = 0; i < files.size(); ++i)
    syscall(SYS_renameat2, AT_FDCWD, files[i].c_str(), AT_FDCWD, (out + "/" + std::to_string(i)).c_str(),
            RENAME_NOREPLACE);
  const double t0 = NowMs();
  for (std::size_t i = 0; i < files.size(); ++i)
    syscall(SYS_renameat2, AT_FDCWD, (out + "/" + std::to_string(i)).c_str(), AT_FDCWD, files[i].c_str(),
            RENAME_NOREPLACE);
  return NowMs() - t0;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  char tmpl[] = "/tmp/pellavo-trash-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string root = tmpl;
  setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  mkdir((root + "/data").c_str(), 0700);

  // Rounds of ours, each beside a floor round, so that the ratio of a round compares runs a
  // moment apart.
  std::vector<Round> all;
  for (int k = 0; k < rounds; ++k) {
    Round round;
    if (!RunOurs(root + "/ours" + std::to_string(k), n, round)) return 1;
    round.floorMs = RunFloor(root + "/floor" + std::to_string(k), n);
    all.push_back(round);
  }
  auto column = [&](double Round::*field) {
    std::vector<double> v;
    for (const Round& r : all) v.push_back(r.*field);
    return v;
  };
  std::vector<double> ratios;
  for (const Round& r : all) ratios.push_back(r.floorMs > 0 ? r.restoreMs / r.floorMs : 0.0);
  const double oursTrash = Median(column(&Round::trashMs));

  // gio trash and trash-put, one call each.
  auto toolRun = [&](const char* tool, const char* sub, const std::string& dir) {
    std::vector<std::string> args{tool};
    if (sub) args.emplace_back(sub);
    for (auto& f : MakeFiles(dir, n)) args.push_back(f);
    return RunTool(args);
  };
  const double gio = toolRun("gio", "trash", root + "/gio");
  const double trashPut = toolRun("trash-put", nullptr, root + "/trashput");

  // An undo beside 10,000 unrelated items.
  const std::string info = root + "/data/Trash/info/";
  for (int i = 0; i < 10000; ++i) {
    const std::string p = info + "unrelated_" + std::to_string(i) + ".png.trashinfo";
    const int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
      const std::string text = "[Trash Info]\nPath=/elsewhere/unrelated.png\nDeletionDate=2024-01-01T00:00:00\n";
      (void)!write(fd, text.data(), text.size());
      close(fd);
    }
  }
  const std::vector<std::string> files = MakeFiles(root + "/crowd", 1);
  commands::Batch one;
  plat::TrashItem item;
  one.deleteStart = plat::PreciseFileTimeNow();
  plat::TrashFile(plat::PathFromOs(files[0]), &item, nullptr);
  one.paths = {plat::PathFromOs(files[0])};
  one.items = {item};
  one.pushTime = plat::PreciseFileTimeNow();
  commands::FolderCache cache;
  commands::ScanStats stats;
  std::vector<commands::BinItem> items;
  const double t0 = NowMs();
  commands::ScanRecycleBin({plat::PathFromOs(root + "/crowd")}, {plat::PathFromOs("photo_0.jpg")},
                           {plat::HomeTrashDir()}, cache, stats, items);
  commands::UndoResult oneResult;
  commands::RunRestore(one, 0, false, {}, oneResult);
  const double crowdMs = NowMs() - t0;

  const auto ratioRange = std::minmax_element(ratios.begin(), ratios.end());
  std::printf("trash_bench n=%d rounds=%d (medians)\n", n, rounds);
  std::printf("  trash   ours=%.1fms gio=%s trash-put=%s\n", oursTrash,
              gio < 0 ? "n/a (gio: the Debian package libglib2.0-bin)" : (std::to_string(gio) + "ms").c_str(),
              trashPut < 0 ? "n/a (trash-put: the Debian package trash-cli)" : (std::to_string(trashPut) + "ms").c_str());
  if (gio > 0) std::printf("          ours/gio=%.2f (goal <= 1.00)\n", oursTrash / gio);
  std::printf("  restore ours=%.1fms (of which the record scan %.1fms) floor=%.1fms\n",
              Median(column(&Round::restoreMs)), Median(column(&Round::scanMs)), Median(column(&Round::floorMs)));
  std::printf("          ratio=%.2f, rounds %.2f-%.2f (goal <= 2.00)\n", Median(ratios), *ratioRange.first,
              *ratioRange.second);
  std::printf("          then %zu records of restored files removed after the result: %.1fms\n", all.back().purged,
              Median(column(&Round::purgeMs)));
  std::printf("  undo beside 10000 unrelated: %.1fms (scan and restore), records seen=%zu read=%zu restored=%llu\n",
              crowdMs, stats.bin, stats.near, static_cast<unsigned long long>(oneResult.restored));
  const std::string cleanup = "rm -rf '" + root + "'";
  return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
