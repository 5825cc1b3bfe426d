// The copy and move engine: temporary siblings, conflicts, moves, folders and cancelling.
#include <gtest/gtest.h>
#include <sched.h>
#include <dirent.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/fs/file_transfer.h"
#include "platform/text/text.h"
#include "tests/support/test_env.h"

namespace {

// Real files in fresh temporary folders are put through TransferFiles, and the tests then compare
// the returned counts with what lies on disk. Conflict and progress callbacks stand in for the
// user: they count the calls and give a fixed answer or stop the transfer. Some tests also change
// state of the whole process, such as the umask or the descriptor limit, and put it back before
// they check the copies.
std::string Read(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}
// The stream is a temporary, so it is flushed and closed at the end of the statement and the file
// can be read or copied right after.
void Write(const std::string& p, const std::string& b) { std::ofstream(p, std::ios::binary) << b; }
std::wstring W(const std::string& s) { return plat::Utf8ToWide(s); }
// Uses lstat, so a symbolic link counts as existing even when its target does not.
bool Exists(const std::string& p) {
  struct stat st{};
  return lstat(p.c_str(), &st) == 0;
}

TEST(FileTransfer, ConflictAnswersReplaceKeepBothSkipAndCancel) {
  const struct {
    plat::TransferAnswer answer;
    const char* inTarget;
    const char* keptAs;  // where the new bytes end up ("" none)
    bool aborted;
  } cases[] = {
      {plat::TransferAnswer::Replace, "new", "a.jpg", false},
      {plat::TransferAnswer::KeepBoth, "old", "a (2).jpg", false},
      {plat::TransferAnswer::Skip, "old", "", false},
      {plat::TransferAnswer::Cancel, "old", "", true},
  };
  for (const auto& c : cases) {
    const std::string src = testenv::MakeTempDir("xfer-src"), dst = testenv::MakeTempDir("xfer-dst");
    Write(src + "/a.jpg", "new");
    Write(dst + "/a.jpg", "old");
    // Mode 0604 is unusual on purpose: a file created with the common umask 022 would get 0644, so
    // a match shows that the mode was copied.
    chmod((src + "/a.jpg").c_str(), 0604);
    plat::TransferOptions o;
    int asked = 0;
    // The comma expression counts the question and then returns the answer of this case.
    o.onConflict = [&](const std::wstring&, const std::wstring&) { return ++asked, c.answer; };
    const plat::TransferResult r = plat::TransferFiles({W(src + "/a.jpg")}, W(dst), o);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(r.aborted, c.aborted);
    EXPECT_EQ(r.failed, 0u);
    EXPECT_EQ(Read(dst + "/a.jpg"), c.inTarget);
    if (*c.keptAs) {
      EXPECT_EQ(Read(dst + "/" + c.keptAs), "new");
      struct stat st{};
      stat((dst + "/" + c.keptAs).c_str(), &st);
      EXPECT_EQ(st.st_mode & 0777, 0604u);
    }
    EXPECT_EQ(Read(src + "/a.jpg"), "new");
    size_t entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dst)) entries += e.is_regular_file();
    // Only KeepBoth leaves two files, "a.jpg" and "a (2).jpg". Replace, Skip and Cancel leave one.
    EXPECT_EQ(entries, *c.keptAs && std::string(c.keptAs) != "a.jpg" ? 2u : 1u);  // no temporary left
  }
}

