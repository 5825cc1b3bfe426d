// The replacement keeping side information: the configuration texts, what a replaced file
// keeps (user attributes, owner, mode, access list), the access-list states, the retries of a
// busy rename, and the targets that are never replaced.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/text/text.h"
#include "tests/metadata/side_fixtures.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_env.h"
#include "viewer/metadata/sideinfo/side_internal.h"
#include "viewer/metadata/side_info.h"

namespace {

using namespace sidefix;

// The metadata calls take wide paths while the fixtures work on narrow ones, so each path crosses
// over here.
std::wstring W(const std::string& s) { return plat::Utf8ToWide(s); }

// Restores the real rename when a test ends.
struct RenameGuard {
  // Being a destructor, this also runs when a fatal assertion leaves the test body early, so a
  // stub cannot reach the next test.
  ~RenameGuard() { metadata::SetRenameCallForTest(nullptr); }
};

// Only the exact text "0" switches the feature off; "00", "off" and an empty text leave it on. In
// the fail list, case and blanks are ignored even inside a word ("str eams" sets streams), empty
// and unknown words are skipped, and a word must match whole ("movex" sets nothing). The last row
// shows that the fail list is still parsed when the feature is off.
TEST(SideInfoConfigTest, TextsOfTheTwoVariables) {
  const std::string longText(128, 'm');
  const struct {
    const char* keep;
    const char* fail;
    bool enabled, streams, dacl, basic, efs, move;
  } kCases[] = {
      {nullptr, nullptr, true, false, false, false, false, false},
      {"0", nullptr, false, false, false, false, false, false},
      {"00", nullptr, true, false, false, false, false, false},
      {"off", nullptr, true, false, false, false, false, false},
      {"", nullptr, true, false, false, false, false, false},
      {nullptr, " Streams, MOVE", true, true, false, false, false, true},
      {nullptr, "dacl,basic,efs,bogus", true, false, true, true, true, false},
      {nullptr, "str eams,,", true, true, false, false, false, false},
      {nullptr, "movex,xmove", true, false, false, false, false, false},
      {nullptr, longText.c_str(), true, false, false, false, false, false},
      {"0", "move", false, false, false, false, false, true},
  };
  for (const auto& c : kCases) {
    const metadata::Config got = metadata::ParseConfig(c.keep, c.fail);
    // An unset variable is a null pointer, which std::string must not be built from, hence the
    // replacement text.
    SCOPED_TRACE(std::string(c.keep ? c.keep : "(unset)") + " / " + (c.fail ? c.fail : "(unset)"));
    EXPECT_EQ(got.enabled, c.enabled);
    EXPECT_EQ(got.failStreams, c.streams);
    EXPECT_EQ(got.failDacl, c.dacl);
    EXPECT_EQ(got.failBasic, c.basic);
    EXPECT_EQ(got.failEfs, c.efs);
    EXPECT_EQ(got.failMove, c.move);
  }
}

TEST(SideInfoConfigTest, ParseOfALongFailListKeepsEveryToken) {
  // 127 characters are read; the last token still counts.
  std::string text(120, ' ');
  text += ",move";
  ASSERT_EQ(text.size(), 125u);
  EXPECT_TRUE(metadata::ParseConfig(nullptr, text.c_str()).failMove);
}

class SideReplaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test goes on with the
    // feature disabled.
    ASSERT_TRUE(metadata::LoadConfig().enabled) << "PELLAVO_SIDEINFO must not be 0 for this suite";
    dir_ = testenv::MakeTempDir("sidereplace");
    target_ = dir_ + "/photo.jpg";
    temp_ = dir_ + "/photo.jpg.xqtmp";
    // The two contents differ in text and length (9 and 10 bytes), so a later read tells which
    // file sits at the path.
    WriteBytes(target_, "old bytes");
    WriteBytes(temp_, "new bytes!");
  }
  // A lastWrite of 0 leaves the temporary file's own time in place; any other value is a FILETIME
  // count.
  bool Replace(std::int64_t lastWrite = 0) { return metadata::ReplaceKeepingSideInfo(W(temp_), W(target_), lastWrite); }
  std::string dir_, target_, temp_;
};

