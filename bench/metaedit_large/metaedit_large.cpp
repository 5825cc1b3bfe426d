// metaedit_large [--mb N] [--small N] [--runs R] [--before TOOL] [FOLDER]
//
// The date edit as a user runs it over files, each edit a process of its own, timed from its
// start to its exit, with its peak resident memory (the child's maximum RSS):
//   large: one camera JPEG of N MB (default 455: a 200 KB camera picture whose scan is padded
//          to that size) through `pellavo-metaedit setdate` against
//          `exiftool -overwrite_original -AllDates=...`; goals: time <= 1.0x exiftool, peak
//          <= 64 MB plus the metadata's size;
//   small: N copies (default 200) of the 200 KB camera JPEG in one pellavo-metaedit process
//          against one `exiv2 -M"set ..."` process setting the same three dates; goal <= 1.1x.
// Every run edits fresh copies, written and synced before the clock starts; ours and the peer
// take turns. With --before, an older pellavo-metaedit runs in the same turns (before/after).
// Backups are on, as the viewer's default, into the benchmark's folder. exiftool comes from
// libimage-exiftool-perl, exiv2 from exiv2. Exit status 1 when a goal is missed.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/camera_jpeg.h"
#include "bench/support/stats.h"
#include "tests/metadata/tiff_builder.h"

extern char** environ;

namespace {

using Bytes = std::vector<std::uint8_t>;
using benchsupport::Clock;
using benchsupport::Median;
using benchsupport::Ms;

constexpr char kDate[] = "2019:03:14 15:09:26";

bool WriteFile(const std::string& path, const Bytes& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  const bool ok = done == bytes.size() && ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// Copies of the master file, made in the kernel: the benchmark never holds a file's bytes
// while it runs the edits (a child's peak memory counts the parent's from before its exec).
std::vector<std::string> MakeCopies(const std::string& dir, const std::string& master, int files) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::vector<std::string> paths;
  for (int i = 0; i < files; ++i) {
    paths.push_back(dir + "/IMG_" + std::to_string(1000 + i) + ".jpg");
    std::error_code ec;
    std::filesystem::copy_file(master, paths.back(), ec);
    const int fd = ec ? -1 : ::open(paths.back().c_str(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    if (!synced) {
      std::fprintf(stderr, "metaedit_large: cannot write %s\n", paths.back().c_str());
      std::exit(1);
    }
  }
  return paths;
}

struct Run {
  double ms = -1;
  double peakMb = -1;
};

// One process, its output discarded: wall time and peak RSS; ms -1 when it failed.
Run Spawn(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const Clock::time_point t0 = Clock::now();
  const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  Run r;
  if (rc != 0) return r;
  int status = 0;
  struct rusage use{};
  if (::wait4(pid, &status, 0, &use) != pid) return r;
  const double ms = Ms(Clock::now() - t0);
  // exiv2 exits 253 when a file has no such tag yet; the edit is done all the same.
  if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && args[0] != "exiv2")) return r;
  r.ms = ms;
  r.peakMb = static_cast<double>(use.ru_maxrss) / 1024.0;
  return r;
}

struct Side {
  std::string name;
  std::vector<double> ms, peak;
  void Add(const Run& r) {
    if (r.ms < 0) {
      std::fprintf(stderr, "metaedit_large: %s failed\n", name.c_str());
      std::exit(1);
    }
    ms.push_back(r.ms);
    peak.push_back(r.peakMb);
  }
  double Time() const { return Median(ms); }
  double Peak() const { return *std::max_element(peak.begin(), peak.end()); }
};

std::vector<std::string> Ours(const std::string& tool, const std::vector<std::string>& files) {
  std::vector<std::string> a{tool, "setdate"};
  a.insert(a.end(), files.begin(), files.end());
  a.push_back(kDate);
  return a;
}

std::vector<std::string> Exiftool(const std::vector<std::string>& files) {
  std::vector<std::string> a{"exiftool", "-q", "-overwrite_original", std::string("-AllDates=") + kDate};
  a.insert(a.end(), files.begin(), files.end());
  return a;
}

std::vector<std::string> Exiv2(const std::vector<std::string>& files) {
  std::vector<std::string> a{"exiv2"};
  for (const char* key : {"Exif.Photo.DateTimeOriginal", "Exif.Photo.DateTimeDigitized", "Exif.Image.DateTime"})
    a.push_back(std::string("-Mset ") + key + " Ascii " + kDate);
  a.push_back("mo");
  a.insert(a.end(), files.begin(), files.end());
  return a;
}

std::string ToolBeside(const char* argv0) {
  if (const char* dir = std::getenv("PELLAVO_BIN_DIR"); dir && *dir) return std::string(dir) + "/pellavo-metaedit";
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return (self.parent_path() / "pellavo-metaedit").string();
  return (std::filesystem::path(argv0).parent_path() / "pellavo-metaedit").string();
}

void Print(const char* what, const Side& s, const Side& peer) {
  std::printf("%-6s %-16s %9.1f ms %8.1f MB peak   %-9s %9.1f ms %8.1f MB   ratio=%.3f\n", what, s.name.c_str(),
              s.Time(), s.Peak(), peer.name.c_str(), peer.Time(), peer.Peak(), s.Time() / peer.Time());
}

}  // namespace

