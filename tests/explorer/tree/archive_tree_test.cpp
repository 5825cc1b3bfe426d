// The folder tree's archive listing and probe qualification without a window: the entry order
// (natural per level, folders before archives, parents before contents), listings of generated
// archives with their cap, failures and stop, the archive worker's answers, and the mount table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "platform/window/window.h"
#include "tests/explorer/tree/tree_fixtures.h"
#include "tests/support/log_capture.h"
#include "tests/support/message_pump.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_env.h"
#include "viewer/explorer/tree/archive_tree.h"

namespace {

using explorer::ArchiveTreeEntry;

// Turns the entries into plain strings, so that one comparison checks both order and kind; an
// archive gets a trailing '*'.
std::vector<std::wstring> Paths(const std::vector<ArchiveTreeEntry>& entries) {
  std::vector<std::wstring> out;
  for (const ArchiveTreeEntry& e : entries) out.push_back(e.path + (e.isArchive ? L"*" : L""));
  return out;
}

TEST(ArchiveTreeEntryLess, OrdersNaturallyPerLevelFoldersFirstParentsBeforeContents) {
  // Numbers in names count by value, so folder9 comes before folder10. Upper and lower case don't
  // separate names: a stands before B, although B has the lower character code.
  struct Case {
    std::vector<ArchiveTreeEntry> in;
    std::vector<std::wstring> want;  // '*' marks an archive
  } cases[] = {
      {{{L"old.zip", L"old.zip", true}, {L"photos\\2024", L"2024", false}, {L"photos", L"photos", false},
        {L"photos\\2023", L"2023", false}},
       {L"photos", L"photos\\2023", L"photos\\2024", L"old.zip*"}},
      {{{L"folder10", L"folder10", false}, {L"folder9", L"folder9", false}}, {L"folder9", L"folder10"}},
      {{{L"B", L"B", false}, {L"a", L"a", false}, {L"a\\z", L"z", false}}, {L"a", L"a\\z", L"B"}},
      // A nested archive sorts after the folders of its level, even before a folder's contents.
      {{{L"m\\a.zip", L"a.zip", true}, {L"m\\b", L"b", false}, {L"m", L"m", false}, {L"m\\b\\c", L"c", false}},
       {L"m", L"m\\b", L"m\\b\\c", L"m\\a.zip*"}},
      // An archive named like a folder's prefix still comes after the folder.
      {{{L"x.zip", L"x.zip", true}, {L"z", L"z", false}, {L"a.zip", L"a.zip", true}}, {L"z", L"a.zip*", L"x.zip*"}},
  };
  for (Case& c : cases) {
    std::sort(c.in.begin(), c.in.end(), explorer::ArchiveTreeEntryLess);
    EXPECT_EQ(Paths(c.in), c.want);
    // std::sort needs an order in which no element is less than itself; a comparison that breaks
    // this has undefined behaviour even if the lists above come out right.
    for (std::size_t i = 0; i < c.in.size(); ++i) EXPECT_FALSE(explorer::ArchiveTreeEntryLess(c.in[i], c.in[i]));
  }
}

class ArchiveTreeListTest : public ::testing::Test {
 protected:
  void SetUp() override { dir = testenv::MakeTempDir("archive-tree"); }
  std::string dir;
};

TEST_F(ArchiveTreeListTest, ListsFoldersAndNestedArchivesOnly) {
  // The names include no folder entries, so the folders have to be derived from the paths of the
  // files: photos/2024/a.jpg yields both photos and photos\\2024. Ordinary files such as top.jpg
  // are left out. The name dup.zip occurs both as a folder and as a file; it is listed once, as a
  // folder, without the archive mark.
  treetest::WriteStoredZip(dir + "/a.zip", {"photos/2024/a.jpg", "photos/2023/b.jpg", "old.zip", "photos/x.jpg",
                                            "deep/er/inner.cbz", "top.jpg", "dup.zip/in.jpg", "dup.zip"});
  const explorer::ArchiveTreeResult r = explorer::ListArchiveTree(plat::Utf8ToWide(dir + "/a.zip"), nullptr);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(Paths(r.entries), (std::vector<std::wstring>{L"deep", L"deep\\er", L"deep\\er\\inner.cbz*", L"dup.zip",
                                                         L"photos", L"photos\\2023", L"photos\\2024", L"old.zip*"}));
  // The name is the last part of the path only, while the path keeps all levels joined by
  // backslashes.
  EXPECT_EQ(r.entries[2].name, L"inner.cbz");
  EXPECT_EQ(r.entries[6].name, L"2024");
}

TEST_F(ArchiveTreeListTest, TenThousandFoldersAreCutToTheFirst4096InOrder) {
  std::vector<std::string> names;
  // The names run from f0 to f9999, so the last one within the limit of 4096 is f4095. Index 10
  // tells number order from text order: sorted as text, f10 would follow f1 directly at index 2.
  for (int i = 0; i < 10000; ++i) names.push_back("f" + std::to_string(i) + "/x.jpg");
  treetest::WriteStoredZip(dir + "/big.zip", names);
  LogCapture log;
  const std::wstring path = plat::Utf8ToWide(dir + "/big.zip");
  const explorer::ArchiveTreeResult r = explorer::ListArchiveTree(path, nullptr);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.entries.size(), explorer::kArchiveTreeEntryCap);
  EXPECT_EQ(r.entries.front().path, L"f0");
  EXPECT_EQ(r.entries[1].path, L"f1");
  EXPECT_EQ(r.entries[10].path, L"f10");
  EXPECT_EQ(r.entries.back().path, L"f4095");
  EXPECT_NE(log.Text().find("arctree truncated 10000 -> 4096 (" + dir + "/big.zip)"), std::string::npos);
}