TEST_F(SideReplaceTest, ReplacedFileKeepsAttributesOwnerModeAccessListAndTakesANewInode) {
  ASSERT_EQ(::geteuid(), 0u) << "the owner is given to nobody: run as root";
  ASSERT_TRUE(SetAttr(target_, "user.xdg.origin.url", "https://example.org/a.jpg"));
  ASSERT_TRUE(SetAttr(target_, "user.comment", std::string(3000, 'c')));
  ASSERT_TRUE(SetAttr(target_, kAccessAcl, AclFor(65534, 4)));
  ASSERT_EQ(::chown(target_.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(target_.c_str(), 0640), 0);
  // Read back after chmod, not taken from AclFor: on a file with an access list chmod rewrites the
  // list's owner, mask and others entries. Here 0640 gives 6, 4 and 0, the values already in the
  // list.
  const std::string aclBefore = GetAttr(target_, kAccessAcl);
  const ino_t inodeBefore = StatOf(target_).st_ino;

  LogCapture log;
  ASSERT_TRUE(Replace());
  EXPECT_EQ(ReadBytes(target_), "new bytes!");
  EXPECT_FALSE(Exists(temp_));
  const struct stat st = StatOf(target_);
  // A different inode proves that the temporary file was moved into place and the old file was not
  // merely rewritten.
  EXPECT_NE(st.st_ino, inodeBefore);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(GetAttr(target_, "user.xdg.origin.url"), "https://example.org/a.jpg");
  EXPECT_EQ(GetAttr(target_, "user.comment"), std::string(3000, 'c'));
  EXPECT_EQ(GetAttr(target_, kAccessAcl), aclBefore);
  // The counts cover the user attributes and not the access list: two of them, 25 bytes of origin
  // address plus 3000 of comment, 3025 in all.
  EXPECT_TRUE(log.Has("replace streams=2 bytes=3025 motw=1 dacl=copied basic=1 efs=- ")) << log.Text();
  EXPECT_TRUE(log.Has(" tries=1 ")) << log.Text();
}

TEST_F(SideReplaceTest, AccessListStates) {
  // The two lists differ only in the permission of the named user, 4 against 6, so "different"
  // needs a comparison of the contents and not just of presence or length.
  const std::string granted = AclFor(65534, 4), other = AclFor(65534, 6);
  const struct {
    const char* name;
    std::string targetAcl, tempAcl;  // empty: none
    const char* state;
    std::string after;  // the replaced file's list, "<none>" for none
  } kCases[] = {
      {"neither", "", "", "dacl=none", "<none>"},
      {"target only", granted, "", "dacl=copied ", granted},
      {"equal", granted, granted, "dacl=same", granted},
      {"different", granted, other, "dacl=copied ", granted},
      {"inherited by the temp only", "", granted, "dacl=none", "<none>"},
  };
  // The target's list decides the outcome in each row. A list that only the temporary file has
  // must be gone afterwards, or the replaced file would grant access the old one did not.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The target is the file moved there in the round before and truncating it keeps its access
    // list, so the list is removed explicitly. The temporary file was moved away and is created
    // anew.
    WriteBytes(target_, "old");
    ::removexattr(target_.c_str(), kAccessAcl);
    WriteBytes(temp_, "new");
    if (!c.targetAcl.empty()) {
      ASSERT_TRUE(SetAttr(target_, kAccessAcl, c.targetAcl));
    }
    if (!c.tempAcl.empty()) {
      ASSERT_TRUE(SetAttr(temp_, kAccessAcl, c.tempAcl));
    }
    LogCapture log;
    ASSERT_TRUE(Replace());
    EXPECT_TRUE(log.Has(c.state)) << log.Text();
    EXPECT_EQ(GetAttr(target_, kAccessAcl), c.after);
  }
}

