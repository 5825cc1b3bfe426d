// The edit pipeline over real files: a date set through it lands verified with a backup of the
// old bytes; every refusal up to the safe write (no change, verification, backup, a file saved
// meanwhile, corrupt XMP, an archive path) leaves the file, its time and its inode, and writes
// no backup and no temporary file; time-only sets only the last-write time; a read-only file
// stays read-only; one "editmeta" line per edit; the backup is the old inode on the backup
// folder's file system and a copy on another or for a photo with a second name, and a copy of
// its own after a failed replacement.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "platform/text/text.h"
#include "tests/metadata/edit/metaedit_fixtures.h"
#include "tests/metadata/side_fixtures.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"
#include "viewer/metadata/backup/edit_backup.h"
#include "viewer/metadata/edit/tag_edit.h"
#include "viewer/metadata/exif_panel.h"
#include "viewer/metadata/pipeline/edit_pipeline.h"
#include "viewer/metadata/sideinfo/side_internal.h"

namespace {

using namespace sidefix;

std::wstring W(const std::string& s) { return plat::Utf8ToWide(s); }

int DenyRename(const char*, const char*) {
  errno = EACCES;
  return -1;
}
struct RenameGuard {
  ~RenameGuard() { metadata::SetRenameCallForTest(nullptr); }
};

editfix::Bytes Ascii(const std::string& s) {
  editfix::Bytes b = editfix::Text(s);
  b.push_back(0);
  return b;
}

// Sets DateTimeOriginal to the text (19 characters keep the value's size).
metadata::RecordEdit SetOriginal(const std::string& text) {
  return [text](const metadata::EditSource& src, metadata::EditPlan& plan, const char** why) {
    metadata::TagChanges c;
    c.exif.push_back({0x9003, 2, 20, Ascii(text)});
    return metadata::RecordTagChanges(src, c, plan, why);
  };
}

class EditPipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* data = std::getenv("XDG_DATA_HOME");
    ASSERT_TRUE(data && *data);
    backups_ = std::string(data) + "/Pellavo/MetaBackup";
    std::error_code ec;
    std::filesystem::remove_all(backups_, ec);
    dir_ = testenv::MakeTempDir("editpipeline");
    file_ = dir_ + "/photo.jpg";
    const editfix::Bytes block = editfix::DateBlock();
    const editfix::Bytes jpeg = editfix::Jpeg(&block);
    original_.assign(jpeg.begin(), jpeg.end());
    WriteBytes(file_, original_);
    SetMtime(file_, 1425427200);
    metadata::BackupEnabled().store(true);
  }
  void TearDown() override { metadata::BackupEnabled().store(true); }
  int BackupFiles() { return CountNamesWith(backups_, "_photo.jpg"); }
  // The one backup file (not its record) in the backup folder, or empty.
  std::string BackupPath() {
    std::string found;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(backups_, ec)) {
      const std::string name = e.path().filename().string();
      if (name.size() > 16 && name.find(".xqinfo") == std::string::npos) found = e.path().string();
    }
    return found;
  }
  // The file as it was: bytes, time, inode; no temporary file.
  void ExpectUntouched(ino_t inode) {
    EXPECT_EQ(ReadBytes(file_), original_);
    EXPECT_EQ(StatOf(file_).st_mtime, 1425427200);
    EXPECT_EQ(StatOf(file_).st_ino, inode);
    EXPECT_EQ(CountNamesWith(dir_, ".xqtmp"), 0);
  }
  std::string dir_, file_, backups_, original_;
};

