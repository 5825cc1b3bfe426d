// Metadata-edit backups: own names, the record's bytes, the name cut, the writer (pre-edit
// bytes, user attributes, record, "(2)" in the same second, a linked folder refused), the
// expiry sweep, the inventory and the purge.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <ctime>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "tests/metadata/side_fixtures.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_env.h"
#include "viewer/metadata/backup/edit_backup.h"
#include "viewer/metadata/side_info.h"

namespace {

using namespace sidefix;

std::wstring W(const std::string& s) { return plat::Utf8ToWide(s); }
std::vector<std::uint8_t> Bytes(const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); }

// Writes the low byte first whatever the host's order is, so a leading U+FEFF comes out as FF FE.
std::string Utf16Le(const std::u16string& text) {
  std::string out;
  for (char16_t u : text) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  }
  return out;
}

TEST(BackupNamesTest, OwnNamesAndRecords) {
  // An own name is 8 digits, a hyphen, 6 digits and an underscore at index 15, with nothing needed
  // after it; the record suffix matches in either letter case.
  const struct {
    const char* name;
    bool own, record;
  } kCases[] = {
      {"20260101-120000_a.jpg", true, false},
      {"20260101-120000_(2)a.jpg", true, false},
      {"20260101-120000_a.jpg.xqinfo", true, true},
      {"20260101-120000_a.jpg.XQINFO", true, true},
      {"20260101-120000_", true, false},           // 16 characters: more than 15
      {"2026010-120000_a.jpg", false, false},      // seven digits before the hyphen
      {"20260101_120000_a.jpg", false, false},     // underscore where the hyphen belongs
      {"20260101-12000a_a.jpg", false, false},
      {"20260101-120000-a.jpg", false, false},
      {"notes.txt", false, false},
      {".", false, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const bool own = metadata::IsOwnBackupName(c.name);
    EXPECT_EQ(own, c.own);
    EXPECT_EQ(own && metadata::IsBackupRecordName(c.name), c.record);
  }
  EXPECT_FALSE(metadata::IsOwnBackupName("20260101-120000"));
}

TEST(BackupNamesTest, RecordBytesAreUtf16WithBomAndCrLf) {
  // The emoji lies outside the 16-bit range and becomes two UTF-16 units, D83D DE00, while the
  // accented letters take one each.
  const std::wstring original = L"/pics/\u00e9t\u00e9 \U0001F600.jpg";
  // The `true` adds the created and modified lines, as 16 lowercase hex digits with leading zeros:
  // 0x10 becomes 0000000000000010.
  const std::vector<std::uint8_t> six =
      metadata::BackupRecord(original, "setdate", "20260102-030405", 1234, true, 0x01d0aabbccddeeffLL, 0x10LL);
  const std::string want =
      Utf16Le(u"\uFEFForiginal=/pics/\u00e9t\u00e9 \U0001F600.jpg\r\noperation=setdate\r\nbackup=20260102-030405\r\n"
              u"size=1234\r\ncreated=01d0aabbccddeeff\r\nmodified=0000000000000010\r\n");
  EXPECT_EQ(std::string(six.begin(), six.end()), want);
  // With `false` those two lines are left out instead of being written as zeros; a size of 0 is
  // still written.
  const std::vector<std::uint8_t> four =
      metadata::BackupRecord(L"a.jpg", "removegps", "20260102-030405", 0, false, 0, 0);
  EXPECT_EQ(std::string(four.begin(), four.end()),
            Utf16Le(u"\uFEFForiginal=a.jpg\r\noperation=removegps\r\nbackup=20260102-030405\r\nsize=0\r\n"));
}

TEST(BackupNamesTest, LongLeafIsCutAtACharacterBoundary) {
  std::string leaf;
  for (int i = 0; i < 100; ++i) leaf += "\xea\xb0\x80";  // U+AC00, three bytes each
  leaf += ".jpg";
  const std::string name = metadata::BackupName("20260102-030405", 99, leaf);
  // The 7 leaves room for the .xqinfo suffix within a 255-byte file name. The stamp with _(99)
  // takes 20 bytes, so at most 228 are left for the 304-byte leaf, which is 76 whole characters.
  EXPECT_LE(name.size() + 7, 255u);
  EXPECT_EQ(name.rfind("20260102-030405_(99)", 0), 0u);
  const std::string cut = name.substr(20);
  EXPECT_EQ(cut.size() % 3, 0u);
  EXPECT_EQ(cut, leaf.substr(0, cut.size()));
  EXPECT_EQ(metadata::BackupName("20260102-030405", 1, "a.jpg"), "20260102-030405_a.jpg");
  EXPECT_EQ(metadata::BackupName("20260102-030405", 2, "a.jpg"), "20260102-030405_(2)a.jpg");
}

class BackupFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process's own data folder: the diagnostic log stays where its session began.
    data_ = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    // A failed ASSERT here keeps the test body from running and ends SetUp before it could delete
    // a path built from an empty root.
    ASSERT_FALSE(data_.empty());
    folder_ = data_ + "/Pellavo/MetaBackup";
    std::error_code ec;
    // No folder is made in its place: tests that need one call EnsureBackupFolder or WriteBackup.
    // A symlink left by another test is removed itself, not its target, and a missing folder is no
    // error.
    std::filesystem::remove_all(folder_, ec);
    work_ = testenv::MakeTempDir("backupwork");
  }
  // The time is set after the write, because writing would move it to now.
  void Own(const std::string& name, time_t mtime, const std::string& bytes = "b") {
    WriteBytes(folder_ + "/" + name, bytes);
    SetMtime(folder_ + "/" + name, mtime);
  }
  std::string data_, folder_, work_;
};