// A rename needs write permission on the folder, not on the file it replaces, so mode 0444 is no
// obstacle; it has to be carried over to the new inode.
TEST_F(SideReplaceTest, ReadOnlyTargetStaysReadOnly) {
  ASSERT_EQ(::chmod(target_.c_str(), 0444), 0);
  ASSERT_TRUE(Replace());
  EXPECT_EQ(StatOf(target_).st_mode & 07777, 0444u);
  EXPECT_EQ(ReadBytes(target_), "new bytes!");
}

TEST_F(SideReplaceTest, LastWriteTimeIsGivenOrTheTempsKept) {
  // A time far in the past can be confused neither with the old target's time nor with the moment
  // of the replacement.
  SetMtime(temp_, 1400000000);
  ASSERT_TRUE(Replace());
  EXPECT_EQ(StatOf(target_).st_mtime, 1400000000);
  // The first replacement moved the temporary file away, so the second one needs a new one.
  WriteBytes(temp_, "again");
  // 2015-03-04 00:00:00 UTC as a FILETIME count.
  const std::int64_t fileTime = (1425427200LL + 11644473600LL) * 10000000LL;
  ASSERT_TRUE(Replace(fileTime));
  // 1425427200 + 11644473600 is 13069900800 seconds since 1601, stored as that many times 10000000
  // units of 100 ns. Converting back must give the Unix seconds unchanged.
  EXPECT_EQ(StatOf(target_).st_mtime, 1425427200);
}

// How many more calls fail. It lives outside the stub because the stub receives nothing but the
// two paths, and each round has to set it again.
int g_busyLeft = 0;
// Fails as rename does, with -1 and errno set, until the counter is used up, and then does the
// real rename so that a retry can succeed.
int BusyThenRename(const char* from, const char* to) {
  if (g_busyLeft > 0) {
    --g_busyLeft;
    errno = EBUSY;
    return -1;
  }
  return ::rename(from, to);
}
int CrossDevice(const char*, const char*) {
  errno = EXDEV;
  return -1;
}

// Three attempts are the limit. With two busy answers the third attempt succeeds; with three the
// call fails. Both rounds therefore log retries 1 and 2 and never a third.
TEST_F(SideReplaceTest, BusyRenameIsRetriedTwiceThenGivesUp) {
  RenameGuard guard;
  metadata::SetRenameCallForTest(BusyThenRename);
  const struct {
    int busy;
    bool ok;
    const char* line;
  } kCases[] = {
      {2, true, " tries=3 "},
      {3, false, "replace FAIL err=32 probe=0 tries=3 dacl-restore=- "},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.busy);
    WriteBytes(target_, "old bytes");
    WriteBytes(temp_, "new bytes!");
    // With 3, the counter reaches 0 on the last permitted attempt, so a fourth attempt would
    // succeed and turn the expected failure into a visible success.
    g_busyLeft = c.busy;
    LogCapture log;
    EXPECT_EQ(Replace(), c.ok);
    EXPECT_TRUE(log.Has("replace retry n=1 err=32 probe=0 ")) << log.Text();
    EXPECT_TRUE(log.Has("replace retry n=2 err=32 probe=0 ")) << log.Text();
    EXPECT_FALSE(log.Has("replace retry n=3"));
    EXPECT_TRUE(log.Has(c.line)) << log.Text();
    EXPECT_EQ(ReadBytes(target_), c.ok ? "new bytes!" : "old bytes");
  }
}

