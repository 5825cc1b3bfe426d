// replace_bench [FOLDER]: prints, each measured in the same run,
//   replace n=1000 floor=MS keep=MS ratio=R
//   safewrite n=1000 floor=MS nobackup=MS ratio=R backup=MS ratio=R
//   settag n=1000 floor=MS nobackup=MS ratio=R backup=MS ratio=R
//   sweep names=10000 expired=5000 find=MS sweep=MS ratio=R
// settag runs the edit pipeline over 200 KB JPEGs: one date tag set (same size) through load,
// record, verification, backup when on, and the safe write.
// The floor writes the temporary sibling, fsyncs it, renames it over the file and fsyncs the
// folder: what any replacement costs without side information.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "viewer/metadata/backup/edit_backup.h"
#include "viewer/metadata/backup/safe_write.h"
#include "viewer/metadata/edit/tag_edit.h"
#include "viewer/metadata/exif_panel.h"
#include "viewer/metadata/pipeline/edit_pipeline.h"
#include "viewer/metadata/side_info.h"

namespace {

// Times batches of file replacements against a bare write, fsync and rename loop, then a folder
// sweep against find, and prints each cost as a ratio. MakeTargets fills a separate folder for
// each replacement batch, and the timed functions rebuild the same names, f0.jpg to f999.jpg, so
// both sides must agree on the pattern. The timed functions return milliseconds for the whole
// batch, not for one file. The order in main matters: XDG_DATA_HOME is pointed into the bench
// folder before the first run with backups, and the sweep folder is emptied and refilled before it
// is timed.
constexpr int kFiles = 1000;
constexpr std::size_t kSize = 200 * 1024;
constexpr int kSweepNames = 10000;

double NowMs() {
  // The steady clock has an arbitrary start, so only differences between two calls mean anything;
  // changes to the wall clock do not disturb them.
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void WriteFile(const std::string& path, const std::vector<char>& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  (void)!::write(fd, bytes.data(), bytes.size());
  ::close(fd);
}

// An access list granting nobody read, as the kernel stores it.
std::string NobodyAcl() {
  std::string out;
  // Appends the value low byte first: 65534 becomes FE FF 00 00.
  auto u32 = [&](unsigned v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  // Each entry takes 8 bytes: a 16-bit tag, a 16-bit permission and a 32-bit id. With the 4-byte
  // version in front, the five entries below make 44 bytes.
  auto entry = [&](unsigned tag, unsigned perm, unsigned id) {
    out.push_back(static_cast<char>(tag));
    out.push_back(0);
    out.push_back(static_cast<char>(perm));
    out.push_back(0);
    u32(id);
  };
  u32(2);
  // Entries go in ascending tag order. Those that name no particular user carry the all-ones id;
  // only the second names one, 65534.
  entry(0x01, 6, 0xFFFFFFFFu);
  entry(0x02, 4, 65534);
  entry(0x04, 4, 0xFFFFFFFFu);
  // A list with a named user must also have a mask entry, or the kernel rejects it as invalid.
  entry(0x10, 4, 0xFFFFFFFFu);
  entry(0x20, 0, 0xFFFFFFFFu);
  return out;
}

void MakeTargets(const std::string& dir, const std::vector<char>& bytes, bool side) {
  std::filesystem::create_directories(dir);
  const std::string acl = NobodyAcl();
  for (int i = 0; i < kFiles; ++i) {
    const std::string path = dir + "/f" + std::to_string(i) + ".jpg";
    WriteFile(path, bytes);
    if (!side) continue;
    ::setxattr(path.c_str(), "user.xdg.origin.url", "https://example.org/a.jpg", 25, 0);
    ::setxattr(path.c_str(), "user.xdg.referrer.url", "https://example.org/", 20, 0);
    ::setxattr(path.c_str(), "user.comment", "benchmark", 9, 0);
    ::setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0);
  }
}

// A rename changes the folder, not the file, so the new name is only forced to disk by an fsync on
// the folder itself.
void SyncFolder(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  ::fsync(fd);
  ::close(fd);
}

double Floor(const std::string& dir, const std::vector<char>& bytes) {
  const double t0 = NowMs();
  for (int i = 0; i < kFiles; ++i) {
    // The temporary sits beside its target so that the rename stays within one file system. The
    // rename puts a new inode under the old name, so the attributes and access list set by
    // MakeTargets are gone afterwards.
    const std::string path = dir + "/f" + std::to_string(i) + ".jpg", temp = path + ".xqtmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    (void)!::write(fd, bytes.data(), bytes.size());
    ::fsync(fd);
    ::close(fd);
    ::rename(temp.c_str(), path.c_str());
    SyncFolder(dir);
  }
  return NowMs() - t0;
}

// Differs from Floor in handing the swap to metadata::ReplaceFile and in doing no fsync of its
// own. The targets must already exist with their side information, or there is nothing to carry
// over.
double Keep(const std::string& dir, const std::vector<char>& bytes) {
  const double t0 = NowMs();
  for (int i = 0; i < kFiles; ++i) {
    const std::string path = dir + "/f" + std::to_string(i) + ".jpg", temp = path + ".xqtmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    (void)!::write(fd, bytes.data(), bytes.size());
    ::close(fd);
    if (!metadata::ReplaceFile(plat::PathFromOs(temp), plat::PathFromOs(path), 0)) ::unlink(temp.c_str());
  }
  return NowMs() - t0;
}

double Safe(const std::string& dir, const std::vector<char>& bytes, bool backup) {
  // Converted before the clock starts, so the copy is not counted in the batch.
  const std::vector<std::uint8_t> image(bytes.begin(), bytes.end());
  const double t0 = NowMs();
  for (int i = 0; i < kFiles; ++i) {
    const std::wstring path = plat::PathFromOs(dir + "/f" + std::to_string(i) + ".jpg");
    const char* why = nullptr;
    // The backup comes before the write, while the target is still untouched. The image equals
    // what MakeTargets stored, so it serves as both the old and the new content.
    if (backup) metadata::WriteBackup(path, image, "setdate", &why);
    metadata::SafeWriteFile(path, image, nullptr, &why);
  }
  return NowMs() - t0;
}

// A 200 KB JPEG: SOI, an Exif APP1 whose IFD0 points to an Exif IFD holding DateTimeOriginal,
// comment segments, a scan header, filler and EOI.
std::vector<char> CameraLikeJpeg() {
  const unsigned char tiff[] = {
      'I', 'I', 42, 0, 8, 0, 0, 0,                                     // header
      1, 0, 0x69, 0x87, 4, 0, 1, 0, 0, 0, 26, 0, 0, 0, 0, 0, 0, 0,      // IFD0: Exif pointer
      1, 0, 0x03, 0x90, 2, 0, 20, 0, 0, 0, 44, 0, 0, 0, 0, 0, 0, 0,    // Exif: DateTimeOriginal
      '2', '0', '2', '0', ':', '0', '1', ':', '0', '2', ' ', '0', '3', ':', '0', '4', ':', '0', '5', 0};
  std::vector<char> out = {'\xFF', '\xD8', '\xFF', '\xE1'};
  // The segment length counts its own 2 bytes, the 6-byte Exif signature and the 64-byte TIFF
  // block, but not the marker: 72, stored high byte first.
  const std::size_t app1 = 2 + 6 + sizeof tiff;
  out.push_back(static_cast<char>(app1 >> 8));
  out.push_back(static_cast<char>(app1 & 0xFF));
  for (char c : {'E', 'x', 'i', 'f', '\0', '\0'}) out.push_back(c);
  out.insert(out.end(), tiff, tiff + sizeof tiff);
  // Each pass adds 65537 bytes: a marker, the largest length FFFF, which includes its own 2 bytes,
  // and 65533 of payload. Starting from 76 bytes, three passes fit and reach 196687; a fourth
  // would overshoot kSize.
  while (out.size() + 65535 + 2 < kSize) {
    out.push_back('\xFF');
    out.push_back('\xFE');
    out.push_back('\xFF');
    out.push_back('\xFF');
    out.insert(out.end(), 65533, 'c');
  }
  // The scan header brings the size to 196697. Filler without any FF byte, which could read as a
  // marker, then runs up to 204798, so the end marker lands exactly on kSize.
  const char sos[] = {'\xFF', '\xDA', 0, 8, 1, 1, 0, 0, 0x3F, 0};
  out.insert(out.end(), sos, sos + sizeof sos);
  while (out.size() + 2 < kSize) out.push_back(0x11);
  out.push_back('\xFF');
  out.push_back('\xD9');
  return out;
}

double Settag(const std::string& dir, bool backup) {
  // This switch is process-wide and stays as set after the return, so each call sets it
  // explicitly.
  metadata::BackupEnabled().store(backup);
  int failed = 0;
  const double t0 = NowMs();
  for (int i = 0; i < kFiles; ++i) {
    const std::wstring path = plat::PathFromOs(dir + "/f" + std::to_string(i) + ".jpg");
    const metadata::EditResult r = metadata::RunEdit(
        path, "settag", nullptr, [](const metadata::EditSource& src, metadata::EditPlan& plan, const char** why) {
          metadata::TagChanges c;
          const char text[] = "2021:05:06 07:08:09";
          // The count of 20 is 19 characters plus the closing zero, the same as the date stored by
          // CameraLikeJpeg, so the value fits in place.
          c.exif.push_back({0x9003, metadata::kAscii, 20, metadata::Bytes(text, text + 20)});
          return metadata::RecordTagChanges(src, c, plan, why);
        });
    if (r.code != 0) ++failed;
  }
  const double ms = NowMs() - t0;
  // Goes to stderr to leave the result lines on stdout intact. Failed edits still count in the
  // time, so a batch with failures is not comparable.
  if (failed) std::fprintf(stderr, "settag: %d edits failed\n", failed);
  return ms;
}

void MakeSweepFolder(const std::string& dir) {
  std::filesystem::create_directories(dir);
  const time_t now = std::time(nullptr);
  for (int i = 0; i < kSweepNames; ++i) {
    char name[64];
    // The leading slash joins the name to dir; i = 7 gives /20250101-000007_f7.jpg.
    std::snprintf(name, sizeof name, "/20250101-%06d_f%d.jpg", i % 1000000, i);
    const std::string path = dir + name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::close(fd);
    struct timespec t[2];
    // Odd files are 48 hours old and even ones 1 hour, so half lie well to either side of the
    // 24-hour limit given to find, and a slow run cannot move a file across it.
    t[0].tv_sec = (i % 2) ? now - 48 * 3600 : now - 3600;
    t[0].tv_nsec = 0;
    // The first slot is the access time and the second the modification time, which find's -mmin
    // tests.
    t[1] = t[0];
    ::utimensat(AT_FDCWD, path.c_str(), t, 0);
  }
}

}  // namespace

// The folder given is deleted with everything in it, both at the start and at the end, so it must
// not hold anything worth keeping.
int main(int argc, char** argv) {
  const std::string root = argc > 1 ? argv[1] : std::filesystem::temp_directory_path().string() + "/replace_bench";
  std::filesystem::remove_all(root);
  const std::vector<char> bytes(kSize, 'x');

  MakeTargets(root + "/floor", bytes, true);
  MakeTargets(root + "/keep", bytes, true);
  const double floor = Floor(root + "/floor", bytes);
  const double keep = Keep(root + "/keep", bytes);
  std::printf("replace n=%d floor=%.1f keep=%.1f ratio=%.2f\n", kFiles, floor, keep, keep / floor);

  // Fresh folders are needed because the previous batches have already replaced their files.
  MakeTargets(root + "/floor2", bytes, true);
  MakeTargets(root + "/safe", bytes, true);
  MakeTargets(root + "/safebackup", bytes, true);
  const double floor2 = Floor(root + "/floor2", bytes);
  const double safe = Safe(root + "/safe", bytes, false);
  ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  const double backup = Safe(root + "/safebackup", bytes, true);
  std::printf("safewrite n=%d floor=%.1f nobackup=%.1f ratio=%.2f backup=%.1f ratio=%.2f\n", kFiles, floor2, safe,
              safe / floor2, backup, backup / floor2);

  // The earlier batches swap plain filler bytes, but a tag edit needs a picture with an Exif date
  // to change.
  const std::vector<char> jpeg = CameraLikeJpeg();
  MakeTargets(root + "/floor3", jpeg, true);
  MakeTargets(root + "/settag", jpeg, true);
  MakeTargets(root + "/settagbackup", jpeg, true);
  const double floor3 = Floor(root + "/floor3", jpeg);
  const double settag = Settag(root + "/settag", false);
  const double settagBackup = Settag(root + "/settagbackup", true);
  std::printf("settag n=%d floor=%.1f nobackup=%.1f ratio=%.2f backup=%.1f ratio=%.2f\n", kFiles, floor3, settag,
              settag / floor3, settagBackup, settagBackup / floor3);

  const std::string sweepDir = root + "/data/Pellavo/MetaBackup", findDir = root + "/find";
  // Clears whatever the earlier backup runs left, so that the sweep meets only the names made
  // here, the same set as find.
  std::filesystem::remove_all(sweepDir);
  MakeSweepFolder(sweepDir);
  MakeSweepFolder(findDir);
  double t0 = NowMs();
  const std::string find = "find '" + findDir + "' -mmin +1440 -delete";
  // This time includes starting a shell and find, whereas the sweep runs inside this process.
  if (std::system(find.c_str()) != 0) std::fprintf(stderr, "find failed\n");
  const double findMs = NowMs() - t0;
  t0 = NowMs();
  // The printed expired count is this return value, not a constant; the folder was filled with
  // 5000 aged files.
  const int removed = metadata::SweepExpiredBackups();
  const double sweepMs = NowMs() - t0;
  std::printf("sweep names=%d expired=%d find=%.1f sweep=%.1f ratio=%.2f\n", kSweepNames, removed, findMs, sweepMs,
              sweepMs / findMs);
  std::filesystem::remove_all(root);
  return 0;
}
