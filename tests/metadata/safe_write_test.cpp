// The safe write of an edited file: the file is either the old or the new image, keeps its
// times and side information, no temporary file is left, a planted link or a leftover at the
// temporary name is never written through, and a file saved meanwhile is not overwritten.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "tests/metadata/side_fixtures.h"
#include "tests/support/test_env.h"
#include "viewer/metadata/backup/safe_write.h"
#include "viewer/metadata/sideinfo/side_internal.h"
#include "viewer/metadata/side_info.h"

namespace {

using namespace sidefix;

std::wstring W(const std::string& s) { return plat::Utf8ToWide(s); }
std::vector<std::uint8_t> Bytes(const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); }

// The destructor gives the hook null again, so a fatal assertion that leaves the test early cannot
// carry the refusing rename into a later test.
struct RenameGuard {
  ~RenameGuard() { metadata::SetRenameCallForTest(nullptr); }
};
// Fails the way rename(2) does, with -1 and errno set, and touches nothing on disk.
int Denied(const char*, const char*) {
  errno = EACCES;
  return -1;
}

class SafeWriteTest : public ::testing::Test {
 protected:
  // The fixed time lies far in the past, so a replacement that kept its own creation time would
  // show up in the st_mtime checks.
  void SetUp() override {
    dir_ = testenv::MakeTempDir("safewrite");
    path_ = dir_ + "/edit.jpg";
    WriteBytes(path_, "the old image");
    SetMtime(path_, 1425427200);
  }
  int Write(const std::string& bytes, const char** why, const std::int64_t* modified = nullptr,
            const metadata::FileIdentity* loaded = nullptr) {
    return metadata::SafeWriteFile(W(path_), Bytes(bytes), modified, why, loaded);
  }
  std::string dir_, path_;
};

TEST_F(SafeWriteTest, NewBytesWithTheOldTimeAttributesAndNoTemp) {
  ASSERT_TRUE(SetAttr(path_, "user.xdg.origin.url", "https://example.org/"));
  ASSERT_EQ(::chmod(path_.c_str(), 0600), 0);
  // A rename over the path brings in another inode, while writing in place would keep this one;
  // the number is compared after the write.
  const ino_t before = StatOf(path_).st_ino;
  const char* why = nullptr;
  ASSERT_EQ(Write("the new image", &why), 0);
  EXPECT_STREQ(why, "ok");
  EXPECT_EQ(ReadBytes(path_), "the new image");
  const struct stat st = StatOf(path_);
  EXPECT_NE(st.st_ino, before);
  EXPECT_EQ(st.st_mtime, 1425427200);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(GetAttr(path_, "user.xdg.origin.url"), "https://example.org/");
  EXPECT_EQ(CountNamesWith(dir_, ".xqtmp"), 0);
}

TEST_F(SafeWriteTest, RequestedTimeBecomesTheLastWriteTime) {
  // The time counts 100-nanosecond ticks from 1601: 1500000000 Unix seconds plus the 11644473600
  // seconds between 1601 and 1970, times ten million, gives 131444736000000000.
  const std::int64_t when = (1500000000LL + 11644473600LL) * 10000000LL;
  const char* why = nullptr;
  ASSERT_EQ(Write("x", &why, &when), 0);
  EXPECT_EQ(StatOf(path_).st_mtime, 1500000000);
}

TEST_F(SafeWriteTest, ReadOnlyFileStaysReadOnly) {
  // Replacing by rename needs write permission on the folder, not on the file, so mode 0444 must
  // neither stop the write nor be loosened by it.
  ASSERT_EQ(::chmod(path_.c_str(), 0444), 0);
  const char* why = nullptr;
  ASSERT_EQ(Write("new", &why), 0);
  EXPECT_EQ(StatOf(path_).st_mode & 07777, 0444u);
}

TEST_F(SafeWriteTest, LeftoverAndPlantedLinkAtTheTempNameAreNeverWrittenThrough) {
  const std::string victim = dir_ + "/victim";
  WriteBytes(victim, "precious");
  // The first two temporary names are taken, one by a plain file and one by a link to the victim,
  // which pushes the write on to the third.
  WriteBytes(path_ + ".xqtmp", "leftover");
  ASSERT_EQ(::symlink(victim.c_str(), (path_ + ".xqtmp2").c_str()), 0);
  const char* why = nullptr;
  ASSERT_EQ(Write("new", &why), 0);
  EXPECT_EQ(ReadBytes(path_), "new");
  EXPECT_EQ(ReadBytes(path_ + ".xqtmp"), "leftover");
  EXPECT_EQ(ReadBytes(victim), "precious");
  EXPECT_TRUE(S_ISLNK(StatOf(path_ + ".xqtmp2").st_mode));
  EXPECT_FALSE(Exists(path_ + ".xqtmp3"));  // the write went through it and it took the name
}

