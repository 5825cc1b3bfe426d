// metaedit_dates [--files N] [--runs R] [--transplant-only] [FOLDER]: prints, each measured in the same run as the
// median of R runs (default 3) over N files (default 1,000):
//   setdate n=N size=KB nobackup=MS exiftool=MS ratio=R (goal <= 0.5) floor=MS
//   setdate n=N size=KB backup=MS exiftool-original=MS ratio=R (goal <= 0.6)
//   transplant mp=24 size=MB ours=MS cp-fsync=MS ratio=R (goal <= 1.5)
// The date edit sets DateTimeOriginal, DateTimeDigitized and DateTime (the three exiftool's
// -AllDates sets) in copies of a 200 KB camera JPEG (a decodable picture, a camera block with
// maker note, GPS and thumbnail) through the whole edit: load, verification, backup when on,
// the safe write with its fsyncs. exiftool runs once over the folder, -overwrite_original for
// the first line and keeping its FILE_original copies for the second. Every run edits fresh
// copies, written and synced before the clock starts. The floor is what any safe replacement of
// those files costs: the bytes to a temporary sibling, its fsync, the rename, the folder's fsync. The transplant puts the camera's
// captured EXIF into a 6000 x 4000 JPEG; its floor is `cp` of that file and an fsync of the
// copy. exiftool comes from libimage-exiftool-perl.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/camera_jpeg.h"
#include "bench/support/noisy_jpeg.h"
#include "bench/support/stats.h"
#include "platform/text/text.h"
#include "tests/metadata/tiff_builder.h"
#include "viewer/metadata/exif_panel.h"
#include "viewer/metadata/exif_transplant.h"
#include "viewer/metadata/meta_edit.h"

namespace {

using benchsupport::Clock;
using benchsupport::Median;
using benchsupport::Ms;
using Bytes = std::vector<std::uint8_t>;


bool WriteFile(const std::string& path, const Bytes& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  ::close(fd);
  return ok;
}

void SyncAll(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::syncfs(fd);
    ::close(fd);
  }
}

std::vector<std::string> MakeCopies(const std::string& dir, const Bytes& bytes, int files) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::vector<std::string> paths;
  for (int i = 0; i < files; ++i) {
    paths.push_back(dir + "/IMG_" + std::to_string(1000 + i) + ".jpg");
    WriteFile(paths.back(), bytes);
  }
  SyncAll(dir);
  return paths;
}

double OurDates(const std::vector<std::string>& paths, bool backup, int& failed) {
  metadata::BackupEnabled().store(backup);
  const metadata::DateTimeFields when{2019, 3, 14, 15, 9, 26};
  const Clock::time_point t0 = Clock::now();
  for (const std::string& p : paths)
    if (metadata::SetDateTaken(plat::PathFromOs(p), when, false).code != 0) ++failed;
  return Ms(Clock::now() - t0);
}

double Floor(const std::vector<std::string>& paths, const Bytes& bytes, const std::string& dir) {
  const Clock::time_point t0 = Clock::now();
  for (const std::string& p : paths) {
    const std::string temp = p + ".xqtmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) continue;
    (void)!::write(fd, bytes.data(), bytes.size());
    ::fsync(fd);
    ::close(fd);
    ::rename(temp.c_str(), p.c_str());
    const int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(folder);
    ::close(folder);
  }
  return Ms(Clock::now() - t0);
}

double Shell(const std::string& command, int& failed) {
  const Clock::time_point t0 = Clock::now();
  if (std::system(command.c_str()) != 0) ++failed;
  return Ms(Clock::now() - t0);
}

double ExiftoolDates(const std::string& dir, bool keepOriginals, int& failed) {
  return Shell(std::string("exiftool -q ") + (keepOriginals ? "" : "-overwrite_original ") +
                   "'-AllDates=2019:03:14 15:09:26' '" + dir + "' >/dev/null 2>&1",
               failed);
}

double CopyAndSync(const std::string& from, const std::string& to, int& failed) {
  const Clock::time_point t0 = Clock::now();
  if (std::system(("cp '" + from + "' '" + to + "'").c_str()) != 0) ++failed;
  const int fd = ::open(to.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) ++failed;
  if (fd >= 0) ::close(fd);
  return Ms(Clock::now() - t0);
}

