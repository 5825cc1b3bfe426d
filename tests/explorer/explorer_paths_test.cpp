/*
 * Checks the path functions of the explorer pane with tables of inputs and expected results:
 * parents, normalizing, containment, rebasing, archive detection, display names and slow mounts.
 * Several answers depend on the disk, because "::" separates an archive from its entry only where
 * the part before it is a regular file. The fixture therefore makes a fresh folder for each test,
 * with two such files and a directory whose own name contains "::". Outside an archive the
 * separator is a slash, inside it a backslash.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/fs/mount_info.h"
#include "platform/text/text.h"
#include "tests/support/test_env.h"
#include "viewer/explorer/pane/explorer_paths.h"
#include "viewer/explorer/pane/pane_state.h"

namespace {

std::wstring W(const std::string& s) { return plat::Utf8ToWide(s); }

void Touch(const std::string& path, const std::string& text = "x") { std::ofstream(path) << text; }

// A folder with two archive files (any regular file makes "::" an entry separator).
class ExplorerPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    root = W(testenv::MakeTempDir("exppaths"));
    Touch(plat::WideToUtf8(root) + "/a.zip");
    Touch(plat::WideToUtf8(root) + "/b.zip");
    ::mkdir((plat::WideToUtf8(root) + "/dir::x").c_str(), 0700);
  }
  std::wstring root;
};

// The prefix is dropped, in any case, only when an absolute path or a braced identifier follows,
// and the identifier gets "::" in front. Known-folder names and the bare prefix come back
// unchanged.
TEST_F(ExplorerPaths, ShellPathsGiveTheirParsingNames) {
  const struct {
    const wchar_t* in;
    const wchar_t* out;
  } cases[] = {
      {L"shell:{E88865EA-0E1C-4E20-9AA6-EDCD0212C87C}", L"::{E88865EA-0E1C-4E20-9AA6-EDCD0212C87C}"},
      {L"shell:/home/u/Photos", L"/home/u/Photos"},
      {L"SHELL:/srv/share", L"/srv/share"},
      {L"shell:Downloads", L"shell:Downloads"},
      {L"shell:", L"shell:"},
      {L"/plain/path", L"/plain/path"},
  };
  for (const auto& c : cases) EXPECT_EQ(explorer::ParsingNameFromShellPath(c.in), c.out) << c.in;
}

TEST_F(ExplorerPaths, ParentsOfFoldersArchivesAndShellLocations) {
  ::setenv("XDG_DESKTOP_DIR", "/home/u/Schreibtisch", 1);
  // Going up repeatedly leaves the archive one level at a time: a.zip::x\y, then a.zip::x, then
  // a.zip, then its folder. An empty result means there is no parent, as for the root or a
  // relative path. The identifier's parent is the desktop folder, hence the environment variable
  // set above.
  const std::wstring zip = root + L"/a.zip";
  const struct {
    std::wstring loc;
    std::wstring parent;
  } cases[] = {
      {L"", L""},
      {L"/", L""},
      {L"/x", L"/"},
      {L"/x/", L"/"},
      {L"/x/y//", L"/x"},
      {L"relative", L""},
      {zip + L"::x\\y", zip + L"::x"},
      {zip + L"::x", zip},
      {zip, root},
      {root + L"/dir::x/p", root + L"/dir::x"},  // "::" in a folder's name
      {L"shell:{E88865EA-0E1C-4E20-9AA6-EDCD0212C87C}", L"/home/u/Schreibtisch"},
      {L"shell:/home/u/Photos", L"/home/u"},
      {L"shell:Downloads", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(explorer::ParentLocationOf(c.loc), c.parent) << plat::WideToUtf8(c.loc);
  ::unsetenv("XDG_DESKTOP_DIR");
}

// Before the "::", repeated slashes become one and a trailing one goes, except for the root
// itself. After it, slashes turn into backslashes and a trailing separator stays.
TEST_F(ExplorerPaths, NormalizingFoldsSeparatorsOutsideTheArchiveOnly) {
  const std::wstring zip = root + L"/a.zip";
  const struct {
    std::wstring in;
    std::wstring out;
  } cases[] = {
      {L"/x//y//", L"/x/y"},
      {L"/", L"/"},
      {L"//", L"/"},
      {L"", L""},
      {zip + L"::dir\\", zip + L"::dir\\"},
      {zip + L"::dir/sub/", zip + L"::dir\\sub\\"},
      {root + L"//a.zip::p", zip + L"::p"},
  };
  for (const auto& c : cases) EXPECT_EQ(explorer::NormalizePath(c.in), c.out) << plat::WideToUtf8(c.in);
  // The input has 1 + 4000 + 2 = 4003 characters; dropping the two trailing slashes leaves 4001,
  // so nothing may be cut at a fixed buffer size.
  const std::wstring longPath = L"/" + std::wstring(4000, L'q') + L"//";
  EXPECT_EQ(explorer::NormalizePath(longPath), longPath.substr(0, 4001));
  EXPECT_EQ(explorer::ParentLocationOf(longPath), L"/");
}

// A shared beginning is not enough: the base must end at a component, so /ab is not under /a. An
// empty path or base gives false, even against the root.
TEST_F(ExplorerPaths, SameOrUnderIsExactAndStopsAtComponents) {
  const std::wstring zip = root + L"/a.zip";
  const struct {
    std::wstring path, base;
    bool under;
  } cases[] = {
      {zip + L"::p\\q.jpg", zip, true},
      {zip + L"::d\\e", zip + L"::d", true},
      {zip + L"::de", zip + L"::d", false},
      {L"/ab", L"/a", false},
      {L"/a/b", L"/a/", true},
      {L"/a/b", L"/A", false},
      {L"/a", L"/a", true},
      {L"/x", L"/", true},
      {L"/", L"/", true},
      {root + L"/dir::x/p", root + L"/dir", false},
      {L"", L"/", false},
      {L"/a", L"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(explorer::IsSameOrUnder(c.path, c.base), c.under)
        << plat::WideToUtf8(c.path) << " under " << plat::WideToUtf8(c.base);
}

// Root and trailing slashes are the delicate cases, where plain joining would give //b or /z//b.
TEST_F(ExplorerPaths, RebasingJoinsWithOneSeparator) {
  const struct {
    std::wstring path, from, to;
    bool moved;
    std::wstring out;
  } cases[] = {
      {L"/a/b/c.jpg", L"/a", L"/z/", true, L"/z/b/c.jpg"},
      {L"/a/b", L"/", L"/z", true, L"/z/a/b"},
      {L"/a/b", L"/a", L"/", true, L"/b"},
      {L"/a", L"/a", L"/q", true, L"/q"},
      {L"/q/b", L"/a", L"/z", false, L"/q/b"},
      {root + L"/a.zip::p\\q", root + L"/a.zip", root + L"/b.zip", true, root + L"/b.zip::p\\q"},
      {root + L"/a.zip::p\\q", root + L"/a.zip::p", root + L"/a.zip::r", true, root + L"/a.zip::r\\q"},
  };
  for (const auto& c : cases) {
    // RebasePath changes its argument in place, so it works on a copy. When it returns false the
    // path must be unchanged.
    std::wstring path = c.path;
    EXPECT_EQ(explorer::RebasePath(path, c.from, c.to), c.moved) << plat::WideToUtf8(c.path);
    EXPECT_EQ(path, c.out) << plat::WideToUtf8(c.path);
  }
}

TEST_F(ExplorerPaths, ArchivesByExtensionAndByEntryPath) {
  EXPECT_TRUE(explorer::HasArchiveExtension(L"notes.7z"));
  EXPECT_TRUE(explorer::HasArchiveExtension(L"/x/Book.ZIP"));
  // The extension counts on the last component only, so a file inside a folder named dir.zip is no
  // archive.
  EXPECT_FALSE(explorer::HasArchiveExtension(L"/x/dir.zip/file"));
  EXPECT_FALSE(explorer::HasArchiveExtension(L"/x/noext"));
  EXPECT_FALSE(explorer::HasArchiveExtension(L"/x/a.jpg"));
  EXPECT_EQ(explorer::ArchivePartOf(root + L"/a.zip::p\\q"), root + L"/a.zip");
  // No such file exists, so the "::" is taken as part of the name and the path comes back whole.
  EXPECT_EQ(explorer::ArchivePartOf(L"/none.zip::x"), L"/none.zip::x");
  // An archive given as the second argument makes the location virtual by itself, even with an
  // empty first one.
  EXPECT_TRUE(explorer::LocationIsVirtual(L"", L"/x/a.zip"));
  EXPECT_TRUE(explorer::LocationIsVirtual(root + L"/a.zip::p", L""));
  EXPECT_TRUE(explorer::LocationIsVirtual(L"Shell:Downloads", L""));
  EXPECT_FALSE(explorer::LocationIsVirtual(L"shell:", L""));
  EXPECT_FALSE(explorer::LocationIsVirtual(L"/x", L""));
  EXPECT_FALSE(explorer::LocationIsVirtual(root + L"/dir::x", L""));
}

// The names are kept outside the fixture and outlive a call, so the steps build on each other and
// the first check needs a name not remembered before.
TEST_F(ExplorerPaths, DisplayNamesAreRememberedByShellNameInAnyCaseAndByExactPath) {
  EXPECT_EQ(explorer::LocationDisplayName(L"shell:Downloads"), L"shell:Downloads");
  explorer::RememberDisplayName(L"shell:Downloads", L"Downloads");
  EXPECT_EQ(explorer::LocationDisplayName(L"SHELL:downloads"), L"Downloads");
  // An empty name must not erase the one already known.
  explorer::RememberDisplayName(L"shell:Downloads", L"");
  EXPECT_EQ(explorer::LocationDisplayName(L"shell:Downloads"), L"Downloads");
  explorer::RememberDisplayName(L"shell:DOWNLOADS", L"Téléchargements");
  EXPECT_EQ(explorer::LocationDisplayName(L"shell:downloads"), L"Téléchargements");
  explorer::RememberDisplayName(L"", L"x");
  EXPECT_EQ(explorer::LocationDisplayName(L""), L"");
  explorer::RememberDisplayName(L"/media/Photos", L"Holiday");
  EXPECT_EQ(explorer::LocationDisplayName(L"/media/Photos"), L"Holiday");
  EXPECT_EQ(explorer::LocationDisplayName(L"/media/photos"), L"/media/photos");
}

TEST_F(ExplorerPaths, SlowMountsAreToldFromTheMountTable) {
  const std::string sys = plat::WideToUtf8(root) + "/sys";
  // mkdir makes one level at a time, so parents come before children.
  for (const char* d : {"", "/dev", "/dev/block", "/block", "/block/sdb", "/block/sdb/sdb1", "/block/sda",
                        "/block/sda/sda1"})
    ::mkdir((sys + d).c_str(), 0700);
  Touch(sys + "/block/sdb/removable", "1\n");
  Touch(sys + "/block/sda/removable", "0\n");
  // The link leads from a device number to its partition, as in the real sysfs. The removable flag
  // lies one level up, in the disk's folder, so 8:17 has to be followed to sdb1 and then to sdb,
  // where it reads 1.
  ASSERT_EQ(::symlink("../../block/sdb/sdb1", (sys + "/dev/block/8:17").c_str()), 0);
  ASSERT_EQ(::symlink("../../block/sda/sda1", (sys + "/dev/block/8:1").c_str()), 0);
  // Device 11:0 has no entry in the tree made above, so /cd must be recognised from its mount line
  // alone.
  const auto mounts = plat::ParseMountInfo(
      "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
      "2 1 0:50 / /net rw - nfs4 srv:/x rw\n"
      "3 1 8:17 / /media/usb rw - vfat /dev/sdb1 rw\n"
      "4 1 11:0 / /cd rw - iso9660 /dev/sr0 ro\n"
      "5 1 0:60 / /home/u/g rw - fuse.sshfs u@h: rw\n"
      "6 1 0:70 / /auto rw - autofs systemd-1 rw\n"
      "7 1 0:80 / /tmpfs rw - tmpfs tmpfs rw\n");
  ASSERT_EQ(mounts.size(), 7u);
  const struct {
    const wchar_t* path;
    bool slow;
  } cases[] = {
      {L"/home/u/x", false}, {L"/net/a", true},         {L"/network/a", false},
      {L"/media/usb/a.jpg", true}, {L"/cd", true},      {L"/home/u/g/p", true},
      {L"/auto/m", true},    {L"/tmpfs/a", false},      {L"/net/a.zip::x\\y", true},
      {L"relative/net", false}, {L"/", false},          {L"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(explorer::IsSlowDrivePathIn(c.path, mounts, sys), c.slow) << plat::WideToUtf8(c.path);
}

}  // namespace
