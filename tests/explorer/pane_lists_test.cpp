// The pane's remembered locations, its settings values and its small helpers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/registry/registry.h"
#include "viewer/app/app_context.h"
#include "tests/explorer/pane_fixtures.h"
#include "tests/support/file_helpers.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_env.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/explorer/explorer_settings.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_lists.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/foundation/lang.h"

using app::AppContext;
using foundation::Lang;
using testfiles::W;

namespace {

using panetest::ClearExplorerValue;

// The lists, the seed flag and the last folder are stored outside PaneState, so resetting the pane
// alone would hand one test's values to the next. The bounds cover FavDir0 to FavDir19 and
// RecentDir0 to RecentDir14; a test that stores a higher number has to raise them.
void ClearLists() {
  for (int i = 0; i < 20; ++i) ClearExplorerValue(L"FavDir" + std::to_wstring(i));
  for (int i = 0; i < 15; ++i) ClearExplorerValue(L"RecentDir" + std::to_wstring(i));
  for (const wchar_t* n : {L"FavSeeded", L"LastFolder"}) ClearExplorerValue(n);
}

// Pane state and stored values are cleared on both sides of a test: before it because an earlier
// test may have left values, after it because other suites read the same store.
class PaneLists : public ::testing::Test {
 protected:
  void SetUp() override {
    explorer::Pane() = explorer::PaneState{};
    ClearLists();
  }
  void TearDown() override {
    explorer::Pane() = explorer::PaneState{};
    ClearLists();
  }
};

std::string Dir(const std::string& hint) { return testenv::MakeTempDir(hint); }

}  // namespace

TEST_F(PaneLists, HistoryKeepsFiftyDropsTheForwardPartAndRepeats) {
  // The reference stays good for the whole test: the assignment of a fresh PaneState further down
  // replaces the contents of the same object, not the object.
  explorer::PaneState& p = explorer::Pane();
  explorer::PushHistory(L"/a");
  explorer::PushHistory(L"/a");  // the same location twice in a row: one entry
  explorer::PushHistory(L"/b");
  explorer::PushHistory(L"/c");
  EXPECT_EQ(p.history.size(), 3u);
  EXPECT_EQ(p.histPos, 2);
  // Only the position moves here; /b and /c still lie ahead of it. The next push cuts them off and
  // appends /d behind /a, which leaves two entries with the position on index 1.
  p.histPos = 0;  // back twice
  explorer::PushHistory(L"/d");
  ASSERT_EQ(p.history.size(), 2u);
  EXPECT_EQ(p.history[1], L"/d");
  EXPECT_EQ(p.histPos, 1);
  explorer::PushHistory(L"/D");  // case counts
  EXPECT_EQ(p.history.size(), 3u);
  p = explorer::PaneState{};
  // The 51 different locations exceed the limit by one, so the oldest, /h0, falls out at the
  // front. The position has to move down with the entries: it ends on index 49, the last one, not
  // on 50.
  for (int i = 0; i < 51; ++i) explorer::PushHistory(L"/h" + std::to_wstring(i));
  ASSERT_EQ(p.history.size(), 50u);
  EXPECT_EQ(p.history.front(), L"/h1");
  EXPECT_EQ(p.histPos, 49);
}

TEST_F(PaneLists, RecentFoldersAreNewestFirstAndNameTheArchive) {
  const std::string a = Dir("recent-a"), b = Dir("recent-b");
  testfiles::Write(b + "/x.zip", "PK");
  // Adding a, b and a again gives two entries, not three: a known folder moves to the front
  // instead of being listed twice.
  explorer::AddRecentFolder(W(a));
  explorer::AddRecentFolder(W(b));
  explorer::AddRecentFolder(W(a));
  explorer::PaneState& p = explorer::Pane();
  ASSERT_EQ(p.recentDirs.size(), 2u);
  EXPECT_EQ(p.recentDirs[0], W(a));
  EXPECT_EQ(p.recentDirs[1], W(b));
  // The part from "::" on is cut, so the archive file is remembered and not the folder inside it.
  // The file was written above because a path that doesn't exist is refused, as the next call
  // shows.
  explorer::AddRecentFolder(W(b + "/x.zip::dir"));
  EXPECT_EQ(p.recentDirs[0], W(b + "/x.zip"));
  // Neither a missing folder nor a shell location is taken, so the count stays at three: the
  // archive, a and b.
  explorer::AddRecentFolder(W(a + "/missing"));
  explorer::AddRecentFolder(L"shell:::{20D04FE0-3AEA-1069-A2D8-08002B30309D}");
  EXPECT_EQ(p.recentDirs.size(), 3u);
  // The stored numbers follow the order of the list: 0 is the archive, 1 is a, 2 is b. Number 3
  // has no value and reads as an empty string.
  EXPECT_EQ(explorer::ReadExplorerString(L"RecentDir0"), W(b + "/x.zip"));
  EXPECT_EQ(explorer::ReadExplorerString(L"RecentDir2"), W(b));
  EXPECT_EQ(explorer::ReadExplorerString(L"RecentDir3"), L"");
  // This relies on Dir giving a new folder for each call, even with the same hint. With one
  // repeated folder the list would stop at four entries and never reach its limit of 15.
  for (int i = 0; i < 20; ++i) explorer::AddRecentFolder(W(Dir("many")));
  EXPECT_EQ(p.recentDirs.size(), 15u);
}

