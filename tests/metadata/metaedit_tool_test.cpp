// pellavo-metaedit's replace and backups modes as a user meets them: a downloaded JPEG with an
// access list, another owner and an old time keeps all of it (getfattr, getfacl, stat), the
// injections fail the way the log says and leave the file, keeping off keeps only the mode,
// the backup folder's sweep, inventory and purge print their counts, and settag --in-place
// edits the file through the pipeline keeping all of it, with a backup unless the setting is off.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <string>

#include "tests/metadata/edit/metaedit_fixtures.h"
#include "tests/metadata/side_fixtures.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"

namespace {

using namespace sidefix;

int ExitOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// Each test gets its own directory with the picture, a prepared replacement, and data and config
// folders of its own, so neither the user's settings nor another test's log or backups can reach
// it.
class MetaEditToolTest : public ::testing::Test {
 protected:
  // Also called from within a test to start again: every path is set anew from a fresh temporary
  // directory. Root is needed because the picture is handed to another owner.
  void SetUp() override {
    for (const char* tool : {"getfattr", "setfattr", "getfacl", "setfacl"}) ASSERT_TRUE(testtool::RequireTool(tool));
    ASSERT_EQ(::geteuid(), 0u) << "the fixture belongs to nobody: run as root";
    dir_ = testenv::MakeTempDir("metaedittool");
    data_ = dir_ + "/data";
    file_ = dir_ + "/photo.jpg";
    temp_ = dir_ + "/photo.jpg.xqtmp";
    WriteBytes(file_, "\xff\xd8 the old bytes");
    // The two values have 29 and 20 bytes, which is where "streams=2 bytes=49" in the expected log
    // lines comes from.
    Sh("setfattr -n user.xdg.origin.url -v https://example.org/photo.jpg '" + file_ + "'");
    Sh("setfattr -n user.xdg.referrer.url -v https://example.org/ '" + file_ + "'");
    Sh("setfacl -m u:nobody:r-- '" + file_ + "'");
    // With an access list in place the group bits of chmod set its mask, so 0640 keeps the named
    // user's read entry in effect. The time is set after the content is written, since writing
    // would renew it.
    Sh("chmod 0640 '" + file_ + "' && chown nobody:nogroup '" + file_ + "' && touch -d 2015-06-01T12:00:00 '" + file_ + "'");
    WriteBytes(temp_, "\xff\xd8 the new bytes");
    SetMtime(temp_, 1435752000);  // the temporary file's own time, 2015-07-01
  }
  // Runs a shell command and returns its output with standard error mixed in, so comparing the
  // whole text also rules out stray messages. Without `code` any status but 0 fails the test; with
  // it the caller judges the status.
  std::string Sh(const std::string& command, int* code = nullptr) {
    int status = 0;
    const std::string out = testtool::Run(command + " 2>&1", &status);
    if (code) *code = ExitOf(status);
    else EXPECT_EQ(ExitOf(status), 0) << command << "\n" << out;
    return out;
  }
  // `env` stands behind the fixed assignments, so a test can add variables such as an injection.
  // The performance log is switched on because the tests read it back through Log.
  std::string Tool(const std::string& env, const std::string& args, int* code) {
    return Sh("env XDG_DATA_HOME='" + data_ + "' XDG_CONFIG_HOME='" + dir_ + "/config' PELLAVO_PERFLOG=1 " + env + " '" +
                  testtool::Program("pellavo-metaedit") + "' " + args,
              code);
  }
  std::string Log() { return ReadBytes(data_ + "/Pellavo/perf.log"); }
  // A text snapshot of attributes, access list, mode and numeric owner. It changes into the
  // directory first, so the headings name only photo.jpg and snapshots from different directories
  // can be compared. The modification time is not part of it.
  std::string Side() {
    return Sh("cd '" + dir_ + "' && getfattr -d photo.jpg && getfacl -p photo.jpg && stat -c '%a %u %g' photo.jpg");
  }
  std::string dir_, data_, file_, temp_;
};

TEST_F(MetaEditToolTest, ReplaceKeepsAttributesAccessListModeAndOwner) {
  const std::string before = Side();
  const ino_t inode = StatOf(file_).st_ino;
  int code = -1;
  EXPECT_EQ(Tool("", "replace '" + temp_ + "' '" + file_ + "'", &code), "replace ok\n");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Side(), before);
  EXPECT_NE(before.find("user::rw-\nuser:nobody:r--"), std::string::npos) << before;
  // A new inode shows that the temporary file took the picture's place, instead of its bytes being
  // copied into the old file.
  EXPECT_NE(StatOf(file_).st_ino, inode);
  EXPECT_EQ(ReadBytes(file_), "\xff\xd8 the new bytes");
  EXPECT_EQ(CountNamesWith(dir_, ".xqtmp"), 0);
  EXPECT_NE(Log().find("[sideinfo] replace streams=2 bytes=49 motw=1 dacl=copied basic=1 "), std::string::npos)
      << Log();
}