double Transplant(const Bytes& exif, const std::string& target, int& failed) {
  const Clock::time_point t0 = Clock::now();
  if (metadata::TransplantExif(exif, plat::PathFromOs(target), {}).code != 0) ++failed;
  return Ms(Clock::now() - t0);
}

}  // namespace

int main(int argc, char** argv) {
  int files = 1000, runs = 3;
  bool dates = true;
  std::string root = std::filesystem::temp_directory_path().string() + "/metaedit_dates";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--files") == 0 && i + 1 < argc) files = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--transplant-only") == 0) dates = false;
    else root = argv[i];
  }
  if (files < 1 || runs < 1) {
    std::fprintf(stderr, "usage: metaedit_dates [--files N] [--runs R] [--transplant-only] [FOLDER]\n");
    return 2;
  }
  if (std::system("exiftool -ver >/dev/null 2>&1") != 0) {
    std::fprintf(stderr, "metaedit_dates: exiftool is missing (Debian package libimage-exiftool-perl)\n");
    return 1;
  }
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root + "/data");
  // The backups go below the benchmark's folder, never into the user's.
  ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  const Bytes camera = benchsupport::CameraJpeg();
  int failed = 0;

  std::vector<double> ours[2], theirs[2], floors;
  for (int run = 0; dates && run < runs; ++run) {
    for (int backup = 0; backup < 2; ++backup) {
      const std::vector<std::string> mine = MakeCopies(root + "/ours", camera, files);
      ours[backup].push_back(OurDates(mine, backup != 0, failed));
      std::filesystem::remove_all(root + "/ours");
      std::filesystem::remove_all(root + "/data/Pellavo");
      MakeCopies(root + "/exiftool", camera, files);
      theirs[backup].push_back(ExiftoolDates(root + "/exiftool", backup != 0, failed));
      std::filesystem::remove_all(root + "/exiftool");
    }
    const std::vector<std::string> bare = MakeCopies(root + "/floor", camera, files);
    floors.push_back(Floor(bare, camera, root + "/floor"));
    std::filesystem::remove_all(root + "/floor");
  }
  const double kb = static_cast<double>(camera.size()) / 1024.0;
  const double off = Median(ours[0]), offRef = Median(theirs[0]), on = Median(ours[1]), onRef = Median(theirs[1]);
  if (dates) std::printf("setdate n=%d size=%.0fKB nobackup=%.1f exiftool=%.1f ratio=%.3f (goal <= 0.5) floor=%.1f\n", files, kb,
              off, offRef, off / offRef, Median(floors));
  if (dates) std::printf("setdate n=%d size=%.0fKB backup=%.1f exiftool-original=%.1f ratio=%.3f (goal <= 0.6)\n", files, kb, on,
              onRef, on / onRef);

  Bytes exif;
  const char* why = "";
  if (!metadata::CaptureSourceExif(camera.data(), camera.size(), exif, &why)) {
    std::fprintf(stderr, "metaedit_dates: capture refused: %s\n", why);
    return 1;
  }
  const std::vector<unsigned char> big = benchsupport::MakeNoisyJpeg(6000, 4000, 11);
  const std::string source = root + "/big.jpg";
  WriteFile(source, Bytes(big.begin(), big.end()));
  std::vector<double> transplant, floor;
  for (int run = 0; run < runs; ++run) {
    const std::string target = root + "/target.jpg", copy = root + "/copy.jpg";
    WriteFile(target, Bytes(big.begin(), big.end()));
    SyncAll(root);
    transplant.push_back(Transplant(exif, target, failed));
    SyncAll(root);
    floor.push_back(CopyAndSync(source, copy, failed));
    ::unlink(target.c_str());
    ::unlink(copy.c_str());
  }
  const double t = Median(transplant), f = Median(floor);
  std::printf("transplant mp=24 size=%.1fMB ours=%.1f cp-fsync=%.1f ratio=%.3f (goal <= 1.5)\n",
              static_cast<double>(big.size()) / 1048576.0, t, f, t / f);
  std::filesystem::remove_all(root);
  if (failed) std::fprintf(stderr, "metaedit_dates: %d steps failed\n", failed);
  return failed ? 1 : 0;
}