TEST_F(BackupFolderTest, WriterKeepsPreEditBytesAttributesAndRecordAndNumbersTheSameSecond) {
  const std::string file = work_ + "/photo.jpg";
  // Neither the text nor the length of the file on disk matches what is passed to WriteBackup, so
  // the checks show which of the two is kept; the attribute, by contrast, can only come from the
  // file.
  WriteBytes(file, "edited later");
  ASSERT_TRUE(SetAttr(file, "user.xdg.origin.url", "https://example.org/p"));
  std::vector<std::string> names;
  for (int round = 0; round < 3; ++round) {
    // A round that crossed a second leaves names of two stamps: each round starts empty.
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
    // The clock is read before the first write and after the second: equal seconds mean both share
    // a stamp, which is what forces the (2) name.
    const time_t start = std::time(nullptr);
    const char* why = nullptr;
    ASSERT_TRUE(metadata::WriteBackup(W(file), Bytes("before one"), "setdate", &why));
    ASSERT_TRUE(metadata::WriteBackup(W(file), Bytes("before two"), "setgps", &why));
    if (std::time(nullptr) == start) break;
    ASSERT_NE(round, 2) << "three rounds crossed a second";
  }
  const metadata::BackupInventory inv = metadata::InventoryBackups();
  ASSERT_GE(inv.files, 2);
  std::string first, second;
  // The stamp is not known here, so it is taken from the (2) name found on disk; the record of
  // that backup contains the same text and is passed over.
  if (DIR* d = ::opendir(folder_.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string n = e->d_name;
      if (n.size() > 16 && n.find("_(2)photo.jpg") != std::string::npos && n.find(".xqinfo") == std::string::npos)
        second = n;
    }
    ::closedir(d);
  }
  ASSERT_FALSE(second.empty());
  first = second.substr(0, 15) + "_photo.jpg";
  EXPECT_EQ(ReadBytes(folder_ + "/" + first), "before one");
  EXPECT_EQ(ReadBytes(folder_ + "/" + second), "before two");
  EXPECT_EQ(GetAttr(folder_ + "/" + first, "user.xdg.origin.url"), "https://example.org/p");
  const std::string record = ReadBytes(folder_ + "/" + second + ".xqinfo");
  ASSERT_GE(record.size(), 2u);
  EXPECT_EQ(record.substr(0, 2), std::string("\xff\xfe", 2));
  std::u16string text;
  for (std::size_t i = 2; i + 1 < record.size(); i += 2)
    text.push_back(static_cast<char16_t>(static_cast<unsigned char>(record[i]) | (static_cast<unsigned char>(record[i + 1]) << 8)));
  const std::string ascii = plat::WideToUtf8(plat::Utf16ToWide(text));
  // Position 0 ties the four lines to the start of the record. Size 10 is the length of "before
  // two"; the file on disk has 12 bytes.
  EXPECT_EQ(ascii.find("original=" + file + "\r\noperation=setgps\r\nbackup=" + second.substr(0, 15) + "\r\nsize=10\r\n"), 0u)
      << ascii;
  int lines = 0;
  for (std::size_t p = 0; (p = ascii.find("\r\n", p)) != std::string::npos; p += 2) ++lines;
  EXPECT_EQ(lines, 6);
  EXPECT_EQ(StatOf(folder_).st_mode & 07777, 0700u);
}