// Copies take their names in batches after one sync: a second source of the same name in the
// same call still meets the first one's name and is asked about it.
TEST(FileTransfer, ASameNameLaterInOneCallIsAskedAboutTheFirstCopy) {
  const std::string dir = testenv::MakeTempDir("ft-batch");
  std::filesystem::create_directories(dir + "/a");
  std::filesystem::create_directories(dir + "/b");
  std::filesystem::create_directories(dir + "/to");
  Write(dir + "/a/x.jpg", "first");
  Write(dir + "/b/x.jpg", "second");
  std::vector<std::wstring> sources{W(dir + "/a/x.jpg"), W(dir + "/b/x.jpg")};
  for (int i = 0; i < 70; ++i) {  // more than one batch
    Write(dir + "/a/f" + std::to_string(i), std::to_string(i));
    sources.push_back(W(dir + "/a/f" + std::to_string(i)));
  }
  int asked = 0;
  plat::TransferOptions o;
  o.onConflict = [&](const std::wstring&, const std::wstring&) { return ++asked, plat::TransferAnswer::KeepBoth; };
  const plat::TransferResult r = plat::TransferFiles(sources, W(dir + "/to"), o);
  // The target folder starts empty, so the first x.jpg meets no conflict and only the second one
  // asks.
  EXPECT_EQ(asked, 1);
  // The two x.jpg and the 70 numbered files; a copy kept under another name counts as done too.
  EXPECT_EQ(r.done, 72u);
  EXPECT_EQ(Read(dir + "/to/x.jpg"), "first");
  EXPECT_EQ(Read(dir + "/to/x (2).jpg"), "second");
  EXPECT_EQ(Read(dir + "/to/f69"), "69");
  for (const auto& e : std::filesystem::directory_iterator(dir + "/to"))
    EXPECT_EQ(e.path().filename().string().find(".xqcopy"), std::string::npos) << e.path();
}

TEST(FileTransfer, MovesNeverReplaceUnasked) {
  const std::string src = testenv::MakeTempDir("mv-src"), dst = testenv::MakeTempDir("mv-dst");
  Write(src + "/a.jpg", "moved");
  Write(src + "/b.jpg", "second");
  Write(dst + "/b.jpg", "theirs");
  plat::TransferOptions o;
  o.move = true;  // no question answerer: a taken name is skipped
  const plat::TransferResult r = plat::TransferFiles({W(src + "/a.jpg"), W(src + "/b.jpg")}, W(dst), o);
  EXPECT_EQ(r.done, 1u);
  EXPECT_EQ(r.skipped, 1u);
  EXPECT_EQ(Read(dst + "/a.jpg"), "moved");
  EXPECT_FALSE(Exists(src + "/a.jpg"));
  EXPECT_EQ(Read(dst + "/b.jpg"), "theirs");
  // A skipped move must leave its source where it was.
  EXPECT_EQ(Read(src + "/b.jpg"), "second");
}