TEST_F(ArchiveTreeListTest, CorruptPasswordListedAndStoppedArchivesGiveNoChildren) {
  // The length is given because the twelve bytes include the null after the text. They begin with
  // a zip file's signature, but no valid archive follows.
  treetest::WriteBytes(dir + "/bad.zip", std::string("PK\x03\x04garbage", 12));
  std::filesystem::create_directories(dir + "/secret/folder");
  treetest::WriteBytes(dir + "/secret/folder/in.jpg", "x");
  // Encrypting the headers also hides the names, so the archive can't even be listed without its
  // password; with only the contents encrypted the names would still be readable. The 7z program
  // has to be installed, otherwise the test ends at the next line.
  const bool made = std::system(("cd '" + dir + "/secret' && 7z a -bd -y -pword -mhe=on ../locked.7z folder >/dev/null 2>&1").c_str()) == 0;
  ASSERT_TRUE(made);
  treetest::WriteStoredZip(dir + "/fine.zip", {"a/b.jpg"});
  // The first three archives can't be opened and give ok as false. The last one is good but is
  // stopped by the callback: it also has no entries, yet ok stays true. The flag, not the empty
  // list, therefore tells a failure from a stop.
  struct Case {
    std::string name;
    bool stop;
  } cases[] = {{"bad.zip", false}, {"locked.7z", false}, {"missing.zip", false}, {"fine.zip", true}};
  for (const Case& c : cases) {
    LogCapture log;
    int asked = 0;
    const explorer::ArchiveTreeResult r = explorer::ListArchiveTree(plat::Utf8ToWide(dir + "/" + c.name), [&] {
      ++asked;
      return c.stop;
    });
    EXPECT_TRUE(r.entries.empty()) << c.name;
    EXPECT_EQ(r.ok, c.stop) << c.name;
    if (!c.stop) EXPECT_NE(log.Text().find("arctree open failed res="), std::string::npos) << c.name;
    else EXPECT_EQ(asked, 1);
  }
}