// The target's list is put on the temporary file before the rename, so a failed rename has to undo
// that. The state is "ok" here, whereas the busy test, which has no list to undo, logs "-".
TEST_F(SideReplaceTest, OtherRenameErrorsAreNotRetriedAndTheTempAccessListIsPutBack) {
  RenameGuard guard;
  metadata::SetRenameCallForTest(CrossDevice);
  ASSERT_TRUE(SetAttr(target_, kAccessAcl, AclFor(65534, 4)));
  LogCapture log;
  EXPECT_FALSE(Replace());
  EXPECT_TRUE(log.Has("replace FAIL err=17 probe=0 tries=1 dacl-restore=ok ")) << log.Text();
  EXPECT_EQ(ReadBytes(target_), "old bytes");
  EXPECT_EQ(ReadBytes(temp_), "new bytes!");  // the caller's to delete
  EXPECT_EQ(GetAttr(temp_, kAccessAcl), "<none>");
}

TEST_F(SideReplaceTest, FolderAndFifoTargetsAreNeverReplaced) {
  const std::string folder = dir_ + "/folder", fifo = dir_ + "/fifo";
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  // A plain rename of a file over a FIFO would succeed, so the refusal must come from a check of
  // the target's type. The same temporary file serves all four calls and has to survive each of
  // them.
  for (const std::string& target : {folder, fifo}) {
    SCOPED_TRACE(target);
    EXPECT_FALSE(metadata::ReplaceKeepingSideInfo(W(temp_), W(target), 0));
    EXPECT_FALSE(metadata::ReplaceFile(W(temp_), W(target), 0));
    EXPECT_TRUE(Exists(temp_));
  }
  EXPECT_TRUE(S_ISDIR(StatOf(folder).st_mode));
  EXPECT_TRUE(S_ISFIFO(StatOf(fifo).st_mode));
}

TEST_F(SideReplaceTest, ALinkStaysALinkAndItsFileIsReplaced) {
  const std::string link = dir_ + "/link.jpg";
  // The relative link text is resolved from the link's own folder, so it names target_ whatever
  // the working directory is.
  ASSERT_EQ(::symlink("photo.jpg", link.c_str()), 0);
  ASSERT_TRUE(metadata::ReplaceKeepingSideInfo(W(temp_), W(link), 0));
  // rename replaces a link itself and not the file behind it, so the link has to be followed
  // first. StatOf uses lstat and therefore sees the link.
  EXPECT_TRUE(S_ISLNK(StatOf(link).st_mode));
  EXPECT_EQ(ReadBytes(target_), "new bytes!");
}

TEST_F(SideReplaceTest, NewTargetLogsTheNewLine) {
  const std::string fresh = dir_ + "/fresh.jpg";
  LogCapture log;
  ASSERT_TRUE(metadata::ReplaceKeepingSideInfo(W(temp_), W(fresh), 0));
  EXPECT_EQ(ReadBytes(fresh), "new bytes!");
  EXPECT_TRUE(log.Has("replace new basic=- tries=1 ")) << log.Text();
}

TEST_F(SideReplaceTest, StreamCopyByPathCopiesUserAttributesOrOnlyTheOriginMarks) {
  ASSERT_TRUE(SetAttr(target_, "user.xdg.origin.url", "https://example.org/"));
  ASSERT_TRUE(SetAttr(target_, "user.note", "n"));
  const std::string all = dir_ + "/all", zone = dir_ + "/zone";
  WriteBytes(all, "a");
  WriteBytes(zone, "z");
  LogCapture log;
  // The flag chooses between all user attributes (false) and the origin mark alone (true); the
  // last argument is the word that starts the log line.
  metadata::CopyStreams(W(target_), W(all), false, "backup");
  metadata::CopyStreams(W(target_), W(zone), true, "convert");
  EXPECT_EQ(GetAttr(all, "user.note"), "n");
  EXPECT_EQ(GetAttr(all, "user.xdg.origin.url"), "https://example.org/");
  EXPECT_EQ(GetAttr(zone, "user.note"), "<none>");
  EXPECT_EQ(GetAttr(zone, "user.xdg.origin.url"), "https://example.org/");
  // 20 bytes of origin address plus 1 byte of note make 21; the second copy leaves the note out
  // and counts 20.
  EXPECT_TRUE(log.Has("backup streams=2 bytes=21 motw=1 ")) << log.Text();
  EXPECT_TRUE(log.Has("convert streams=1 bytes=20 motw=1 ")) << log.Text();
}