int main(int argc, char** argv) {
  int mb = 455, small = 200, runs = 3;
  std::string before;
  std::string root = std::filesystem::temp_directory_path().string() + "/metaedit_large";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--mb") == 0 && i + 1 < argc) mb = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--small") == 0 && i + 1 < argc) small = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--before") == 0 && i + 1 < argc) before = argv[++i];
    else root = argv[i];
  }
  if (mb < 1 || small < 1 || runs < 1) {
    std::fprintf(stderr, "usage: metaedit_large [--mb N] [--small N] [--runs R] [--before TOOL] [FOLDER]\n");
    return 2;
  }
  if (std::system("exiftool -ver >/dev/null 2>&1") != 0) {
    std::fprintf(stderr, "metaedit_large: exiftool is missing (Debian package libimage-exiftool-perl)\n");
    return 1;
  }
  if (std::system("exiv2 --version >/dev/null 2>&1") != 0) {
    std::fprintf(stderr, "metaedit_large: exiv2 is missing (Debian package exiv2)\n");
    return 1;
  }
  const std::string tool = ToolBeside(argv[0]);
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root + "/data");
  std::filesystem::create_directories(root + "/config");
  // Backups and settings below the benchmark's folder, never the user's.
  ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);

  // The samples are made by a child of its own: a spawned edit's peak memory counts the
  // parent's from before its exec, which must stay small.
  const std::string large = root + "/large.jpg", camera = root + "/camera.jpg";
  const std::size_t metadataBytes = metafix::CameraBlock(true).size() + 10;
  const pid_t maker = ::fork();
  if (maker == 0) {
    const bool ok = WriteFile(large, benchsupport::CameraJpeg(static_cast<std::size_t>(mb) << 20)) &&
                    WriteFile(camera, benchsupport::CameraJpeg());
    ::_exit(ok ? 0 : 1);
  }
  int made = -1;
  if (maker < 0 || ::waitpid(maker, &made, 0) != maker || !WIFEXITED(made) || WEXITSTATUS(made) != 0) {
    std::fprintf(stderr, "metaedit_large: cannot write the samples\n");
    return 1;
  }
  const std::size_t cameraSize = std::filesystem::file_size(camera);
  Side ours{"pellavo-metaedit"}, old{"before"}, exiftool{"exiftool"};
  for (int run = 0; run < runs; ++run) {
    // One large file at a time: the folder never holds more than it and its temporary copy.
    for (int turn = 0; turn < 3; ++turn) {
      const int who = (turn + run) % 3;
      if (who == 2 && before.empty()) continue;
      const std::vector<std::string> file = MakeCopies(root + "/large", large, 1);
      if (who == 0) ours.Add(Spawn(Ours(tool, file)));
      else if (who == 1) exiftool.Add(Spawn(Exiftool(file)));
      else old.Add(Spawn(Ours(before, file)));
      std::filesystem::remove_all(root + "/large");
      std::filesystem::remove_all(root + "/data/Pellavo");
    }
  }
  Side oursSmall{"pellavo-metaedit"}, oldSmall{"before"}, exiv2{"exiv2 -M"};
  for (int run = 0; run < runs; ++run) {
    for (int turn = 0; turn < 3; ++turn) {
      const int who = (turn + run) % 3;
      if (who == 2 && before.empty()) continue;
      const std::vector<std::string> files = MakeCopies(root + "/small", camera, small);
      if (who == 0) oursSmall.Add(Spawn(Ours(tool, files)));
      else if (who == 1) exiv2.Add(Spawn(Exiv2(files)));
      else oldSmall.Add(Spawn(Ours(before, files)));
      std::filesystem::remove_all(root + "/small");
      std::filesystem::remove_all(root + "/data/Pellavo");
    }
  }
  std::filesystem::remove_all(root);

  const double peakGoal = 64.0 + static_cast<double>(metadataBytes) / 1048576.0;
  std::printf("large: one %d MB JPEG, medians of %d runs; small: %d files of %zu KB\n", mb, runs, small,
              cameraSize / 1024);
  Print("large", ours, exiftool);
  if (!before.empty()) Print("large", old, exiftool);
  Print("small", oursSmall, exiv2);
  if (!before.empty()) Print("small", oldSmall, exiv2);
  const bool fast = ours.Time() <= exiftool.Time() * 1.0, lean = ours.Peak() <= peakGoal,
             smallOk = oursSmall.Time() <= exiv2.Time() * 1.1;
  std::printf("goals: large time <= 1.0x exiftool %s, large peak <= %.1f MB %s, small <= 1.1x exiv2 %s\n",
              fast ? "ok" : "MISSED", peakGoal, lean ? "ok" : "MISSED", smallOk ? "ok" : "MISSED");
  if (!before.empty())
    std::printf("after/before: large %.3f, small %.3f\n", ours.Time() / old.Time(), oursSmall.Time() / oldSmall.Time());
  return fast && lean && smallOk ? 0 : 1;
}
