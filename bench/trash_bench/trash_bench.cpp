// trash_bench [files]: times, in one run over a private XDG_DATA_HOME,
//   - trashing N files in one call (plat::TrashFiles) and restoring them as one worker batch;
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

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 1000;
  char tmpl[] = "/tmp/pellavo-trash-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string root = tmpl;
  setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  mkdir((root + "/data").c_str(), 0700);

  // Ours: trash one by one, restore as one batch on the worker's road.
  std::vector<std::string> files = MakeFiles(root + "/ours", n);
  deleteundo::Batch batch;
  batch.deleteStart = plat::PreciseFileTimeNow();
  for (const auto& f : files) batch.paths.push_back(plat::PathFromOs(f));
  double t0 = NowMs();
  const std::vector<bool> went = plat::TrashFiles(batch.paths, &batch.items, nullptr);
  const double oursTrash = NowMs() - t0;
  for (std::size_t i = 0; i < went.size(); ++i) {
    if (!went[i]) {
      std::fprintf(stderr, "trash failed: %s\n", files[i].c_str());
      return 1;
    }
  }
  batch.pushTime = plat::PreciseFileTimeNow();
  double scanMs = 0;
  {
    deleteundo::FolderCache cache;
    deleteundo::ScanStats stats;
    std::vector<deleteundo::BinItem> found;
    std::vector<std::wstring> names;
    for (const auto& p : batch.paths) names.push_back(p.substr(p.find_last_of(L'/') + 1));
    t0 = NowMs();
    deleteundo::ScanRecycleBin({plat::PathFromOs(root + "/ours")}, names, {}, cache, stats, found, batch.items);
    scanMs = NowMs() - t0;
  }
  deleteundo::UndoResult result;
  t0 = NowMs();
  deleteundo::RunRestore(batch, 0, true, {}, result);
  const double oursRestore = NowMs() - t0;
  t0 = NowMs();
  const std::size_t purged = deleteundo::PurgeRestoredRecords(batch);
  const double purgeMs = NowMs() - t0;
  if (result.restored != static_cast<std::uint64_t>(n)) {
    std::fprintf(stderr, "restored %llu of %d\n", static_cast<unsigned long long>(result.restored), n);
    return 1;
  }

  // gio trash and trash-put, one call each.
  auto toolRun = [&](const char* tool, const char* sub, const std::string& dir) {
    std::vector<std::string> args{tool};
    if (sub) args.emplace_back(sub);
    for (auto& f : MakeFiles(dir, n)) args.push_back(f);
    return RunTool(args);
  };
  const double gio = toolRun("gio", "trash", root + "/gio");
  const double trashPut = toolRun("trash-put", nullptr, root + "/trashput");

  // The floor: renameat2 into a folder and back.
  files = MakeFiles(root + "/floor", n);
  mkdir((root + "/floor-out").c_str(), 0700);
  for (std::size_t i = 0; i < files.size(); ++i)
    syscall(SYS_renameat2, AT_FDCWD, files[i].c_str(), AT_FDCWD, (root + "/floor-out/" + std::to_string(i)).c_str(),
            RENAME_NOREPLACE);
  t0 = NowMs();
  for (std::size_t i = 0; i < files.size(); ++i)
    syscall(SYS_renameat2, AT_FDCWD, (root + "/floor-out/" + std::to_string(i)).c_str(), AT_FDCWD, files[i].c_str(),
            RENAME_NOREPLACE);
  const double floor = NowMs() - t0;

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
  files = MakeFiles(root + "/crowd", 1);
  deleteundo::Batch one;
  plat::TrashItem item;
  one.deleteStart = plat::PreciseFileTimeNow();
  plat::TrashFile(plat::PathFromOs(files[0]), &item, nullptr);
  one.paths = {plat::PathFromOs(files[0])};
  one.items = {item};
  one.pushTime = plat::PreciseFileTimeNow();
  deleteundo::FolderCache cache;
  deleteundo::ScanStats stats;
  std::vector<deleteundo::BinItem> items;
  t0 = NowMs();
  deleteundo::ScanRecycleBin({plat::PathFromOs(root + "/crowd")}, {plat::PathFromOs("photo_0.jpg")},
                             {plat::HomeTrashDir()}, cache, stats, items);
  deleteundo::UndoResult oneResult;
  deleteundo::RunRestore(one, 0, false, {}, oneResult);
  const double crowdMs = NowMs() - t0;

  std::printf("trash_bench n=%d\n", n);
  std::printf("  trash   ours=%.1fms gio=%s trash-put=%s\n", oursTrash,
              gio < 0 ? "n/a" : (std::to_string(gio) + "ms").c_str(),
              trashPut < 0 ? "n/a" : (std::to_string(trashPut) + "ms").c_str());
  if (gio > 0) std::printf("          ours/gio=%.2f (goal <= 1.00)\n", oursTrash / gio);
  std::printf("  restore ours=%.1fms (of which the record scan %.1fms) floor=%.1fms ratio=%.2f (goal <= 2.00)\n",
              oursRestore, scanMs, floor, floor > 0 ? oursRestore / floor : 0.0);
  std::printf("          then %zu moved-out records removed after the result: %.1fms\n", purged, purgeMs);
  std::printf("  undo beside 10000 unrelated: %.1fms (scan and restore), records seen=%zu read=%zu restored=%llu\n",
              crowdMs, stats.bin, stats.near, static_cast<unsigned long long>(oneResult.restored));
  const std::string cleanup = "rm -rf '" + root + "'";
  return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