// Another user's file in a folder the editing user may write: the temporary file cannot be
// given its owner, so the move is refused and the file stays whole.
TEST_F(SideReplaceTest, AnotherUsersFileIsNeverTakenOver) {
  ASSERT_EQ(::geteuid(), 0u) << "the refusal runs as nobody in a child: run as root";
  // The private test root is closed to other users: this folder is one nobody can reach.
  char shared[] = "/tmp/pellavo-owner-XXXXXX";
  ASSERT_NE(::mkdtemp(shared), nullptr);
  const std::string folder = shared, target = folder + "/theirs.jpg", temp = target + ".xqtmp";
  // Mode 0777 has no sticky bit, so the kernel would let nobody rename over root's file. The
  // refusal has to come from ReplaceKeepingSideInfo.
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  WriteBytes(target, "old bytes");
  ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
  metadata::LoadConfig();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child reports by exit code: 0 refused, 1 replaced, 3 the ids could not be changed, 4 the
  // temporary file could not be written. It leaves through _exit so that it does not run the
  // parent's exit handlers or flush copied buffers.
  if (child == 0) {
    // The group goes first, because after giving up the root user id the process may no longer
    // change it.
    if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(3);
    WriteBytes(temp, "taken over");
    if (ReadBytes(temp) != "taken over") ::_exit(4);
    const bool replaced = metadata::ReplaceKeepingSideInfo(W(temp), W(target), 0);
    ::unlink(temp.c_str());
    ::_exit(replaced ? 1 : 0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // The exit code below means something only if the child ended normally and not by a signal.
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadBytes(target), "old bytes");
  EXPECT_EQ(StatOf(target).st_uid, 0u);
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

// Values of every size are copied whole: one that fills the first read exactly, one a byte
// longer (the buffer grows to it) and the largest Linux allows (64 KiB), after a short one.
// tmpfs keeps values that large, where ext4 stops at a block.
TEST_F(SideReplaceTest, AttributeValuesOfEverySizeAreCopiedWhole) {
  char shared[] = "/dev/shm/pellavo-xattr-XXXXXX";
  ASSERT_NE(::mkdtemp(shared), nullptr);
  const std::string folder = shared, target = folder + "/big.jpg", temp = target + ".xqtmp";
  WriteBytes(target, "old");
  WriteBytes(temp, "new");
  const std::pair<const char*, std::size_t> sizes[] = {
      {"user.a.short", 25}, {"user.b.first", 4096}, {"user.c.grown", 4097}, {"user.d.largest", 65536}};
  std::vector<std::string> values;
  std::size_t total = 0;
  for (const auto& [name, size] : sizes) {
    std::string value(size, 'v');
    // Every seventh byte depends on its position and on the size, so shifted, cut or swapped
    // values differ. The four values begin with z, o, p and q.
    for (std::size_t i = 0; i < value.size(); i += 7) value[i] = static_cast<char>('a' + (i + size) % 26);
    ASSERT_TRUE(SetAttr(target, name, value)) << "tmpfs keeps user attributes from Linux 6.6";
    values.push_back(value);
    total += size;
  }
  LogCapture log;
  EXPECT_TRUE(metadata::ReplaceKeepingSideInfo(W(temp), W(target), 0));
  for (std::size_t i = 0; i < values.size(); ++i)
    EXPECT_EQ(GetAttr(target, sizes[i].first), values[i]) << sizes[i].first;
  // The total is 25 + 4096 + 4097 + 65536 = 73754 bytes.
  EXPECT_TRUE(log.Has("replace streams=4 bytes=" + std::to_string(total) + " ")) << log.Text();
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

}  // namespace