constexpr wchar_t kWorkerHost[] = L"PellavoArchiveTreeWorkerHost";
// A global counter, because the window procedure is a plain function with no access to the test's
// variables. The test sets it to zero before it starts the worker.
int g_announcements = 0;
LRESULT WorkerHostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == explorer::kArchiveTreeResultsMessage) ++g_announcements;
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST_F(ArchiveTreeListTest, TheWorkerAnswersInOrderWithOneAnnouncementPerBatchAndNothingAfterStop) {
  testenv::EnsureQtApp();
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WorkerHostProc;
  wc.lpszClassName = kWorkerHost;
  RegisterClassExW(&wc);
  HWND host = CreateWindowExW(0, kWorkerHost, L"", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(host, nullptr);
  treetest::WriteStoredZip(dir + "/a.zip", {"a/x.jpg"});
  treetest::WriteStoredZip(dir + "/b.zip", {"b/c/x.jpg"});
  g_announcements = 0;
  explorer::ArchiveTreeWorker worker;
  // If this request were kept, its answer would come ahead of token 5 and the checks of the order
  // below would fail.
  worker.Post(1, L"/nowhere.zip");  // before Start: dropped
  worker.Start(host);
  worker.Post(5, plat::Utf8ToWide(dir + "/a.zip"));
  worker.Post(6, plat::Utf8ToWide(dir + "/b.zip"));
  std::vector<explorer::ArchiveTreeResult> got;
  // Results are fetched only after an announcement. The two answers may come together or one by
  // one, so each round adds to what is already there and the wait ends when both have arrived.
  ASSERT_TRUE(testwin::Pump([&] {
    if (g_announcements > 0)
      for (explorer::ArchiveTreeResult& r : worker.TakeResults()) got.push_back(std::move(r));
    return got.size() >= 2;
  }));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].token, 5u);
  EXPECT_EQ(Paths(got[0].entries), std::vector<std::wstring>{L"a"});
  EXPECT_EQ(got[1].token, 6u);
  EXPECT_EQ(Paths(got[1].entries), (std::vector<std::wstring>{L"b", L"b\\c"}));
  // One announcement may stand for both answers, so one or two are right; a third would mean an
  // announcement without a new result.
  EXPECT_LE(g_announcements, 2);
  // The worker is stopped while the window it announces to still exists. The request posted
  // afterwards must leave no result behind.
  worker.Stop();
  worker.Post(7, plat::Utf8ToWide(dir + "/a.zip"));
  EXPECT_TRUE(worker.TakeResults().empty());
  DestroyWindow(host);
}