TEST_F(MetaEditToolTest, InjectionsAndKeepingOff) {
  const std::string before = Side();
  const struct {
    const char* env;
    int code;
    bool replaced;
    const char* line;
  } kCases[] = {
      {"PELLAVO_SIDEINFO_FAIL=move", 1, false, "replace FAIL err=5 probe=0 tries=1 dacl-restore=ok "},
      {"PELLAVO_SIDEINFO_FAIL=efs", 1, false, "efs FAIL err=inject "},
      {"PELLAVO_SIDEINFO_FAIL=Streams", 0, true, "stream FAIL replace name=user.xdg.origin.url err=inject"},
      {"PELLAVO_SIDEINFO_FAIL=dacl", 0, true, "dacl=copy-fail:inject "},
      {"PELLAVO_SIDEINFO_FAIL=basic", 0, true, "basic=0 "},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.env);
    // The previous run used up the temporary file and wrote to the log, so every case starts in a
    // new directory.
    SetUp();
    int code = -1;
    Tool(c.env, "replace '" + temp_ + "' '" + file_ + "'", &code);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(ReadBytes(file_), c.replaced ? "\xff\xd8 the new bytes" : "\xff\xd8 the old bytes");
    // The temporary file must be gone whether the replacement succeeded or not.
    EXPECT_FALSE(Exists(temp_));
    EXPECT_NE(Log().find(c.line), std::string::npos) << Log();
    EXPECT_EQ(StatOf(file_).st_mode & 07777, 0640u);
    EXPECT_EQ(StatOf(file_).st_uid, 65534u);
    // Only an untouched file must match the snapshot in full; after an injected loss, just mode
    // and owner are required.
    if (!c.replaced) {
      EXPECT_EQ(Side(), before);
    }
  }
  SetUp();
  int code = -1;
  Tool("PELLAVO_SIDEINFO=0", "replace '" + temp_ + "' '" + file_ + "'", &code);
  EXPECT_EQ(code, 0);
  // With keeping off the mode is still carried over, while the owner is root, who wrote the
  // temporary file, and the attributes are gone.
  EXPECT_EQ(StatOf(file_).st_mode & 07777, 0640u);
  EXPECT_EQ(StatOf(file_).st_uid, 0u);
  EXPECT_EQ(GetAttr(file_, "user.xdg.origin.url"), "<none>");
  EXPECT_EQ(Log().find("[sideinfo] replace"), std::string::npos) << Log();
}

TEST_F(MetaEditToolTest, BackupsSweepInventoryAndPurge) {
  const std::string folder = data_ + "/Pellavo/MetaBackup";
  Sh("mkdir -p '" + folder + "' && chmod 0700 '" + folder + "'");
  const time_t now = std::time(nullptr);
  // A backup and its .xqinfo companion, both 25 hours old, which is past the age the sweep allows.
  for (const char* name : {"20250101-000000_old.jpg", "20250101-000000_old.jpg.xqinfo"}) {
    WriteBytes(folder + "/" + name, "old");
    SetMtime(folder + "/" + name, now - 25 * 3600);
  }
  WriteBytes(folder + "/20260101-000000_new.jpg", "new!");
  WriteBytes(folder + "/other.txt", "foreign");
  int code = -1;
  // The companion adds its bytes but is not counted as a file: 3 + 3 + 4 = 10 bytes in two files.
  // other.txt does not count at all.
  EXPECT_EQ(Tool("", "backups inventory", &code), "files=2 gps=0 bytes=10\n");
  EXPECT_EQ(Tool("", "backups sweep", &code), "removed=2\n");
  // The three files taken as backups are the old pair and the new one; only the pair has expired.
  EXPECT_NE(Log().find("backup judge scan=sweep seen=6 ours=3 expired=2 removed=2"), std::string::npos) << Log();
  EXPECT_EQ(Tool("", "backups inventory", &code), "files=1 gps=0 bytes=4\n");
  EXPECT_EQ(Tool("", "backups purge", &code), "deleted=1 failed=0\n");
  EXPECT_EQ(code, 0);
  // A second purge finds nothing left and still succeeds, and the foreign file outlives all of it.
  EXPECT_EQ(Tool("", "backups purge", &code), "deleted=0 failed=0\n");
  EXPECT_TRUE(Exists(folder + "/other.txt"));
  Tool("", "backups", &code);
  EXPECT_EQ(code, 2);
}