// Across file systems a move is a copy, then the source goes (a tmpfs of a private mount
// namespace, in a child).
TEST(FileTransfer, AMoveAcrossDevicesCopiesThenRemovesTheSource) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  const std::string src = testenv::MakeTempDir("xdev-src"), dst = testenv::MakeTempDir("xdev-dst");
  Write(src + "/a.jpg", std::string(100000, 'a'));
  const pid_t pid = fork();
  if (pid == 0) {
    // The mounts are made private first, so that the tmpfs placed over the target folder does not
    // spread to the parent's namespace. Exit code 90 tells a failed setup from a failed move.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", dst.c_str(), "tmpfs", 0, "size=1m") != 0)
      _exit(90);
    plat::TransferOptions o;
    o.move = true;
    const plat::TransferResult r = plat::TransferFiles({W(src + "/a.jpg")}, W(dst), o);
    if (r.done != 1 || Exists(src + "/a.jpg")) _exit(2);
    // The copy has to be read here in the child, since the tmpfs is mounted only in its namespace.
    // _exit ends the child without running the exit handlers it inherited from the test program.
    _exit(Read(dst + "/a.jpg") == std::string(100000, 'a') ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(FileTransfer, CopiesOntoThemselvesKeepBothAndFoldersCopyWhole) {
  const std::string dir = testenv::MakeTempDir("self");
  Write(dir + "/a.jpg", "a");
  std::filesystem::create_directories(dir + "/sub/deeper");
  Write(dir + "/sub/deeper/x.txt", "x");
  ASSERT_EQ(symlink("deeper/x.txt", (dir + "/sub/link").c_str()), 0);
  const std::string dst = testenv::MakeTempDir("self-dst");
  plat::TransferOptions o;
  // Both sources already lie in the target folder, so each meets its own name. No conflict
  // callback is set, yet the file is kept twice, unlike the move above, where a taken name is
  // skipped.
  plat::TransferResult r = plat::TransferFiles({W(dir + "/a.jpg"), W(dir + "/sub")}, W(dir), o);
  EXPECT_EQ(Read(dir + "/a (2).jpg"), "a");
  r = plat::TransferFiles({W(dir + "/sub")}, W(dst), o);
  // The folder counts as one item, whatever it holds.
  EXPECT_EQ(r.done, 1u);
  EXPECT_EQ(Read(dst + "/sub/deeper/x.txt"), "x");
  // The link is copied as a link with its relative text unchanged, not as the file it points to.
  EXPECT_EQ(std::filesystem::read_symlink(dst + "/sub/link").string(), "deeper/x.txt");
}

TEST(FileTransfer, CancellingFromProgressDiscardsThePieceInFlight) {
  const std::string src = testenv::MakeTempDir("cancel-src"), dst = testenv::MakeTempDir("cancel-dst");
  Write(src + "/big.bin", std::string(20u << 20, 'z'));
  plat::TransferOptions o;
  int calls = 0;
  o.onProgress = [&](std::uint64_t done, std::uint64_t total, const std::wstring&) {
    EXPECT_EQ(total, 20u << 20);
    // True means go on. The first call always continues, and from the second on the transfer is
    // stopped as soon as some bytes are reported done, which is in the middle of the file.
    return ++calls < 2 || done == 0;
  };
  const plat::TransferResult r = plat::TransferFiles({W(src + "/big.bin")}, W(dst), o);
  EXPECT_TRUE(r.aborted);
  // Neither the target name nor a partly written temporary file may remain.
  EXPECT_TRUE(std::filesystem::is_empty(dst));
}

TEST(FileTransfer, CopiesBeyondTheFreeDescriptorsFinishTheCopiesInHandFirst) {
  const std::string src = testenv::MakeTempDir("fd-src"), dst = testenv::MakeTempDir("fd-dst");
  Write(src + "/first.txt", "first");
  // The engine sizes its batch on the limit it saw first; the limit then drops under it.
  ASSERT_EQ(plat::TransferFiles({W(src + "/first.txt")}, W(dst), {}).done, 1u);
  std::vector<std::wstring> files;
  for (int i = 0; i < 120; ++i) {
    Write(src + "/f" + std::to_string(i) + ".txt", "data " + std::to_string(i));
    files.push_back(W(src + "/f" + std::to_string(i) + ".txt"));
  }
  // The count includes "." and ".." and the descriptor opendir itself holds, so it is slightly
  // above the number really in use.
  int open = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++open;
    closedir(d);
  }
  struct rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  struct rlimit low = saved;
  // Leaves room for a few dozen descriptors at most, far too few to hold 120 copies open at once.
  // Only the soft limit is lowered, so it can be raised again without privileges.
  low.rlim_cur = static_cast<rlim_t>(open + 24);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  const plat::TransferResult r = plat::TransferFiles(files, W(dst), {});
  // Restored before the checks, so that neither they nor later tests run under the low limit.
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(r.failed, 0u);
  EXPECT_EQ(r.done, 120u);
  for (int i = 0; i < 120; ++i) EXPECT_EQ(Read(dst + "/f" + std::to_string(i) + ".txt"), "data " + std::to_string(i)) << i;
}

TEST(FileTransfer, CopiesKeepTheSourceModeAndBytesUnderAStrictUmask) {
  const struct {
    mode_t mode;
    // The sizes cover an empty file, a single byte, a full 4096 byte block and 8 MiB plus 3 bytes,
    // which is no multiple of a block. Mode 01777 adds the sticky bit.
    std::size_t size;
  } cases[] = {{0600, 0}, {0644, 1}, {0755, 4096}, {0640, (8u << 20) + 3}, {01777, 17}};
  const std::string src = testenv::MakeTempDir("mode-src"), dst = testenv::MakeTempDir("mode-dst");
  std::vector<std::wstring> files;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string p = src + "/m" + std::to_string(i);
    std::string bytes(cases[i].size, '\0');
    // The pattern depends on the file index, so swapped contents would show: file 0 starts "ahov"
    // and file 1 starts "bipw".
    for (std::size_t b = 0; b < bytes.size(); ++b) bytes[b] = static_cast<char>('a' + (b * 7 + i) % 26);
    Write(p, bytes);
    ASSERT_EQ(chmod(p.c_str(), cases[i].mode), 0);
    files.push_back(W(p));
  }
  // With this mask a file created as 0755 would end as 0700, so the mode has to be set apart from
  // creation. The mask belongs to the whole process and is put back right after the call.
  const mode_t savedMask = umask(077);
  const plat::TransferResult r = plat::TransferFiles(files, W(dst), {});
  umask(savedMask);
  EXPECT_EQ(r.done, std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    struct stat st{};
    ASSERT_EQ(stat((dst + "/m" + std::to_string(i)).c_str(), &st), 0) << i;
    EXPECT_EQ(st.st_mode & 07777, cases[i].mode) << i;
    EXPECT_EQ(Read(dst + "/m" + std::to_string(i)), Read(src + "/m" + std::to_string(i))) << i;
  }
}