TEST_F(SafeWriteTest, ALinkStaysALink) {
  const std::string link = dir_ + "/link.jpg";
  // The target is relative and so resolves in the link's own folder, where edit.jpg lies.
  ASSERT_EQ(::symlink("edit.jpg", link.c_str()), 0);
  const char* why = nullptr;
  ASSERT_EQ(metadata::SafeWriteFile(W(link), Bytes("via link"), nullptr, &why), 0);
  EXPECT_TRUE(S_ISLNK(StatOf(link).st_mode));
  EXPECT_EQ(ReadBytes(path_), "via link");
  EXPECT_EQ(CountNamesWith(dir_, ".xqtmp"), 0);
}

TEST_F(SafeWriteTest, EveryFailureLeavesTheFileAndNoTemp) {
  RenameGuard guard;
  const metadata::FileIdentity loaded = metadata::ReadFileIdentity(W(path_));
  ASSERT_TRUE(loaded.known);
  // One second off the disk's time stands for a file that was saved after it was loaded.
  metadata::FileIdentity stale = loaded;
  stale.mtimeSeconds -= 1;
  // All four rows expect the same code 5, so the word is what tells the causes apart. The last row
  // passes the matching identity, which gets it past the check for a meanwhile saved file and as
  // far as the rename.
  const struct {
    const char* name;
    std::string path;
    const metadata::FileIdentity* identity;
    bool denyRename;
    const char* word;
  } kCases[] = {
      {"vanished", dir_ + "/gone.jpg", nullptr, false, "stat-failed"},
      {"a folder", dir_, nullptr, false, "stat-failed"},
      {"saved meanwhile", path_, &stale, false, "changed-meanwhile"},
      {"rename refused", path_, &loaded, true, "replace-failed"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Set anew for each row, so a refusal cannot reach a row that expects another word.
    metadata::SetRenameCallForTest(c.denyRename ? Denied : nullptr);
    const char* why = nullptr;
    EXPECT_EQ(metadata::SafeWriteFile(W(c.path), Bytes("new image"), nullptr, &why, c.identity), 5);
    EXPECT_STREQ(why, c.word);
    EXPECT_EQ(ReadBytes(path_), "the old image");
    EXPECT_EQ(StatOf(path_).st_mtime, 1425427200);
    EXPECT_EQ(CountNamesWith(dir_, ".xqtmp"), 0);
  }
}

// A file-size limit below the new size makes the temporary write fail: the child reports the
// code and word, and the parent checks the disk.
TEST_F(SafeWriteTest, WriteBeyondTheFileSizeLimitFailsWithoutAPartialTemp) {
  metadata::LoadConfig();
  const std::string big(64 * 1024, 'n');
  int pipefd[2];
  ASSERT_EQ(::pipe(pipefd), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // The limit binds only the child, so the parent and later tests write freely. With SIGXFSZ
    // ignored, a write past 4096 bytes returns an error instead of killing the child; the pipe is
    // no regular file and is not limited.
    struct rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // Starts as a valid string because it is joined to the report below, where null would be
    // undefined.
    const char* why = "";
    const int code = metadata::SafeWriteFile(W(path_), Bytes(big), nullptr, &why);
    const std::string report = std::to_string(code) + " " + why;
    (void)!::write(pipefd[1], report.data(), report.size());
    ::_exit(0);
  }
  ::close(pipefd[1]);
  char buffer[64] = {};
  // The parent's write end is closed first, so a child that dies without a report gives end of
  // file here and not an endless wait. The byte held back keeps the zeroed buffer terminated.
  const ssize_t n = ::read(pipefd[0], buffer, sizeof buffer - 1);
  ::close(pipefd[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_GT(n, 0);
  EXPECT_STREQ(buffer, "5 tmp-write-failed");
  EXPECT_EQ(ReadBytes(path_), "the old image");
  EXPECT_EQ(CountNamesWith(dir_, ".xqtmp"), 0);
}

}  // namespace
