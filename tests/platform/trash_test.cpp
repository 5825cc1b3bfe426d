// The freedesktop Trash: trashing and restoring keep the file itself, records are read without
// trust, and the trash of another device is found at its mount's top.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/fs/trash.h"
#include "platform/text/text.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"

namespace {

// A path that can't be opened reads as an empty string, so comparing against the expected bytes
// also fails when the file is absent.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// lstat looks at the entry itself, so a symbolic link counts as present even when its target
// doesn't exist.
bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// File names on Linux are bytes, while the platform calls take wide strings. W and U have to be
// exact inverses even for bytes that aren't UTF-8: the first test sends a name with 0xFF through
// both and compares it byte for byte.
std::wstring W(const std::string& s) { return plat::PathFromOs(s); }
std::string U(const std::wstring& s) { return plat::PathToOs(s); }

std::string HomeTrash() { return U(plat::HomeTrashDir()); }

}  // namespace

// Checks that trashing and restoring move the file rather than copy it. Inode, nanosecond
// modification time, mode and contents are recorded or set up front and compared after the round
// trip, since a copy would get a new inode.
TEST(Trash, TrashAndUndeleteKeepTheSameFile) {
  const std::string dir = testenv::MakeTempDir("trash");
  // A name with a space, a percent sign and a byte that is not UTF-8.
  const std::string path = dir + "/a b%\xff.jpg";
  WriteAll(path, "picture bytes");
  chmod(path.c_str(), 0640);
  // The first entry is the access time, the second the modification time. The odd 123456789
  // nanoseconds would be lost by anything that puts the time back in whole seconds or
  // microseconds.
  struct timespec times[2] = {{1000000000, 0}, {1000000000, 123456789}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
  const plat::FileIdentity before = plat::ReadFileIdentity(W(path));
  ASSERT_TRUE(before.valid);

  plat::TrashItem item;
  int err = 0;
  ASSERT_TRUE(plat::TrashFile(W(path), &item, &err)) << err;
  EXPECT_EQ(U(item.trashDir), HomeTrash());
  EXPECT_EQ(U(item.name), "a b%\xff.jpg");
  EXPECT_FALSE(Exists(path));
  struct stat st {};
  ASSERT_EQ(stat(HomeTrash().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  const std::string info = ReadAll(U(item.InfoPath()));
  // rfind with start position 0 can match only at the very beginning, so a result of 0 means
  // "starts with". The date's value is left out because it depends on the clock.
  EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + plat::PercentEncodePath(path) + "\nDeletionDate=", 0), 0u) << info;
  // Checks the escapes literally, without relying on PercentEncodePath: the space becomes %20, the
  // percent sign %25 and the raw byte 0xFF becomes %FF.
  EXPECT_NE(info.find("a%20b%25%FF.jpg"), std::string::npos) << info;

  // The record reads back as the same path, dated within the last minute.
  plat::TrashRecord record;
  ASSERT_TRUE(plat::ParseTrashInfo(info, "", &record));
  EXPECT_EQ(record.formerPath, W(path));
  EXPECT_TRUE(record.fromRecord);
  // File times count units of 100 ns, so 600000000 units are 60 seconds.
  EXPECT_LT(plat::PreciseFileTimeNow() - record.deletedTime, 600000000ull);

  ASSERT_EQ(plat::UndeleteTrashItem(item, W(path), &err), plat::UndeleteResult::Restored) << err;
  const plat::FileIdentity after = plat::ReadFileIdentity(W(path));
  EXPECT_TRUE(plat::SameFile(before, after));
  EXPECT_EQ(after.inode, before.inode);
  EXPECT_EQ(after.mtimeNsec, 123456789);
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(ReadAll(path), "picture bytes");
  EXPECT_FALSE(Exists(U(item.InfoPath())));
  EXPECT_FALSE(Exists(U(item.FilePath())));
}

// The source file is written again before each call because trashing moves it away. The names then
// run x.png, x.png.2, and, with .3 held by the stray file, x.png.4.
TEST(Trash, ClashingNamesGetNumberedAndAStrayDataFileIsNotReplaced) {
  const std::string dir = testenv::MakeTempDir("clash");
  WriteAll(dir + "/x.png", "one");
  plat::TrashItem first, second, third;
  ASSERT_TRUE(plat::TrashFile(W(dir + "/x.png"), &first, nullptr));
  WriteAll(dir + "/x.png", "two");
  ASSERT_TRUE(plat::TrashFile(W(dir + "/x.png"), &second, nullptr));
  EXPECT_EQ(first.name, L"x.png");
  EXPECT_EQ(second.name, L"x.png.2");
  // A data file whose record is gone still holds its name: the record made for it goes again.
  WriteAll(HomeTrash() + "/files/x.png.3", "stray");
  WriteAll(dir + "/x.png", "three");
  ASSERT_TRUE(plat::TrashFile(W(dir + "/x.png"), &third, nullptr));
  EXPECT_EQ(third.name, L"x.png.4");
  EXPECT_EQ(ReadAll(HomeTrash() + "/files/x.png.3"), "stray");
  // A record left behind here would pair the stray data file with a path it never came from.
  EXPECT_FALSE(Exists(HomeTrash() + "/info/x.png.3.trashinfo"));
  EXPECT_EQ(ReadAll(U(third.FilePath())), "three");
}

TEST(Trash, AnythingAtTheFormerPathCollidesAndTheItemStays) {
  const std::string dir = testenv::MakeTempDir("collide");
  WriteAll(dir + "/c.jpg", "c");
  plat::TrashItem item;
  ASSERT_TRUE(plat::TrashFile(W(dir + "/c.jpg"), &item, nullptr));
  // The link points nowhere, so a check that follows links would report the path as free. The
  // restore must notice the link itself and must not replace it.
  ASSERT_EQ(symlink("/nonexistent/target", (dir + "/c.jpg").c_str()), 0);  // dangling
  EXPECT_EQ(plat::UndeleteTrashItem(item, W(dir + "/c.jpg"), nullptr), plat::UndeleteResult::Collide);
  EXPECT_TRUE(Exists(U(item.FilePath())));
  EXPECT_TRUE(Exists(U(item.InfoPath())));
  // With the link gone, the same item can be used again: a collision leaves both its data file and
  // its record in place, so a later restore to another path still works.
  unlink((dir + "/c.jpg").c_str());
  // Restoring into a folder that went away makes the folder again.
  const std::string nested = dir + "/gone/deeper/c.jpg";
  EXPECT_EQ(plat::UndeleteTrashItem(item, W(nested), nullptr), plat::UndeleteResult::Restored);
  EXPECT_EQ(ReadAll(nested), "c");
  // The restore before this one used up the item, so there is no data file left to bring back, and
  // the answer is Missing rather than Collide.
  EXPECT_EQ(plat::UndeleteTrashItem(item, W(dir + "/again.jpg"), nullptr), plat::UndeleteResult::Missing);
}

TEST(Trash, RecordsAreReadWithoutTrust) {
  // One record text and what parsing it must give. The path and dated fields are compared only
  // when ok is true; dated is held against the record's fromRecord flag, which is false when the
  // path is good but the date is absent or unreadable.
  struct Case {
    const char* name;
    std::string text;
    bool ok;
    const char* path;
    bool dated;
  };
  // Each refused text has one thing wrong with it. The oversized one, for example, is a valid
  // record followed by a comment line of 70000 characters, so only its length can be the reason.
  // In the accepted escape case, %C3%A9%20x.jpg decodes to the two bytes C3 A9, a space and x.jpg.
  const Case cases[] = {
      {"plain", "[Trash Info]\nPath=/d/a.jpg\nDeletionDate=2024-03-05T10:20:30\n", true, "/d/a.jpg", true},
      {"crlf and escapes", "[Trash Info]\r\nPath=/d/%C3%A9%20x.jpg\r\nDeletionDate=2024-03-05T10:20:30\r\n", true,
       "/d/\xc3\xa9 x.jpg", true},
      {"relative under a top", "[Trash Info]\nPath=sub/a.jpg\nDeletionDate=2024-03-05T10:20:30\n", true,
       "/mnt/usb/sub/a.jpg", true},
      {"bad date is undated", "[Trash Info]\nPath=/d/a.jpg\nDeletionDate=yesterday\n", true, "/d/a.jpg", false},
      {"no date is undated", "[Trash Info]\nPath=/d/a.jpg\n", true, "/d/a.jpg", false},
      {"headerless", "Path=/d/a.jpg\nDeletionDate=2024-03-05T10:20:30\n", false, "", false},
      {"other group first", "[Desktop Entry]\nPath=/d/a.jpg\n", false, "", false},
      {"bad escape", "[Trash Info]\nPath=/d/%G1.jpg\n", false, "", false},
      {"cut escape", "[Trash Info]\nPath=/d/a%2\n", false, "", false},
      {"escaped NUL", "[Trash Info]\nPath=/d/a%00b\n", false, "", false},
      {"no path", "[Trash Info]\nDeletionDate=2024-03-05T10:20:30\n", false, "", false},
      {"oversized", "[Trash Info]\nPath=/d/a.jpg\n#" + std::string(70000, 'x') + "\n", false, "", false},
  };
  for (const Case& c : cases) {
    plat::TrashRecord r;
    // Only the relative case gets a top folder: /mnt/usb joined with sub/a.jpg gives
    // /mnt/usb/sub/a.jpg. The others pass an empty top, as for the home trash, where paths have to
    // be absolute.
    const std::string top = std::string(c.name) == "relative under a top" ? "/mnt/usb" : "";
    EXPECT_EQ(plat::ParseTrashInfo(c.text, top, &r), c.ok) << c.name;
    if (!c.ok) continue;
    EXPECT_EQ(U(r.formerPath), c.path) << c.name;
    EXPECT_EQ(r.fromRecord, c.dated) << c.name;
  }
  // A relative path in the home trash has no top to stand on.
  plat::TrashRecord r;
  EXPECT_FALSE(plat::ParseTrashInfo("[Trash Info]\nPath=sub/a.jpg\n", "", &r));
}

// A wanted name also matches longer names that begin with it: asking for keep.jpg brings
// keep.jpg.xmp too, but not other.jpg.
TEST(Trash, ListingOpensOnlyTheWantedNames) {
  const std::string dir = testenv::MakeTempDir("list");
  for (const char* n : {"keep.jpg", "other.jpg", "keep.jpg.xmp"}) {
    WriteAll(dir + "/" + n, n);
    ASSERT_TRUE(plat::TrashFile(W(dir + "/" + n), nullptr, nullptr));
  }
  // Damaged records of wanted names are skipped; a symlinked record is not followed.
  WriteAll(HomeTrash() + "/info/keep.jpg.7.trashinfo", "garbage");
  ASSERT_EQ(symlink((HomeTrash() + "/info/other.jpg.trashinfo").c_str(),
                    (HomeTrash() + "/info/keep.jpg.8.trashinfo").c_str()),
            0);
  std::vector<plat::TrashRecord> records;
  plat::TrashScanStats stats;
  ASSERT_TRUE(plat::ListTrashRecords(plat::HomeTrashDir(), {L"keep.jpg"}, records, &stats));
  // Three records from trashing plus the garbage file and the link make five names. Two are read
  // (keep.jpg and keep.jpg.xmp), two are skipped (.7 and .8), and other.jpg is counted but not
  // opened. The totals hold only if the home trash was empty when the test began.
  EXPECT_EQ(stats.names, 5u);
  EXPECT_EQ(stats.read, 2u);
  EXPECT_EQ(stats.skipped, 2u);
  ASSERT_EQ(records.size(), 2u);
  for (const auto& r : records) EXPECT_EQ(U(r.formerPath).rfind(dir + "/keep.jpg", 0), 0u);
}

TEST(Trash, TrashListSeesTheItems) {
  ASSERT_TRUE(testtool::RequireTool("trash-list"));
  const std::string dir = testenv::MakeTempDir("oracle");
  WriteAll(dir + "/seen by trash-cli.jpg", "x");
  ASSERT_TRUE(plat::TrashFile(W(dir + "/seen by trash-cli.jpg"), nullptr, nullptr));
  // Standard error is merged into the output so that a failing run shows the tool's own message.
  const std::string out = testtool::Run("trash-list 2>&1");
  EXPECT_NE(out.find(dir + "/seen by trash-cli.jpg"), std::string::npos) << out;
}

TEST(Trash, TopDirComesFromTheMountOfTheSameDevice) {
  // Lines in the format of /proc/self/mountinfo: the third field is the device as major:minor, the
  // fifth the mount point. A space in a mount point is written there as the octal escape \040,
  // which has to be decoded before it is compared with a real path.
  const std::string info =
      "22 1 254:0 / / rw - ext4 /dev/root rw\n"
      "30 22 0:31 / /dev/shm rw - tmpfs tmpfs rw\n"
      "40 22 0:40 / /media/my\\040stick rw - vfat /dev/sdb1 rw\n"
      "41 22 254:0 /srv /media/my\\040stick/bind rw - ext4 /dev/root rw\n";
  EXPECT_EQ(plat::TopDirFromMountInfo(info, "/media/my stick/DCIM/a.jpg", makedev(0, 40)), "/media/my stick");
  EXPECT_EQ(plat::TopDirFromMountInfo(info, "/home/u/a.jpg", makedev(254, 0)), "/");
  // The path /dev/shmx begins with the letters of /dev/shm but isn't inside it, so mount points
  // must match on whole path components.
  EXPECT_EQ(plat::TopDirFromMountInfo(info, "/dev/shmx/a", makedev(254, 0)), "/");
  // A bind of the root device below the stick: the file's device picks the bind.
  EXPECT_EQ(plat::TopDirFromMountInfo(info, "/media/my stick/bind/a.jpg", makedev(254, 0)), "/media/my stick/bind");
  // No mount has device 9:9, so the deepest mount point containing the path is the answer. With no
  // mount lines at all the answer is empty.
  EXPECT_EQ(plat::TopDirFromMountInfo(info, "/media/my stick/bind/a.jpg", makedev(9, 9)), "/media/my stick/bind");
  EXPECT_EQ(plat::TopDirFromMountInfo("", "/a", makedev(1, 1)), "");
}

TEST(Trash, AnotherDeviceUsesTheTrashAtItsTop) {
  // /dev/shm is a tmpfs of its own on Debian; the test leaves it as it found it.
  struct stat shm {}, home {};
  const std::string uid = std::to_string(geteuid());
  const std::string own = "/dev/shm/.Trash-" + uid;
  // The test needs a device other than the one holding the test root. It also skips when either
  // trash folder already exists, because it creates both itself and removes them with their
  // contents at the end.
  if (stat("/dev/shm", &shm) != 0 || stat(testenv::Root().c_str(), &home) != 0 || shm.st_dev == home.st_dev ||
      access("/dev/shm", W_OK) != 0 || Exists(own) || Exists("/dev/shm/.Trash"))
    GTEST_SKIP() << "no separate writable tmpfs";
  // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
  // not a pointer to a literal.
  char tmpl[] = "/dev/shm/pellavo-trash-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  WriteAll(dir + "/far.jpg", "far");
  EXPECT_EQ(plat::TrashAvailability(W(dir + "/far.jpg")), 0);
  plat::TrashItem item;
  ASSERT_TRUE(plat::TrashFile(W(dir + "/far.jpg"), &item, nullptr));
  EXPECT_EQ(U(item.trashDir), own);
  // A trash folder at a mount's top stores paths relative to that top, so the leading "/dev/shm/"
  // is cut off. Searching with the newlines around the line makes sure an absolute path wouldn't
  // match.
  const std::string rel = dir.substr(std::string("/dev/shm/").size()) + "/far.jpg";
  EXPECT_NE(ReadAll(U(item.InfoPath())).find("\nPath=" + rel + "\n"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(lstat(own.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  std::vector<plat::TrashRecord> records;
  ASSERT_EQ(plat::TrashDirsForFolder(W(dir)), std::vector<std::wstring>{W(own)});
  ASSERT_TRUE(plat::ListTrashRecords(W(own), {L"far.jpg"}, records, nullptr));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(U(records[0].formerPath), dir + "/far.jpg");
  EXPECT_EQ(plat::UndeleteTrashItem(records[0].item, records[0].formerPath, nullptr), plat::UndeleteResult::Restored);
  EXPECT_EQ(ReadAll(dir + "/far.jpg"), "far");

  // A sticky shared .Trash takes the files into .Trash/$uid.
  ASSERT_EQ(mkdir("/dev/shm/.Trash", 01777), 0);
  // mkdir applies the umask to its mode: with 022, the requested 01777 would lose write permission
  // for group and others. chmod sets the full mode, sticky bit included.
  chmod("/dev/shm/.Trash", 01777);
  ASSERT_TRUE(plat::TrashFile(W(dir + "/far.jpg"), &item, nullptr));
  EXPECT_EQ(U(item.trashDir), "/dev/shm/.Trash/" + uid);
  EXPECT_EQ(plat::UndeleteTrashItem(item, W(dir + "/far.jpg"), nullptr), plat::UndeleteResult::Restored);
  system(("rm -rf '/dev/shm/.Trash' '" + own + "' '" + dir + "'").c_str());
}

TEST(Trash, SymlinkedTrashFoldersAreRefusedAndTheFileStays) {
  const std::string dir = testenv::MakeTempDir("linked");
  const std::string elsewhere = testenv::MakeTempDir("elsewhere");
  // Creates just the parent of the home trash, so that the trash folder's own name is still free
  // for the link. The symlink call fails if a real folder is already there.
  mkdir(U(plat::HomeTrashDir()).substr(0, HomeTrash().rfind('/')).c_str(), 0700);
  ASSERT_EQ(symlink(elsewhere.c_str(), HomeTrash().c_str()), 0);
  WriteAll(dir + "/s.jpg", "s");
  int err = 0;
  EXPECT_FALSE(plat::TrashFile(W(dir + "/s.jpg"), nullptr, &err));
  EXPECT_NE(err, 0);
  EXPECT_EQ(ReadAll(dir + "/s.jpg"), "s");
  EXPECT_EQ(plat::TrashAvailability(W(dir + "/s.jpg")), 1);
  std::vector<plat::TrashRecord> records;
  // Passes if the listing is refused or if it succeeds with nothing in it; what must not happen is
  // records coming back through the link.
  EXPECT_FALSE(plat::ListTrashRecords(plat::HomeTrashDir(), {}, records, nullptr) && !records.empty());
}

TEST(Trash, AvailabilityAndExplicitDeleteModes) {
  const std::string dir = testenv::MakeTempDir("modes");
  WriteAll(dir + "/p.jpg", "p");
  // TrashAvailability answers 0 when the path can go to the trash, 1 when there is no usable trash
  // for it, and 2 when the path is empty or not absolute.
  EXPECT_EQ(plat::TrashAvailability(L""), 2);
  EXPECT_EQ(plat::TrashAvailability(L"relative/p.jpg"), 2);
  EXPECT_EQ(plat::TrashAvailability(W(dir + "/p.jpg")), 0);
  setenv("PELLAVO_TEST_HOOKS", "1", 1);
  setenv("PELLAVO_TEST_NO_TRASH", "1", 1);
  EXPECT_EQ(plat::TrashAvailability(W(dir + "/p.jpg")), 1);
  // The environment belongs to the whole process, so both variables are taken out again before any
  // later code asks for the trash.
  unsetenv("PELLAVO_TEST_NO_TRASH");
  unsetenv("PELLAVO_TEST_HOOKS");

  plat::TrashItem item;
  ASSERT_TRUE(plat::DeletePath(W(dir + "/p.jpg"), plat::DeleteMode::Permanent, &item, nullptr));
  EXPECT_FALSE(Exists(dir + "/p.jpg"));
  // A permanent delete makes no trash item, so the caller's item keeps its empty name, and no
  // record appears in the home trash.
  EXPECT_TRUE(item.name.empty());
  EXPECT_FALSE(Exists(HomeTrash() + "/info/p.jpg.trashinfo"));
  mkdir((dir + "/tree").c_str(), 0755);
  WriteAll(dir + "/tree/in.jpg", "in");
  ASSERT_TRUE(plat::DeletePath(W(dir + "/tree"), plat::DeleteMode::Permanent, nullptr, nullptr));
  EXPECT_FALSE(Exists(dir + "/tree"));
  // A trash delete of a missing file fails; it never falls back to anything else.
  EXPECT_FALSE(plat::DeletePath(W(dir + "/none.jpg"), plat::DeleteMode::Trash, &item, nullptr));
}

TEST(Trash, ManyFilesInOneCallAnswerForEachAndComeBackTogether) {
  const std::string dir = testenv::MakeTempDir("many");
  std::vector<std::wstring> paths;
  for (int i = 0; i < 300; ++i) {
    const std::string p = dir + "/m" + std::to_string(i) + ".jpg";
    WriteAll(p, std::to_string(i));
    paths.push_back(W(p));
  }
  // Puts a failing path in the middle of the batch. Results are matched by position, so index 7
  // must report ENOENT while the files on either side of it still succeed.
  paths.insert(paths.begin() + 7, W(dir + "/missing.jpg"));
  std::vector<plat::TrashItem> items;
  std::vector<int> errors;
  const std::vector<bool> ok = plat::TrashFiles(paths, &items, &errors);
  ASSERT_EQ(ok.size(), paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    EXPECT_EQ(ok[i], i != 7) << i;
    EXPECT_EQ(errors[i], i == 7 ? ENOENT : 0) << i;
  }
  EXPECT_FALSE(Exists(HomeTrash() + "/info/missing.jpg.trashinfo"));
  // Items and paths are matched by index in the restore, so the failed entry has to leave both
  // lists. Afterwards index i is the file m<i>.jpg again, which is why the blocked m3.jpg is
  // checked at index 3.
  items.erase(items.begin() + 7);
  paths.erase(paths.begin() + 7);
  WriteAll(dir + "/m3.jpg", "in the way");
  std::vector<plat::FileIdentity> landed;
  std::vector<std::wstring> recordsLeft;
  // Because recordsLeft is passed, the records of restored files are not deleted but handed back
  // for the caller to remove with RemoveTrashRecords. Without it, as in the next test's batch
  // restore, the records are removed by the call itself.
  const std::vector<plat::UndeleteResult> back = plat::UndeleteTrashItems(items, paths, &landed, &recordsLeft);
  ASSERT_EQ(landed.size(), paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (i == 3) {
      // The collision keeps its item, and nothing landed.
      EXPECT_EQ(back[i], plat::UndeleteResult::Collide);
      EXPECT_FALSE(landed[i].valid);
      continue;
    }
    EXPECT_EQ(back[i], plat::UndeleteResult::Restored) << i;
    EXPECT_TRUE(plat::SameFile(items[i].identity, landed[i])) << i;
  }
  EXPECT_EQ(ReadAll(dir + "/m299.jpg"), "299");
  EXPECT_EQ(ReadAll(dir + "/m3.jpg"), "in the way");
  // The restored files' records wait for the caller, then go; the collision's record stays.
  ASSERT_EQ(recordsLeft.size(), 299u);
  for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_TRUE(Exists(U(items[i].InfoPath()))) << i;
  EXPECT_EQ(plat::RemoveTrashRecords(recordsLeft), 299u);
  // The second call finds the same records already gone and counts none: the result is the number
  // actually removed, not the number asked for.
  EXPECT_EQ(plat::RemoveTrashRecords(recordsLeft), 0u);
  for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(Exists(U(items[i].InfoPath())), i == 3) << i;
  std::vector<plat::TrashRecord> records;
  // An empty list of wanted names lists everything. Of the 300 items only the collided m3.jpg is
  // left.
  ASSERT_TRUE(plat::ListTrashRecords(plat::HomeTrashDir(), {}, records, nullptr));
  EXPECT_EQ(records.size(), 1u);
}

TEST(Trash, ARecordOfAKnownItemIsReadOnlyWhenItsFileChanged) {
  const std::string dir = testenv::MakeTempDir("known");
  WriteAll(dir + "/k.jpg", "mine");
  plat::TrashItem item;
  ASSERT_TRUE(plat::TrashFile(W(dir + "/k.jpg"), &item, nullptr));
  EXPECT_EQ(U(item.formerPath), dir + "/k.jpg");
  // The record on disk now names another place; the file is still the one that went in.
  WriteAll(U(item.InfoPath()), "[Trash Info]\nPath=" + dir + "/other.jpg\nDeletionDate=2001-01-01T00:00:00\n");
  std::vector<plat::TrashRecord> records;
  plat::TrashScanStats stats;
  // Passing the item as already known lets the listing take its path and time from memory as long
  // as the data file has the same identity. The altered record on disk shows the difference: had
  // it been read, the former path would be other.jpg.
  ASSERT_TRUE(plat::ListTrashRecords(plat::HomeTrashDir(), {L"k.jpg"}, records, &stats, {item}));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(stats.known, 1u);
  EXPECT_EQ(stats.read, 0u);
  EXPECT_EQ(U(records[0].formerPath), dir + "/k.jpg");
  EXPECT_EQ(records[0].deletedTime, item.deletedTime);
  EXPECT_TRUE(plat::SameFile(item.identity, records[0].file));
  // Another file under the item's name: the record is read.
  ASSERT_EQ(unlink(U(item.FilePath()).c_str()), 0);
  WriteAll(U(item.FilePath()), "not mine");
  records.clear();
  stats = {};
  ASSERT_TRUE(plat::ListTrashRecords(plat::HomeTrashDir(), {L"k.jpg"}, records, &stats, {item}));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(stats.known, 0u);
  EXPECT_EQ(stats.read, 1u);
  EXPECT_EQ(U(records[0].formerPath), dir + "/other.jpg");
  // Restored through a batch call, it lands at the record's place and its record leaves info/.
  const auto back = plat::UndeleteTrashItems({records[0].item}, {records[0].formerPath});
  EXPECT_EQ(back.front(), plat::UndeleteResult::Restored);
  EXPECT_EQ(ReadAll(dir + "/other.jpg"), "not mine");
  EXPECT_FALSE(Exists(U(item.InfoPath())));
}

TEST(Trash, ShortenedTrashNamesKeepTheirLeadAndExtension) {
  struct Case {
    std::string name;
    std::string expected;
  };
  const std::string fits(plat::kTrashNameMax, 'a');
  const std::string korean = "\xea\xb0\x80";  // one three-byte character
  std::string cutInside;
  while (cutInside.size() < 300) cutInside += korean;
  // ".jpg" takes 4 bytes of the limit, and the rest is rounded down to whole three-byte
  // characters. With room for 100 bytes, for instance, 99 would be used, which is 33 characters.
  const std::string kept = cutInside.substr(0, (plat::kTrashNameMax - 4) / 3 * 3);
  // The three 255-byte names show the rule for extensions: a name without one is simply cut,
  // ".jpg" is kept whole at the end, and the 55-byte extension loses its tail, leaving 200 d's,
  // the dot and the limit minus 201 e's.
  const Case cases[] = {
      {"a.jpg", "a.jpg"},
      {fits, fits},
      {std::string(255, 'b'), std::string(plat::kTrashNameMax, 'b')},
      {std::string(251, 'c') + ".jpg", std::string(plat::kTrashNameMax - 4, 'c') + ".jpg"},
      // An extension over 16 bytes is cut with the rest.
      {std::string(200, 'd') + "." + std::string(54, 'e'),
       std::string(200, 'd') + "." + std::string(plat::kTrashNameMax - 201, 'e')},
      // A cut never splits a UTF-8 character.
      {cutInside + ".jpg", kept + ".jpg"},
  };
  for (const Case& c : cases) {
    const std::string got = plat::TrashBaseName(c.name);
    EXPECT_EQ(got, c.expected) << c.name.size();
    EXPECT_LE(got.size(), plat::kTrashNameMax);
    // However a name is shortened, its first kTrashNameKept bytes stay as they were. compare stops
    // at the end of a shorter string, so short names are compared whole.
    EXPECT_EQ(got.compare(0, plat::kTrashNameKept, c.name, 0, plat::kTrashNameKept), 0) << c.name.size();
  }
}

TEST(Trash, ANameOfTheLongestLengthGoesToTheTrashAndComesBackUnderItself) {
  ASSERT_TRUE(testtool::RequireTool("trash-list"));
  const std::string dir = testenv::MakeTempDir("longname");
  // Two 255-byte names alike up to their last bytes: their trash names are shortened alike and
  // numbered apart.
  const std::string lead(240, 'n');
  // 240 + 11 + 4 bytes make 255. The two names differ only in bytes 241 to 251, which the
  // shortening drops.
  const std::string first = lead + std::string(11, 'x') + ".jpg";
  const std::string second = lead + std::string(11, 'y') + ".jpg";
  ASSERT_EQ(first.size(), 255u);
  WriteAll(dir + "/" + first, "first");
  WriteAll(dir + "/" + second, "second");
  std::vector<plat::TrashItem> items;
  std::vector<int> errors;
  const std::vector<bool> ok = plat::TrashFiles({W(dir + "/" + first), W(dir + "/" + second)}, &items, &errors);
  ASSERT_TRUE(ok[0]) << errors[0];
  ASSERT_TRUE(ok[1]) << errors[1];
  EXPECT_EQ(U(items[0].name), plat::TrashBaseName(first));
  EXPECT_EQ(U(items[1].name), plat::TrashBaseName(first) + ".2");
  for (const auto& item : items) {
    // The 6 is the length of "/info/", so only the record's file name remains. Linux file systems
    // commonly limit a name to 255 bytes, and the shortened name must leave room for both the
    // number and the .trashinfo ending.
    const std::string infoName = U(item.InfoPath()).substr(HomeTrash().size() + 6);
    EXPECT_LE(infoName.size(), 255u);
    EXPECT_TRUE(Exists(U(item.FilePath())));
  }
  EXPECT_NE(ReadAll(U(items[1].InfoPath())).find("\nPath=" + plat::PercentEncodePath(dir + "/" + second) + "\n"),
            std::string::npos);

  // trash-cli reads the records as valid, under the full names.
  const std::string out = testtool::Run("trash-list 2>&1");
  EXPECT_NE(out.find(dir + "/" + first), std::string::npos) << out;
  EXPECT_NE(out.find(dir + "/" + second), std::string::npos) << out;

  // The scan by the wanted full name finds both records; each goes back under its own name.
  std::vector<plat::TrashRecord> records;
  ASSERT_TRUE(plat::ListTrashRecords(plat::HomeTrashDir(), {W(second)}, records, nullptr));
  // Both shortened names share the lead of the wanted name, so the listing can't tell them apart
  // and returns both. The former path in each record does, because it holds the full name.
  ASSERT_EQ(records.size(), 2u);
  std::vector<plat::TrashItem> back;
  std::vector<std::wstring> paths;
  // Each item is paired with the path from its own record, so the order in which the listing
  // returns them doesn't matter.
  for (const auto& r : records) {
    back.push_back(r.item);
    paths.push_back(r.formerPath);
  }
  for (plat::UndeleteResult r : plat::UndeleteTrashItems(back, paths)) EXPECT_EQ(r, plat::UndeleteResult::Restored);
  EXPECT_EQ(ReadAll(dir + "/" + first), "first");
  EXPECT_EQ(ReadAll(dir + "/" + second), "second");
  for (const auto& item : items) {
    EXPECT_FALSE(Exists(U(item.FilePath())));
    EXPECT_FALSE(Exists(U(item.InfoPath())));
  }
}

namespace {

// In a mount namespace of its own (the test's mounts vanish with it), `bound` shows `source`
// a second time; a file there goes to the trash at the bind's top, and one in `source` still goes
// to the home trash. The answer is empty when all held, else what did not.
std::string TrashInABindMount(const std::string& source, const std::string& bound) {
  // unshare moves the calling process into the new mount namespace for the rest of its life, so
  // this has to run in a forked child and not in the test process.
  if (unshare(CLONE_NEWNS) != 0) return "unshare(CLONE_NEWNS): " + std::string(std::strerror(errno));
  // Mounts may be set to propagate between namespaces. Making the whole tree private first keeps
  // the bind mount below from appearing outside.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return "mount --make-rprivate /: " + std::string(std::strerror(errno));
  if (mount(source.c_str(), bound.c_str(), nullptr, MS_BIND, nullptr) != 0)
    return "mount --bind: " + std::string(std::strerror(errno));
  std::string failed;
  // Failures are gathered as text rather than reported through gtest, whose results in a forked
  // child would not reach the parent.
  auto check = [&](bool ok, const std::string& what) {
    if (!ok) failed += what + "\n";
  };
  WriteAll(source + "/b.jpg", "bound");
  WriteAll(source + "/h.jpg", "home");
  const std::string own = bound + "/.Trash-" + std::to_string(geteuid());
  check(plat::TrashAvailability(W(bound + "/b.jpg")) == 0, "availability in the bind");
  // Both folders lie on one device, so comparing device numbers can't tell them apart. Linux still
  // refuses a rename between two mounts of the same file system, which is why the file has to go
  // to a trash inside the bind.
  check(U(plat::MountTopOf(W(bound + "/b.jpg"))) == bound, "mount top " + U(plat::MountTopOf(W(bound + "/b.jpg"))));
  plat::TrashItem item, homeItem;
  int err = 0;
  // Stops here on failure, since the checks that follow need a filled item.
  if (!plat::TrashFile(W(bound + "/b.jpg"), &item, &err)) return failed + "trash in the bind: " + std::strerror(err);
  check(U(item.trashDir) == own, "trash folder " + U(item.trashDir));
  check(ReadAll(U(item.InfoPath())).find("\nPath=b.jpg\n") != std::string::npos, "relative Path");
  check(plat::TrashFile(W(source + "/h.jpg"), &homeItem, &err), "trash beside the bind");
  check(U(homeItem.trashDir) == HomeTrash(), "home item in " + U(homeItem.trashDir));
  const std::vector<std::wstring> dirs = plat::TrashDirsForFolder(W(bound));
  check(dirs == std::vector<std::wstring>{W(own)}, "trash folders of the bind");
  std::vector<plat::TrashRecord> records;
  check(plat::ListTrashRecords(W(own), {L"b.jpg"}, records, nullptr) && records.size() == 1 &&
            U(records[0].formerPath) == bound + "/b.jpg",
        "the bind's record");
  check(plat::UndeleteTrashItem(item, W(bound + "/b.jpg"), &err) == plat::UndeleteResult::Restored, "restore");
  check(plat::UndeleteTrashItem(homeItem, W(source + "/h.jpg"), &err) == plat::UndeleteResult::Restored,
        "restore beside");
  // Both files are read through source: the bind shows the same folder, so the file restored
  // through bound has to appear here as well.
  check(ReadAll(source + "/b.jpg") == "bound" && ReadAll(source + "/h.jpg") == "home", "contents back");
  umount(bound.c_str());
  return failed;
}

}  // namespace

TEST(Trash, AFileInABindMountOfTheHomeDeviceGoesToTheTrashAtTheBindsTop) {
  if (geteuid() != 0) GTEST_SKIP() << "a bind mount needs root";
  const std::string source = testenv::MakeTempDir("bind-source");
  const std::string bound = testenv::MakeTempDir("bind-point");
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(pipeFds[0]);
    const std::string failed = TrashInABindMount(source, bound);
    // Exit status 0 means all held, 1 that the pipe carries a report, 2 that writing the report
    // failed. _exit ends the child without running the exit handlers or flushing the stdio buffers
    // it inherited from the test process.
    if (!failed.empty() && write(pipeFds[1], failed.data(), failed.size()) < 0) _exit(2);
    _exit(failed.empty() ? 0 : 1);
  }
  // The parent has to close its own write end, otherwise the read loop below would never see the
  // end of the data.
  close(pipeFds[1]);
  std::string report;
  char buf[512];
  // Reads to the end before waiting for the child: a report larger than the pipe's buffer would
  // block the child's write, and waiting first would then never return.
  for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) > 0;) report.append(buf, static_cast<std::size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << report;
  EXPECT_EQ(ReadAll(source + "/b.jpg"), "bound");
}