TEST_F(PaneLists, FavouritesAreSeededOnceFromTheDownloadsFolder) {
  const std::string downloads = Dir("downloads");
  // The variable has to be set before the lists are loaded, since seeding asks for the Downloads
  // folder during the load.
  testenv::ScopedEnv env("XDG_DOWNLOAD_DIR", downloads);
  LogCapture log;
  explorer::LoadLocationLists();
  ASSERT_EQ(explorer::Pane().favDirs.size(), 1u);
  EXPECT_EQ(explorer::Pane().favDirs[0], W(downloads));
  EXPECT_EQ(explorer::ReadExplorerString(L"FavDir0"), W(downloads));
  // The flag is kept apart from the list, so a list the user has emptied can be told from one that
  // was never seeded.
  DWORD seeded = 0;
  EXPECT_TRUE(explorer::ReadExplorerDword(L"FavSeeded", seeded));
  EXPECT_EQ(seeded, 1u);
  // The user removed it; a second start seeds nothing.
  explorer::Pane().favDirs.clear();
  // Without this save the second load would read FavDir0 back from the store, and the list would
  // not be empty whether or not seeding ran again.
  explorer::SaveFavorites();
  explorer::LoadLocationLists();
  EXPECT_TRUE(explorer::Pane().favDirs.empty());
  // The capture spans both loads, so a count of one also proves that the second load did not seed.
  EXPECT_EQ(log.Count("list favorites seeded n="), 1u);
  EXPECT_TRUE(log.Has("list favorites seeded n=1"));
}

TEST_F(PaneLists, FavouritesLoadWithoutGapsAndSkipOverlongValues) {
  // With the flag already set, no Downloads folder joins the values written below.
  explorer::WriteExplorerDword(L"FavSeeded", 1);
  // Numbers 1 to 3 have no value, 5 is empty and 7 is 4000 characters long; all of these are
  // passed over. Numbers 0, 4 and 6 close up to the indexes 0, 1 and 2, and the line break inside
  // number 6 survives.
  explorer::WriteExplorerString(L"FavDir0", L"/zero");
  explorer::WriteExplorerString(L"FavDir4", L"/four");
  explorer::WriteExplorerString(L"FavDir5", L"");
  explorer::WriteExplorerString(L"FavDir6", L"/six\nwith a break");
  explorer::WriteExplorerString(L"FavDir7", std::wstring(4000, L'x'));
  explorer::LoadLocationLists();
  const std::vector<std::wstring> want = {L"/zero", L"/four", L"/six\nwith a break"};
  EXPECT_EQ(explorer::Pane().favDirs, want);
}