TEST_F(MetaEditToolTest, SettagInPlaceKeepsSideInformationAndBacksUpUnlessSwitchedOff) {
  ASSERT_TRUE(testtool::RequireTool("exiftool"));
  const editfix::Bytes block = editfix::DateBlock();
  const editfix::Bytes jpeg = editfix::Jpeg(&block);
  const std::string original(jpeg.begin(), jpeg.end());
  const std::string folder = data_ + "/Pellavo/MetaBackup";
  // The edit makes its own temporary file, so the prepared one goes first; otherwise the later
  // check for leftovers would find it.
  ASSERT_EQ(::unlink(temp_.c_str()), 0);
  // The settings tool has to use the same config folder as the edit, or the switch would not reach
  // it.
  const std::string reg = "env XDG_CONFIG_HOME='" + dir_ + "/config' '" + testtool::Program("pellavo-reg") + "' ";
  const struct {
    const char* name;
    const char* setting;  // pellavo-reg arguments, or null to keep the default (on)
    // Two files stand for one backup: the picture and its .xqinfo companion, whose name also
    // contains "_photo.jpg".
    int backups;          // files in the backup folder after the edit
  } kCases[] = {
      {"backups on", nullptr, 2},
      {"backups off", "set MetaEditBackup dword 0", 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.setting) Sh(reg + c.setting);
    // Both rounds share one directory, so the first round's backups and log would otherwise
    // satisfy or upset the checks of the second.
    Sh("rm -rf '" + folder + "' '" + data_ + "/Pellavo/perf.log'");
    WriteBytes(file_, original);
    // Only content, mode and time are set again. The attributes and the access list still come
    // from SetUp, so the second round also relies on the first having kept them.
    Sh("chmod 0640 '" + file_ + "' && touch -d 2015-06-01T12:00:00 '" + file_ + "'");
    const std::string before = Side();
    const std::string stamp = Sh("stat -c '%Y' '" + file_ + "'");
    const ino_t inode = StatOf(file_).st_ino;
    int code = -1;
    EXPECT_EQ(Tool("", "settag --in-place '" + file_ + "' 'exif.0x9003=ascii:2021:05:06 07:08:09'", &code),
              "code=0 word=ok " + file_ + "\n");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Side(), before);
    EXPECT_EQ(Sh("stat -c '%Y' '" + file_ + "'"), stamp);
    EXPECT_NE(StatOf(file_).st_ino, inode);
    EXPECT_EQ(CountNamesWith(dir_, ".xqtmp"), 0);
    // Only the tag that was asked for changes; the second date is the one the block already held.
    EXPECT_EQ(Sh("exiftool -s3 -DateTimeOriginal -ModifyDate '" + file_ + "'"), "2021:05:06 07:08:09\n2020:01:02 03:04:05\n");
    EXPECT_NE(Log().find("[sideinfo] replace streams=2 bytes=49 motw=1 dacl=copied basic=1 "), std::string::npos)
        << Log();
    EXPECT_NE(Log().find("[editmeta] settag ok (ok) " + file_ + "\n"), std::string::npos) << Log();
    EXPECT_EQ(CountNamesWith(folder, "_photo.jpg"), c.backups);
    if (c.backups) {
      // This runs only when a backup is expected, since grep without a match would return 1 and
      // make Sh fail. The name's last character is the line feed from ls.
      const std::string name = Sh("ls '" + folder + "' | grep -v xqinfo");
      EXPECT_EQ(ReadBytes(folder + "/" + name.substr(0, name.size() - 1)), original);
    }
    // The same tag again changes nothing and writes nothing.
    EXPECT_EQ(Tool("", "settag --in-place '" + file_ + "' 'exif.0x9003=ascii:2021:05:06 07:08:09'", &code),
              "code=1 word=no-change " + file_ + "\n");
    EXPECT_EQ(CountNamesWith(folder, "_photo.jpg"), c.backups);
  }
  Sh(reg + "del MetaEditBackup");
}