TEST(TreeProbeMounts, OnlyLocalBlockDevicesAndMemoryAreProbed) {
  // The rows follow Linux's mountinfo. Optional fields such as shared:1 may stand before the lone
  // dash, so the file system type has to be looked for after the dash and not at a fixed column. A
  // blank in a mount point is written as \\040. Two rows share /mnt/stack, and the later one hides
  // the earlier. The last row can't be parsed and must not spoil the others.
  const std::string table =
      "32 2 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
      "40 32 0:50 / /mnt/net rw shared:1 - nfs4 server:/export rw\n"
      "41 32 0:51 / /mnt/ssh rw - fuse.sshfs me@host: rw\n"
      "42 32 11:0 / /media/cd ro - iso9660 /dev/sr0 ro\n"
      "43 32 8:17 / /media/my\\040disk rw - vfat /dev/sdb1 rw\n"
      "44 32 0:27 / /run/user rw - tmpfs tmpfs rw\n"
      "45 32 0:52 / /mnt/auto rw - autofs systemd-1 rw\n"
      "46 32 0:53 / /mnt/share rw - cifs //srv/share rw\n"
      "47 32 0:54 / /mnt/vm rw - 9p host0 rw\n"
      "48 32 0:55 / /mnt/stack rw - ext4 /dev/sdc1 rw\n"
      "49 48 0:56 / /mnt/stack rw - nfs srv:/x rw\n"
      "50 32 0:57 / /mnt/dvd rw - udf /dev/sr1 rw\n"
      "garbage line\n";
  // A mount point covers whole path parts only: /mnt/network does not lie below /mnt/net and falls
  // to the root's ext4. /mnt/stack/x gets the verdict of the nfs row on top, not of the ext4 row
  // beneath. The discs are refused although they are block devices, and a relative or empty path
  // belongs to no mount.
  struct Case {
    const char* path;
    bool want;
  } cases[] = {
      {"/home/me/photos", true}, {"/mnt/net", false},       {"/mnt/net/a/b", false},  {"/mnt/network", true},
      {"/mnt/ssh/x", false},     {"/media/cd/x", false},    {"/media/my disk/a", true}, {"/run/user/1000", true},
      {"/mnt/auto/x", false},    {"/mnt/share/x", false},   {"/mnt/vm", false},       {"/mnt/stack/x", false},
      {"/mnt/dvd/v", false},     {"relative/path", false},  {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(explorer::MountAllowsProbe(table, c.path), c.want) << c.path;
  // With no row at all no mount can be found for the path, and the answer is no.
  EXPECT_FALSE(explorer::MountAllowsProbe("", "/a"));
  EXPECT_TRUE(explorer::PathAllowsProbe(plat::Utf8ToWide(testenv::MakeTempDir("probe-mount"))));
}

TEST(TreeProbeMounts, SiblingsAskedInTurnGetTheTablesVerdict) {
  // Rows of one folder are asked one after another; a mount point among them, or below them,
  // must still get its own verdict. Checked against the parsed table for the real mounts.
  std::FILE* f = std::fopen("/proc/self/mountinfo", "r");
  ASSERT_NE(f, nullptr);
  std::string table;
  char block[4096];
  // Read block by block until nothing more comes, because files under /proc report a size of 0 and
  // can't be read by their length.
  for (std::size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) table.append(block, n);
  std::fclose(f);
  std::vector<std::string> points;
  for (std::size_t start = 0; start < table.size();) {
    std::size_t end = table.find('\n', start);
    if (end == std::string::npos) end = table.size();
    const std::string line = table.substr(start, end - start);
    start = end + 1;
    std::size_t at = 0;
    // Stops at the fourth blank, just before the fifth field, the mount point. In "32 2 254:0 / /
    // rw" that blank is at index 12, so the point starts at 13 and ends before the next blank.
    for (int field = 0; field < 4 && at != std::string::npos; ++field) at = line.find(' ', at + 1);
    if (at == std::string::npos) continue;
    const std::string point = line.substr(at + 1, line.find(' ', at + 1) - at - 1);
    // The root is left out because it has no neighbours beside it, and points with a backslash
    // because they are still written in escaped form here.
    if (point.size() > 1 && point.find('\\') == std::string::npos) points.push_back(point);
  }
  // Without a single mount point the loop below would check nothing and still pass.
  ASSERT_FALSE(points.empty());
  for (const std::string& point : points) {
    const std::string parent = point.substr(0, point.rfind('/'));
    // For a mount directly below the root the parent is empty, and the neighbour becomes /zz-row.
    const std::string above = parent.empty() ? "/zz-row" : parent + "/zz-row";
    // The order matters: a neighbour, the mount point, a path below it, then the neighbour,
    // another neighbour and the point again. A verdict carried over from the path asked just
    // before would differ from the table wherever the two lie on mounts with different answers.
    // The zz names need not exist, because the table alone gives the expected verdict.
    for (const std::string& path : {above, point, point + "/zz-row", above, parent + "/zz-other", point})
      EXPECT_EQ(explorer::PathAllowsProbe(plat::Utf8ToWide(path)), explorer::MountAllowsProbe(table, path)) << path;
  }
}

}  // namespace