TEST_F(BackupFolderTest, LinkedFolderIsRefused) {
  const std::string elsewhere = testenv::MakeTempDir("elsewhere");
  ::mkdir((data_ + "/Pellavo").c_str(), 0700);
  // The backup folder's own path is now a link to a real directory, so following it would work;
  // the refusal has to come from noticing the link.
  ASSERT_EQ(::symlink(elsewhere.c_str(), folder_.c_str()), 0);
  const std::string file = work_ + "/photo.jpg";
  WriteBytes(file, "x");
  const char* why = nullptr;
  EXPECT_FALSE(metadata::WriteBackup(W(file), Bytes("x"), "setdate", &why));
  EXPECT_STREQ(why, "backup-dir-failed");
  EXPECT_EQ(CountNamesWith(elsewhere, "_"), 0);
}

TEST_F(BackupFolderTest, WriteBeyondTheFileSizeLimitLeavesNoPartialBackup) {
  metadata::LoadConfig();
  ASSERT_FALSE(metadata::EnsureBackupFolder().empty());
  const std::string file = work_ + "/photo.jpg";
  WriteBytes(file, "x");
  // The limit is lowered in a child because it holds for the whole process, and a lowered hard
  // limit cannot be raised again without privilege.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write past 4096 bytes returns an error instead of killing the child;
    // the backup needs 100000.
    struct rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const char* why = "";
    const bool ok = metadata::WriteBackup(W(file), std::vector<std::uint8_t>(100000, 7), "setdate", &why);
    ::_exit(!ok && std::string(why) == "backup-write-failed" ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // Death by a signal fails here; an exit code of 1 means the backup succeeded or gave another
  // word.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(CountNamesWith(folder_, "photo.jpg"), 0);
}

TEST_F(BackupFolderTest, SweepRemovesOnlyOwnFilesOlderThanADay) {
  ASSERT_FALSE(metadata::EnsureBackupFolder().empty());
  const time_t now = std::time(nullptr);
  // Age comes from the modification time, not from the stamp in the name: "young" carries the same
  // 2025 stamp as "old" and stays. The five extra seconds keep the "day" case clear of the exact
  // limit.
  const struct {
    const char* name;
    time_t mtime;
    bool removed;
  } kCases[] = {
      {"20250101-000000_old.jpg", now - 25 * 3600, true},
      {"20250101-000000_old.jpg.xqinfo", now - 25 * 3600, true},
      {"20250101-000000_day.jpg", now - 24 * 3600 - 5, true},
      {"20250101-000000_young.jpg", now - 23 * 3600, false},
      {"20250101-000000_future.jpg", now + 3600, false},
      {"2025010-000000_seven.jpg", now - 48 * 3600, false},
      {"20250101_000000_under.jpg", now - 48 * 3600, false},
      {"holiday.jpg", now - 48 * 3600, false},
  };
  for (const auto& c : kCases) Own(c.name, c.mtime);
  const std::string folderLike = folder_ + "/20250101-000000_folder";
  ASSERT_EQ(::mkdir(folderLike.c_str(), 0700), 0);
  SetMtime(folderLike, now - 48 * 3600);
  LogCapture log;
  EXPECT_EQ(metadata::SweepExpiredBackups(), 3);
  for (const auto& c : kCases) EXPECT_EQ(Exists(folder_ + "/" + c.name), !c.removed) << c.name;
  EXPECT_TRUE(Exists(folderLike));
  EXPECT_TRUE(log.Has("backup purge removed=3")) << log.Text();
  // seen counts the 8 files, the directory, and the . and .. entries: 11. ours leaves out the
  // directory and the three foreign names: 5.
  EXPECT_TRUE(log.Has("backup judge scan=sweep seen=11 ours=5 expired=3 removed=3")) << log.Text();
}

TEST_F(BackupFolderTest, SweepWithoutFolderOrDataHome) {
  {
    LogCapture log;
    EXPECT_EQ(metadata::SweepExpiredBackups(), 0);
    // err=2 is ENOENT, as SetUp has removed the folder.
    EXPECT_TRUE(log.Has("backup judge scan=sweep skip reason=no-folder err=2")) << log.Text();
  }
  // Saved because both variables are unset below and later tests in the process need them; data_
  // already holds the other one.
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  LogCapture log;
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("HOME");
  EXPECT_EQ(metadata::SweepExpiredBackups(), 0);
  const char* why = nullptr;
  EXPECT_FALSE(metadata::WriteBackup(W(work_ + "/x"), Bytes("x"), "setdate", &why));
  EXPECT_STREQ(why, "backup-dir-failed");
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_DATA_HOME", data_.c_str(), 1);
  EXPECT_TRUE(log.Has("backup judge scan=sweep skip reason=no-localappdata")) << log.Text();
}

TEST_F(BackupFolderTest, InventoryCountsRecordsInBytesOnlyAndGpsFromTheRecord) {
  ASSERT_FALSE(metadata::EnsureBackupFolder().empty());
  const time_t now = std::time(nullptr);
  Own("20260101-000000_a.jpg", now, std::string(100, 'a'));
  const std::vector<std::uint8_t> gps =
      metadata::BackupRecord(L"/x/a.jpg", "removegps", "20260101-000000", 100, false, 0, 0);
  Own("20260101-000000_a.jpg.xqinfo", now, std::string(gps.begin(), gps.end()));
  Own("20260101-000000_b.jpg", now, std::string(50, 'b'));
  const std::vector<std::uint8_t> date =
      metadata::BackupRecord(L"/x/b.jpg", "setdate", "20260101-000000", 50, false, 0, 0);
  Own("20260101-000000_b.jpg.xqinfo", now, std::string(date.begin(), date.end()));
  Own("20260101-000000_c.jpg", now, std::string(10, 'c'));  // no record
  Own("foreign.jpg", now, std::string(1000, 'f'));
  LogCapture log;
  const metadata::BackupInventory inv = metadata::InventoryBackups();
  EXPECT_EQ(inv.files, 3);
  // Comes from operation=removegps in the first record; a backup without a record, like c, does
  // not count.
  EXPECT_EQ(inv.gps, 1);
  // Records add to the bytes but not to the file count: 100 + 50 + 10 = 160 for the backups, plus
  // both records. The foreign 1000 bytes stay out.
  EXPECT_EQ(inv.bytes, 160u + gps.size() + date.size());
  EXPECT_TRUE(log.Has("backup judge scan=inventory seen=8 ours=5 files=3 gps=1 ")) << log.Text();
}

TEST_F(BackupFolderTest, PurgeDeletesOwnFilesAndCountsBackupsOnly) {
  ASSERT_FALSE(metadata::EnsureBackupFolder().empty());
  const time_t now = std::time(nullptr);
  Own("20260101-000000_a.jpg", now);
  Own("20260101-000000_a.jpg.xqinfo", now);
  Own("20260101-000000_b.jpg", now);
  Own("keep.txt", now);
  LogCapture log;
  const metadata::PurgeResult first = metadata::PurgeBackupsNow();
  // Three files go, but the record is not counted.
  EXPECT_EQ(first.deleted, 2);
  EXPECT_EQ(first.failed, 0);
  EXPECT_TRUE(Exists(folder_ + "/keep.txt"));
  EXPECT_EQ(CountNamesWith(folder_, "20260101"), 0);
  const metadata::PurgeResult second = metadata::PurgeBackupsNow();
  EXPECT_EQ(second.deleted, 0);
  EXPECT_EQ(second.failed, 0);
  // Unlike the deleted figure, ours includes the record: 3 of the 6 entries seen, with . and ..
  // among the six.
  EXPECT_TRUE(log.Has("backup judge scan=purge-now seen=6 ours=3")) << log.Text();
  EXPECT_TRUE(log.Has("backup purge-now deleted=2 failed=0")) << log.Text();
}

}  // namespace