TEST_F(EditPipelineTest, AnEditLandsVerifiedWithABackupOfTheOldBytes) {
  LogCapture log;
  const ino_t inode = StatOf(file_).st_ino;
  const metadata::EditResult r = metadata::RunEdit(W(file_), "setdate", nullptr, SetOriginal("2021:05:06 07:08:09"));
  EXPECT_EQ(r.code, 0);
  EXPECT_STREQ(r.detail, "ok");
  EXPECT_NE(StatOf(file_).st_ino, inode);
  EXPECT_EQ(StatOf(file_).st_mtime, 1425427200);
  const std::string now = ReadBytes(file_);
  EXPECT_EQ(now.size(), original_.size());
  EXPECT_NE(now.find("2021:05:06 07:08:09"), std::string::npos);
  EXPECT_EQ(BackupFiles(), 2);  // the backup and its record
  bool found = false;
  for (const auto& e : std::filesystem::directory_iterator(backups_)) {
    const std::string name = e.path().filename().string();
    if (name.size() > 16 && name.find(".xqinfo") == std::string::npos) {
      EXPECT_EQ(ReadBytes(e.path().string()), original_);
      found = true;
    }
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(CountNamesWith(dir_, ".xqtmp"), 0);
  EXPECT_TRUE(log.Has("[editmeta] setdate ok (ok) " + file_)) << log.Text();
  if (testtool::RequireTool("exiftool")) {
    int status = 0;
    EXPECT_EQ(testtool::Run("exiftool -s3 -DateTimeOriginal '" + file_ + "'", &status), "2021:05:06 07:08:09\n");
  }
}

TEST_F(EditPipelineTest, RefusalsLeaveTheFileAndWriteNoBackup) {
  const struct {
    const char* name;
    metadata::RecordEdit record;
    const char* file;   // the path edited, when not the photo
    bool linkBackups;   // the backup folder is a link
    bool saveMeanwhile; // another program writes the file while the edit records
    int code;
    const char* word;
  } kCases[] = {
      {"the same date", SetOriginal("2020:01:02 03:04:05"), nullptr, false, false, 1, "no-change"},
      {"an image that does not read back as planned",
       [](const metadata::EditSource& src, metadata::EditPlan& plan, const char** why) {
         const int code = SetOriginal("2021:05:06 07:08:09")(src, plan, why);
         plan.expected.push_back({1, 0x9003, 2, 20, Ascii("1999:09:09 09:09:09")});
         return code;
       },
       nullptr, false, false, 3, nullptr},
      {"a linked backup folder", SetOriginal("2021:05:06 07:08:09"), nullptr, true, false, 5, "backup-dir-failed"},
      {"a save by another program", SetOriginal("2021:05:06 07:08:09"), nullptr, false, true, 5, "changed-meanwhile"},
      {"an archive entry", SetOriginal("2021:05:06 07:08:09"), "/pics/a.zip::photo.jpg", false, false, 2,
       "virtual-path"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteBytes(file_, original_);
    SetMtime(file_, 1425427200);
    std::error_code ec;
    std::filesystem::remove_all(backups_, ec);
    if (c.linkBackups) {
      std::filesystem::create_directories(dir_ + "/elsewhere");
      std::filesystem::create_directories(std::filesystem::path(backups_).parent_path());
      std::filesystem::create_directory_symlink(dir_ + "/elsewhere", backups_);
    }
    const ino_t inode = StatOf(file_).st_ino;
    const std::string path = c.file ? c.file : file_;
    metadata::RecordEdit record = c.record;
    if (c.saveMeanwhile) {
      record = [&](const metadata::EditSource& src, metadata::EditPlan& plan, const char** why) {
        WriteBytes(file_, original_);  // same bytes and size, a new time
        SetMtime(file_, 1425427300);
        return c.record(src, plan, why);
      };
    }
    const metadata::EditResult r = metadata::RunEdit(W(path), "setdate", nullptr, record);
    EXPECT_EQ(r.code, c.code);
    if (c.word) {
      EXPECT_STREQ(r.detail, c.word);
    }
    EXPECT_STRNE(r.detail, "");
    if (c.saveMeanwhile) {
      SetMtime(file_, 1425427200);
    }
    ExpectUntouched(inode);
    EXPECT_EQ(BackupFiles(), 0);
    EXPECT_EQ(CountNamesWith(dir_ + "/elsewhere", "photo"), 0);
    std::filesystem::remove(backups_, ec);
  }
}

TEST_F(EditPipelineTest, CorruptXmpIsRefusedBeforeAnythingIsRecorded) {
  const editfix::Bytes block = editfix::DateBlock();
  editfix::Bytes xmp = editfix::Text("http://ns.adobe.com/xap/1.0/");
  xmp.push_back(0);
  editfix::Append(xmp, editfix::Text("<x:xmpmeta a='"));
  xmp.push_back(0);
  editfix::Append(xmp, editfix::Text("'/>"));
  const editfix::Bytes jpeg = editfix::Jpeg(&block, {editfix::Segment(0xE1, xmp)});
  original_.assign(jpeg.begin(), jpeg.end());
  WriteBytes(file_, original_);
  SetMtime(file_, 1425427200);
  const ino_t inode = StatOf(file_).st_ino;
  bool recorded = false;
  const metadata::EditResult r = metadata::RunEdit(W(file_), "setgps", nullptr,
                                                   [&](const metadata::EditSource&, metadata::EditPlan&, const char**) {
                                                     recorded = true;
                                                     return 0;
                                                   });
  EXPECT_EQ(r.code, 3);
  EXPECT_STREQ(r.detail, "xmp-corrupt");
  EXPECT_FALSE(recorded);
  ExpectUntouched(inode);
}

TEST_F(EditPipelineTest, AnEmptyEditWithAFileTimeSetsOnlyTheTime) {
  const ino_t inode = StatOf(file_).st_ino;
  const std::int64_t when = (1552576166LL + 11644473600LL) * 10000000LL;  // 2019-03-14 15:09:26 UTC
  const metadata::EditResult r = metadata::RunEdit(W(file_), "setdate", &when, SetOriginal("2020:01:02 03:04:05"));
  EXPECT_EQ(r.code, 0);
  EXPECT_STREQ(r.detail, "time-only");
  EXPECT_EQ(ReadBytes(file_), original_);
  EXPECT_EQ(StatOf(file_).st_ino, inode);
  EXPECT_EQ(StatOf(file_).st_mtime, 1552576166);
  EXPECT_EQ(BackupFiles(), 0);
  const metadata::EditResult gone = metadata::RunEdit(W(dir_ + "/gone.jpg"), "setdate", &when, SetOriginal("x"));
  EXPECT_EQ(gone.code, 5);
  EXPECT_STREQ(gone.detail, "read-failed");
}

TEST_F(EditPipelineTest, ACommitGivesTheFileTimeAndKeepsAReadOnlyFileReadOnly) {
  ASSERT_EQ(::chmod(file_.c_str(), 0444), 0);
  metadata::BackupEnabled().store(false);
  const std::int64_t when = (1552576166LL + 11644473600LL) * 10000000LL;
  const metadata::EditResult r = metadata::RunEdit(W(file_), "setdate", &when, SetOriginal("2021:05:06 07:08:09"));
  EXPECT_EQ(r.code, 0);
  EXPECT_STREQ(r.detail, "ok");
  EXPECT_EQ(StatOf(file_).st_mode & 07777, 0444u);
  EXPECT_EQ(StatOf(file_).st_mtime, 1552576166);
  EXPECT_NE(ReadBytes(file_).find("2021:05:06 07:08:09"), std::string::npos);
  EXPECT_EQ(BackupFiles(), 0);  // backups off
}

TEST(EditResultTest, CodeWords) {
  const char* const kWords[] = {"ok", "nochange", "unsupported", "parse", "toolarge", "io"};
  for (int code = 0; code < 6; ++code) EXPECT_STREQ(metadata::CodeWord(code), kWords[code]);
  EXPECT_STREQ(metadata::CodeWord(6), "?");
  EXPECT_STREQ(metadata::CodeWord(-1), "?");
}

// On the backup folder's file system the backup is the old inode itself: after the edit it is
// that inode's only name, private, and timed from the backup, not from the photo's old time.
TEST_F(EditPipelineTest, TheBackupIsTheOldInodeMadePrivateAndTimedFromTheEdit) {
  std::filesystem::create_directories(backups_);
  if (StatOf(dir_).st_dev != StatOf(backups_).st_dev) GTEST_SKIP() << "backups on another file system";
  ::chmod(file_.c_str(), 0644);
  const ino_t inode = StatOf(file_).st_ino;
  const time_t start = std::time(nullptr);
  const metadata::EditResult r = metadata::RunEdit(W(file_), "setdate", nullptr, SetOriginal("2021:05:06 07:08:09"));
  ASSERT_EQ(r.code, 0) << r.detail;
  const std::string backup = BackupPath();
  ASSERT_FALSE(backup.empty());
  const struct stat st = StatOf(backup);
  EXPECT_EQ(st.st_ino, inode);
  EXPECT_EQ(st.st_nlink, 1u);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_GE(st.st_mtime, start - 1);
  EXPECT_EQ(ReadBytes(backup), original_);
  EXPECT_NE(ReadBytes(file_), original_);
  EXPECT_EQ(StatOf(file_).st_mode & 07777, 0644u);
  EXPECT_EQ(StatOf(file_).st_mtime, 1425427200);
  // A later edit of the photo in place reaches only the photo.
  WriteBytes(file_, "written in place later");
  EXPECT_EQ(ReadBytes(backup), original_);
}

// A photo with a second name keeps that name's inode out of the backup folder: the backup is a
// copy, and later writes through the other name never reach it.
// The result says that the other name keeps the old picture.
TEST_F(EditPipelineTest, APhotoWithAnotherNameGetsACopiedBackup) {
  const std::string other = dir_ + "/other-name.jpg";
  ASSERT_EQ(::link(file_.c_str(), other.c_str()), 0);
  const ino_t inode = StatOf(file_).st_ino;
  LogCapture log;
  const metadata::EditResult r = metadata::RunEdit(W(file_), "setdate", nullptr, SetOriginal("2021:05:06 07:08:09"));
  ASSERT_EQ(r.code, 0) << r.detail;
  EXPECT_EQ(r.otherNames, 1u);
  EXPECT_TRUE(log.Has("[editmeta] setdate links-split others=1 " + file_)) << log.Text();
  EXPECT_EQ(ReadBytes(other), original_);
  const std::string backup = BackupPath();
  ASSERT_FALSE(backup.empty());
  EXPECT_NE(StatOf(backup).st_ino, inode);
  EXPECT_EQ(StatOf(other).st_ino, inode);
  EXPECT_EQ(StatOf(other).st_nlink, 1u);
  WriteBytes(other, "written in place later");
  EXPECT_EQ(ReadBytes(backup), original_);
}

// Another program renames its own picture over the photo after the last look and before the new
// file takes the name: that picture keeps the name, the edit fails, and nothing is left behind.
std::string g_newcomer;
void SwapInNewcomer(const char* target) { ASSERT_EQ(::rename(g_newcomer.c_str(), target), 0); }
struct HookGuard {
  ~HookGuard() { metadata::SetBeforeMoveHookForTest(nullptr); }
};

TEST_F(EditPipelineTest, APictureRenamedInBeforeTheReplacementKeepsItsName) {
  HookGuard guard;
  for (const bool backups : {true, false}) {
    SCOPED_TRACE(backups);
    metadata::BackupEnabled().store(backups);
    std::error_code ec;
    std::filesystem::remove_all(backups_, ec);
    WriteBytes(file_, original_);
    g_newcomer = dir_ + "/saved-elsewhere.jpg";
    WriteBytes(g_newcomer, "another program's picture");
    const ino_t newcomer = StatOf(g_newcomer).st_ino;
    metadata::SetBeforeMoveHookForTest(SwapInNewcomer);
    LogCapture log;
    const metadata::EditResult r = metadata::RunEdit(W(file_), "setdate", nullptr, SetOriginal("2021:05:06 07:08:09"));
    metadata::SetBeforeMoveHookForTest(nullptr);
    EXPECT_EQ(r.code, 5);
    EXPECT_STREQ(r.detail, "changed-meanwhile");
    EXPECT_EQ(ReadBytes(file_), "another program's picture");
    EXPECT_EQ(StatOf(file_).st_ino, newcomer);
    EXPECT_EQ(CountNamesWith(dir_, ".xqtmp"), 0);
    EXPECT_TRUE(log.Has("replace FAIL changed-meanwhile")) << log.Text();
    // The backup, when on, still holds the photo as it was loaded.
    if (backups) {
      EXPECT_EQ(ReadBytes(BackupPath()), original_);
    }
  }
}

// A JPEG is read only up to its scan; the scan reaches the new file and the backup from the
// file itself, byte for byte.
TEST_F(EditPipelineTest, AJpegsScanIsCopiedFromTheFileNotLoaded) {
  std::string big = original_;
  big.insert(big.size() - 2, std::string(3u << 20, '\x5a'));
  WriteBytes(file_, big);
  metadata::EditSource src;
  const char* why = "";
  ASSERT_EQ(metadata::LoadForEdit(W(file_), src, &why), 0) << why;
  EXPECT_TRUE(src.Partial());
  EXPECT_LT(src.bytes.size(), 65536u);
  EXPECT_EQ(src.fileSize, big.size());
  const metadata::EditResult r = metadata::RunEdit(W(file_), "setdate", nullptr, SetOriginal("2021:05:06 07:08:09"));
  ASSERT_EQ(r.code, 0) << r.detail;
  const std::string now = ReadBytes(file_);
  ASSERT_EQ(now.size(), big.size());
  EXPECT_NE(now.find("2021:05:06 07:08:09"), std::string::npos);
  EXPECT_EQ(now.substr(src.bytes.size()), big.substr(src.bytes.size()));
  EXPECT_EQ(ReadBytes(BackupPath()), big);
}

// A replacement that fails after the backup leaves the photo as it was and the backup a file of
// its own: later writes to the photo never reach it.
TEST_F(EditPipelineTest, AFailedReplacementLeavesTheBackupACopyOfItsOwn) {
  RenameGuard guard;
  metadata::SetRenameCallForTest(DenyRename);
  const ino_t inode = StatOf(file_).st_ino;
  const metadata::EditResult r = metadata::RunEdit(W(file_), "setdate", nullptr, SetOriginal("2021:05:06 07:08:09"));
  metadata::SetRenameCallForTest(nullptr);
  EXPECT_EQ(r.code, 5);
  ExpectUntouched(inode);
  EXPECT_EQ(StatOf(file_).st_nlink, 1u);
  const std::string backup = BackupPath();
  ASSERT_FALSE(backup.empty());
  EXPECT_EQ(BackupFiles(), 2);
  EXPECT_EQ(CountNamesWith(backups_, ".xqtmp"), 0);
  EXPECT_NE(StatOf(backup).st_ino, inode);
  EXPECT_EQ(StatOf(backup).st_mode & 07777, 0600u);
  EXPECT_EQ(ReadBytes(backup), original_);
  WriteBytes(file_, "written in place later");
  EXPECT_EQ(ReadBytes(backup), original_);
}

// A photo on another file system than the backup folder gets a copied backup.
TEST_F(EditPipelineTest, APhotoOnAnotherFileSystemGetsACopiedBackup) {
  std::filesystem::create_directories(backups_);
  struct stat shm{};
  if (::stat("/dev/shm", &shm) != 0 || shm.st_dev == StatOf(backups_).st_dev || ::access("/dev/shm", W_OK) != 0)
    GTEST_SKIP() << "no second file system";
  const std::string other = "/dev/shm/pellavo-editpipeline-" + std::to_string(::getpid());
  std::filesystem::create_directories(other);
  const std::string photo = other + "/photo.jpg";
  WriteBytes(photo, original_);
  const ino_t inode = StatOf(photo).st_ino;
  const metadata::EditResult r = metadata::RunEdit(W(photo), "setdate", nullptr, SetOriginal("2021:05:06 07:08:09"));
  EXPECT_EQ(r.code, 0) << r.detail;
  const std::string backup = BackupPath();
  ASSERT_FALSE(backup.empty());
  EXPECT_NE(StatOf(backup).st_ino, inode);
  EXPECT_EQ(StatOf(backup).st_mode & 07777, 0600u);
  EXPECT_EQ(ReadBytes(backup), original_);
  EXPECT_NE(ReadBytes(photo), original_);
  std::error_code ec;
  std::filesystem::remove_all(other, ec);
}

}  // namespace