TEST(FileTransfer, AMissingSourceFailsWithoutAQuestionAndTheOthersAreCopied) {
  const std::string src = testenv::MakeTempDir("gone-src"), dst = testenv::MakeTempDir("gone-dst");
  // Only b.jpg exists in the source folder. The a.jpg in the target would raise a question if the
  // name were checked before the source.
  Write(src + "/b.jpg", "b");
  Write(dst + "/a.jpg", "old");
  plat::TransferOptions o;
  int asked = 0;
  o.onConflict = [&](const std::wstring&, const std::wstring&) { return ++asked, plat::TransferAnswer::Replace; };
  const plat::TransferResult r = plat::TransferFiles({W(src + "/a.jpg"), W(src + "/b.jpg")}, W(dst), o);
  EXPECT_EQ(asked, 0);
  ASSERT_EQ(r.items.size(), 2u);
  EXPECT_EQ(r.items[0].error, ENOENT);
  // A failed item names no target, and the old file of that name keeps its bytes.
  EXPECT_TRUE(r.items[0].target.empty());
  EXPECT_EQ(r.failed, 1u);
  EXPECT_EQ(r.done, 1u);
  EXPECT_EQ(Read(dst + "/a.jpg"), "old");
  EXPECT_EQ(Read(dst + "/b.jpg"), "b");
}

// The descriptor table is grown once to the height of a batch (the status line FDSize is its
// size), so taking a batch's descriptors later never grows it.
TEST(FileTransfer, TheDescriptorTableIsGrownToABatchAtOnce) {
  plat::ReserveTransferDescriptors();
  struct rlimit rl{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &rl), 0);
  // Works out the expected batch: a quarter of the limit, held between 16 and 4096. A limit of
  // 1024 gives 256, and 320 with the 64 added below. A limit of 64 gives 16, and the sum 80 is
  // then cut to 63.
  long batch = rl.rlim_cur == RLIM_INFINITY ? 4096 : std::clamp<long>(static_cast<long>(rl.rlim_cur) / 4, 16, 4096);
  long wanted = batch + 64;
  if (rl.rlim_cur != RLIM_INFINITY) wanted = std::min(wanted, static_cast<long>(rl.rlim_cur) - 1);
  std::ifstream status("/proc/self/status");
  std::string line;
  // Stays -1 when the status file has no FDSize line, which the check after the loop reports.
  long size = -1;
  while (std::getline(status, line))
    if (line.rfind("FDSize:", 0) == 0) size = std::stol(line.substr(7));
  ASSERT_GE(size, 0);
  // Strictly greater, because descriptors count from 0 and number N needs a table of at least N +
  // 1 entries.
  EXPECT_GT(size, wanted);
}

}  // namespace