TEST_F(PaneLists, LastFolderIsWrittenOnceAfterTheLocationSettles) {
  const std::string a = Dir("last-a"), b = Dir("last-b"), c = Dir("last-c");
  AppContext ctx;
  LogCapture log;
  explorer::PaneState& p = explorer::Pane();
  // Each move replaces the pending folder and writes nothing, so passing through a and b leaves no
  // trace in the store. Only SaveLastFolder writes, and by then c is the pending one.
  for (const std::string& d : {a, b, c}) {
    p.loc = W(d);
    explorer::OnLocationChanged(ctx);
  }
  EXPECT_EQ(p.pendingLastFolder, W(c));
  EXPECT_EQ(explorer::ReadExplorerString(L"LastFolder"), L"");
  explorer::SaveLastFolder();
  // A second save with no move in between must not write again; the log count below shows it.
  explorer::SaveLastFolder();
  EXPECT_EQ(explorer::ReadExplorerString(L"LastFolder"), W(c));
  EXPECT_EQ(log.Count("list lastfolder saved"), 1u);
  EXPECT_TRUE(log.Has("list lastfolder saved " + c));
  // An archive location is remembered as a recent folder but never as the last folder.
  testfiles::Write(c + "/z.zip", "PK");
  p.loc = W(c + "/z.zip");
  explorer::OnLocationChanged(ctx);
  EXPECT_TRUE(p.pendingLastFolder.empty());
  EXPECT_EQ(p.recentDirs[0], W(c + "/z.zip"));
}

TEST(PaneHelpers, ByteSizesUseTheUnitTexts) {
  const std::wstring kb = Lang("Common.UnitKB"), mb = Lang("Common.UnitMB"), gb = Lang("Common.UnitGB");
  // The unit follows from the byte count before rounding: one byte short of 1 MB is still shown in
  // KB and rounds to 1024. KB has no decimals, so 1536 bytes, which are 1.5 KB, become 2; MB has
  // one decimal and GB two.
  const struct {
    std::uint64_t bytes;
    std::wstring text;
  } cases[] = {{1536, L"2 " + kb}, {0, L"0 " + kb}, {1073741824ull, L"1.00 " + gb}, {5u << 20, L"5.0 " + mb},
               {(1ull << 20) - 1, L"1024 " + kb}};
  for (const auto& c : cases) EXPECT_EQ(explorer::FormatByteSize(c.bytes), c.text) << c.bytes;
}

TEST(PaneHelpers, TempFilesLiveInThePrivateFolder) {
  const std::wstring p = explorer::TempFilePath(L"xq-uimode-nav.txt");
  ASSERT_FALSE(p.empty());
  // 18 is the length of the file name with its leading slash, so the rest of the path is the
  // folder whose mode is checked below.
  EXPECT_EQ(p.substr(p.size() - 18), L"/xq-uimode-nav.txt");
  struct stat st{};
  ASSERT_EQ(stat(testfiles::U(p.substr(0, p.size() - 18)).c_str(), &st), 0);
  // The mask 077 covers the permission bits of group and others; a single one of them set would
  // fail the test.
  EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST(PaneHelpers, ShortTextFilesAreReadStrictly) {
  const std::string d = Dir("text");
  // A leading byte order mark and trailing line ends and blanks are removed, while the blank
  // inside a text stays. The byte FF can't occur in UTF-8, so that whole file is refused instead
  // of being read in part. An empty file also gives an empty text, and only its error of 0 tells
  // it from a failure.
  const struct {
    std::string bytes;
    const wchar_t* text;
    std::uint32_t error;
  } cases[] = {
      {"\xEF\xBB\xBF/live/l2.jpg\r\n  ", L"/live/l2.jpg", 0},
      {"\xED\x95\x9C \xEA\xB8\x80\n", L"\uD55C \uAE00", 0},
      {"bad \xFF byte", L"", EILSEQ},
      {std::string(10 << 20, 'a'), L"", EFBIG},
      {"", L"", 0},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string path = d + "/f" + std::to_string(n++);
    testfiles::Write(path, c.bytes);
    // 99 is none of the expected codes, so a reader that left the error untouched on success would
    // be noticed.
    std::uint32_t error = 99;
    EXPECT_EQ(explorer::ReadTextFileUtf8(W(path), &error), c.text) << n;
    EXPECT_EQ(error, c.error) << n;
  }
  std::uint32_t error = 0;
  EXPECT_EQ(explorer::ReadTextFileUtf8(W(d + "/none"), &error), L"");
  EXPECT_EQ(error, static_cast<std::uint32_t>(ENOENT));
  // The link points to f0, which was read without an error above. ELOOP therefore comes from the
  // link itself, which is not followed, and not from its target.
  ASSERT_EQ(symlink((d + "/f0").c_str(), (d + "/link").c_str()), 0);
  EXPECT_EQ(explorer::ReadTextFileUtf8(W(d + "/link"), &error), L"");
  EXPECT_EQ(error, static_cast<std::uint32_t>(ELOOP));
}