TEST_F(MetaEditToolTest, GpsAndRatingModesPrintOneLineEach) {
  ASSERT_TRUE(testtool::RequireTool("exiftool"));
  const editfix::Bytes block = editfix::DateBlock();
  const editfix::Bytes jpeg = editfix::Jpeg(&block);
  WriteBytes(file_, std::string(jpeg.begin(), jpeg.end()));
  int code = -1;
  EXPECT_EQ(Tool("", "setgps '" + file_ + "' -33.8688 151.2093", &code), "code=0 word=ok " + file_ + "\n");
  EXPECT_EQ(Tool("", "gpsstate '" + file_ + "'", &code),
            "position=1 gps=0 lat=-33.868800 lon=151.209300 " + file_ + "\n");
  // A latitude of 91 lies beyond the pole and is refused with exit status 1.
  EXPECT_EQ(Tool("LC_ALL=de_DE.UTF-8", "setgps '" + file_ + "' 91 0", &code), "code=3 word=bad-coords " + file_ + "\n");
  EXPECT_EQ(code, 1);
  EXPECT_NE(Log().find("[editmeta] setgps parse (bad-coords) " + file_), std::string::npos) << Log();
  EXPECT_EQ(Tool("", "removegps '" + file_ + "'", &code), "code=0 word=ok " + file_ + "\n");
  // The block has no size tags to update, and the mode says so instead of adding them.
  EXPECT_EQ(Tool("", "setdims '" + file_ + "' 10 10", &code), "code=1 word=no-dim-tags " + file_ + "\n");
  EXPECT_EQ(Tool("", "setdate '" + file_ + "' '2019:03:14 15:09:26'", &code), "code=0 word=ok " + file_ + "\n");
  EXPECT_EQ(Tool("", "rating '" + file_ + "' 3 --label Select", &code), "code=0 word=ok " + file_ + "\n");
  // Rating and label are read from photo.xmp beside the picture, not from the picture itself.
  EXPECT_EQ(Sh("exiftool -s3 -Rating -Label '" + dir_ + "/photo.xmp'"), "3\nSelect\n");
  // A rating of 9 is refused as a usage error, with status 2.
  Tool("", "rating '" + file_ + "' 9", &code);
  EXPECT_EQ(code, 2);
}

// Under a file-size limit below the file's size (SIGXFSZ ignored, so writes fail with EFBIG):
// the backup fails first, or with backups off the temporary file; the file stays as it was.
TEST_F(MetaEditToolTest, SettagUnderAFileSizeLimitLosesNothing) {
  ASSERT_TRUE(testtool::RequireTool("prlimit"));
  ASSERT_EQ(::unlink(temp_.c_str()), 0);
  const editfix::Bytes block = editfix::DateBlock();
  // Comments make the file larger than the settings store, which must still be readable.
  const editfix::Bytes comment = editfix::Segment(0xFE, editfix::Bytes(60000, 'c'));
  const editfix::Bytes jpeg = editfix::Jpeg(&block, {comment, comment, comment});
  const std::string original(jpeg.begin(), jpeg.end());
  const std::string folder = data_ + "/Pellavo/MetaBackup";
  const std::string reg = "env XDG_CONFIG_HOME='" + dir_ + "/config' '" + testtool::Program("pellavo-reg") + "' ";
  const struct {
    const char* setting;
    const char* word;
  } kCases[] = {{nullptr, "backup-write-failed"}, {"set MetaEditBackup dword 0", "tmp-write-failed"}};
  // The backup is written before the temporary file, so with backups on it meets the limit first;
  // the edit reaches the temporary file only when they are off.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.word);
    if (c.setting) Sh(reg + c.setting);
    WriteBytes(file_, original);
    int code = -1;
    const std::string out =
        Sh("trap '' XFSZ; exec prlimit --fsize=" + std::to_string(original.size() / 2) + " env XDG_DATA_HOME='" + data_ +
               "' XDG_CONFIG_HOME='" + dir_ + "/config' '" + testtool::Program("pellavo-metaedit") +
               "' settag --in-place '" + file_ + "' 'exif.0x9003=ascii:2021:05:06 07:08:09'",
           &code);
    // The printed code 5 is the edit's own result, while the process ends with status 1.
    EXPECT_EQ(out, "code=5 word=" + std::string(c.word) + " " + file_ + "\n");
    EXPECT_EQ(code, 1);
    EXPECT_EQ(ReadBytes(file_), original);
    EXPECT_EQ(CountNamesWith(dir_, ".xqtmp"), 0);
    EXPECT_EQ(CountNamesWith(folder, "_photo.jpg"), 0);  // no partial backup
  }
  Sh(reg + "del MetaEditBackup");
}

}  // namespace
