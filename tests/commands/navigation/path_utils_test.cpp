// Path and name helpers of the commands: metadata-edit extensions, shell temp copies, leaf
// names, shortening, name lists, the current path and the temp-copy browse refusal.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/qt_app.h"
#include "tests/support/test_env.h"
#include "viewer/commands/path_utils.h"
#include "viewer/app/app_context.h"
#include "viewer/foundation/command_ids.h"

using app::AppContext;

namespace {

// A folder with a real archive file ("a.zip") and a plain file whose name holds "::".
struct EntryFolder {
  std::wstring dir;
  // Both files are made empty, since the helpers under test need a.zip only to exist as a file,
  // not to hold readable entries. The path is widened byte by byte, which is right for a folder
  // name in plain ASCII.
  EntryFolder() {
    const std::string d = testenv::MakeTempDir("entries");
    for (const char* name : {"/a.zip", "/x::y.jpg"}) std::fclose(std::fopen((d + name).c_str(), "wb"));
    dir.assign(d.begin(), d.end());
  }
};

TEST(CommandPaths, MetadataEditExtensions) {
  struct Case {
    const wchar_t* path;
    bool editable;
  } cases[] = {
      {L"/p/photo.JPG", true},       {L"/p/scan.Tiff", true},    {L"/p/x.heic", true},
      {L"/p/noextension", false},    {L"/p/image.gif", false},   {L"", false},
      {L"/p/a.avif", true},          {L"/p/a.jpgx", false},
  };
  // Case is ignored (JPG, Tiff), and the extension must match as a whole: ".jpgx" is refused
  // although it begins with ".jpg".
  for (const auto& c : cases) EXPECT_EQ(commands::SupportsMetadataEdit(c.path), c.editable) << c.path;
  const EntryFolder f;
  EXPECT_FALSE(commands::SupportsMetadataEdit(f.dir + L"/a.zip::photo.jpg"));  // inside an archive
  EXPECT_TRUE(commands::SupportsMetadataEdit(f.dir + L"/x::y.jpg"));           // a plain file
}

TEST(CommandPaths, ShellTempRootsAndMembership) {
  // The two folders are treated differently: the first is itself a root, while the second gets
  // "WPDNSE" appended. Trailing separators are dropped from both, so later comparisons see one
  // form.
  const auto roots = commands::BuildShellTempRoots(L"/home/u/.cache/inet/", L"/tmp/u/");
  ASSERT_EQ(roots.size(), 2u);
  EXPECT_EQ(roots[0], L"/home/u/.cache/inet");
  EXPECT_EQ(roots[1], L"/tmp/u/WPDNSE");
  // The same folder given twice is listed once; an empty folder adds nothing.
  EXPECT_EQ(commands::BuildShellTempRoots(L"/tmp/u/WPDNSE", L"/tmp/u").size(), 1u);
  EXPECT_EQ(commands::BuildShellTempRoots(L"", L"").size(), 0u);
  // A temporary folder with a short name loses its trailing separators too.
  EXPECT_EQ(commands::BuildShellTempRoots(L"", L"/t//").at(0), L"/t/WPDNSE");
  // The bare root keeps its one separator, as removing it would leave an empty path.
  EXPECT_EQ(commands::BuildShellTempRoots(L"/", L"").at(0), L"/");

  struct Case {
    const wchar_t* path;
    bool temp;
  } cases[] = {
      {L"/tmp/u/WPDNSE/{id}/photo.jpg", true},
      {L"/tmp/u/WPDNSE/photo.jpg", true},
      {L"\\\\?\\/tmp/u/WPDNSE/sub/photo.jpg", true},
      {L"/tmp/u/WPDNSE", false},
      {L"/tmp/u/WPDNSE/", false},
      {L"/tmp/u/WPDNSEX/photo.jpg", false},
      {L"/tmp/u/wpdnse/photo.jpg", false},  // paths compare exactly
      {L"/home/u/.cache/inet/x.jpg", true},
      {L"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(commands::IsShellTempPathUnder(c.path, roots), c.temp) << c.path;
  // An entry inside an archive that sits in a temp copy folder is not itself a temp copy.
  const EntryFolder f;
  // The test folder itself serves as the root, so both paths lie below it and only the archive
  // part can make the answers differ.
  const std::vector<std::wstring> here = {f.dir};
  EXPECT_FALSE(commands::IsShellTempPathUnder(f.dir + L"/a.zip::p.jpg", here));
  EXPECT_TRUE(commands::IsShellTempPathUnder(f.dir + L"/x::y.jpg", here));
}

TEST(CommandPaths, LeafNamesAndArchiveEntries) {
  const EntryFolder f;
  // Inside an archive the leaf follows the last separator of the inner path; an entry without
  // inner folders, as in the next check, starts right after the "::".
  EXPECT_EQ(commands::EntryLeafName(f.dir + L"/a.zip::ch1/p01.png"), L"p01.png");
  EXPECT_EQ(commands::EntryLeafName(f.dir + L"/a.zip::cover.png"), L"cover.png");
  EXPECT_EQ(commands::FileNameOf(L"D:\\c\\book.cbz::ch1/p01.png"), L"p01.png");
  EXPECT_EQ(commands::FileNameOf(L"bare.jpg"), L"bare.jpg");
  EXPECT_EQ(commands::EntryLeafName(L"bare.jpg"), L"bare.jpg");
  // No file named "x" exists here, so the "::" belongs to the name and the leaf keeps it whole.
  EXPECT_EQ(commands::EntryLeafName(f.dir + L"/x::y.jpg"), L"x::y.jpg");
  EXPECT_TRUE(commands::IsArchiveEntryPath(f.dir + L"/a.zip::b.jpg"));
  // "::" in a Linux file name names no entry unless the part before it is a file.
  EXPECT_FALSE(commands::IsArchiveEntryPath(f.dir + L"/x::y.jpg"));
  // Degenerate forms: nothing on either side of the "::", a string too short to hold it, and a
  // real archive with no entry name after it. None of them counts as an entry.
  EXPECT_FALSE(commands::IsArchiveEntryPath(L"::"));
  EXPECT_FALSE(commands::IsArchiveEntryPath(L":"));
  EXPECT_FALSE(commands::IsArchiveEntryPath(f.dir + L"/a.zip::"));
  EXPECT_FALSE(commands::IsArchiveEntryPath(L"/a/b.jpg"));
}

TEST(CommandPaths, ShortenedNamesKeepSurrogatePairs) {
  // Sixty characters is the longest name returned unchanged.
  const std::wstring sixty(60, L'a');
  EXPECT_EQ(commands::ShortenFileName(sixty), sixty);
  std::wstring seventy;
  for (int i = 0; i < 70; ++i) seventy += static_cast<wchar_t>(L'A' + i % 26);
  const std::wstring s = commands::ShortenFileName(seventy);
  EXPECT_EQ(s.size(), 60u);
  // The result keeps the first 36 and the last 21 characters around three dots: 36 + 3 + 21 = 60.
  // The tail of a 70-character name starts at 70 - 21 = 49.
  EXPECT_EQ(s, seventy.substr(0, 36) + L"..." + seventy.substr(49));

  // The pair sits at indices 35 and 36, so a cut after 36 characters would keep its high half
  // alone. The head gives up that half and ends at 35, making the result 59 characters long.
  std::wstring pairAtHead(35, L'x');
  pairAtHead += L"\xD83D\xDE00";  // the pair takes characters 36 and 37
  pairAtHead += std::wstring(40, L'y');
  EXPECT_EQ(commands::ShortenFileName(pairAtHead), std::wstring(35, L'x') + L"..." + std::wstring(21, L'y'));

  // The name has 72 characters, so a tail of 21 would start at index 51, on the low half of the
  // pair. The tail drops it and keeps 20 characters, again 59 in all.
  std::wstring pairAtTail(50, L'x');
  pairAtTail += L"\xD83D\xDE00";  // the low half is the 21st character from the end
  pairAtTail += std::wstring(20, L'y');
  EXPECT_EQ(commands::ShortenFileName(pairAtTail), std::wstring(36, L'x') + L"..." + std::wstring(20, L'y'));
}

TEST(CommandPaths, FileNameListCapsAtEight) {
  std::vector<std::wstring> ten;
  // Ten names exceed the limit by two: n0 to n7 are listed by leaf name, each quoted and on its
  // own line, and the last line counts the other two.
  for (int i = 0; i < 10; ++i) ten.push_back(L"/f/n" + std::to_wstring(i) + L".jpg");
  const std::wstring text = commands::FormatFileNameList(ten);
  std::wstring expected;
  for (int i = 0; i < 8; ++i) expected += L"'n" + std::to_wstring(i) + L".jpg'\n";
  expected += L"... (+2)\n";
  EXPECT_EQ(text, expected);
  EXPECT_EQ(commands::FormatFileNameList({L"/a/only.png"}), L"'only.png'\n");
  EXPECT_EQ(commands::FormatFileNameList({}), L"");
}

TEST(CommandPaths, MouseActionTableOrder) {
  const auto& table = commands::MouseActionTable();
  // An assertion that stops the test, because the loop below indexes all fourteen rows.
  ASSERT_EQ(table.size(), 14u);
  // The position in the table is part of what is checked, so reordering, adding or removing an
  // action has to be matched here. The first row carries command 0.
  const unsigned ids[] = {0, cmdid::kNavPrev, cmdid::kNavNext, cmdid::kFullscreen, cmdid::kViewFit1,
                          cmdid::kViewOriginal, cmdid::kFileOpen, cmdid::kFileDelete, cmdid::kSlideshow,
                          cmdid::kViewExif, cmdid::kMetaInfo, cmdid::kAdjustPanel, cmdid::kListView,
                          cmdid::kBookmarkAdd};
  for (size_t i = 0; i < 14; ++i) {
    EXPECT_EQ(table[i].commandId, ids[i]) << i;
    // Searching backwards from position 0 can only match at the very start, so this tests that the
    // key begins with the prefix.
    EXPECT_EQ(std::wstring(table[i].textKey).rfind(L"Options.Mouse.Act", 0), 0u) << i;
  }
}

TEST(CommandPaths, CurrentPathFallsBackToTheOpenedDocument) {
  testenv::EnsureQtApp();
  AppContext ctx;
  // With neither a list nor a document path the answer is an empty string.
  EXPECT_EQ(commands::CurrentPath(ctx), L"");
  ctx.nav.docPath = L"/p/opening.jpg";
  EXPECT_EQ(commands::CurrentPath(ctx), L"/p/opening.jpg");
  // Once the index points into the list, the listed entry wins over the document path, which is
  // still set.
  ctx.fileList.paths = {L"/p/a.jpg", L"/p/b.jpg"};
  ctx.nav.currentIndex = 1;
  EXPECT_EQ(commands::CurrentPath(ctx), L"/p/b.jpg");
  ctx.nav.currentIndex = 5;  // beyond the list: the document being opened
  EXPECT_EQ(commands::CurrentPath(ctx), L"/p/opening.jpg");
}

TEST(CommandPaths, SingleTempCopyRefusesBrowsing) {
  testenv::EnsureQtApp();
  const std::wstring root = commands::ShellTempRoots().back();
  const std::wstring copy = root + L"/{dev}/photo.jpg";
  AppContext ctx;
  // The starting state meets every condition for a refusal. Each check after it changes one
  // condition and then puts it back, so a false answer can be traced to that condition alone.
  ctx.fileList.isExplicit = true;
  ctx.fileList.paths = {copy};
  EXPECT_TRUE(commands::RefuseBrowseFromTempCopy(ctx, 1));
  // An active playlist, like the running slideshow below, lifts the refusal even though the list
  // still holds one temp copy.
  ctx.nav.playlistActive = true;
  EXPECT_FALSE(commands::RefuseBrowseFromTempCopy(ctx, 1));
  ctx.nav.playlistActive = false;
  ctx.slideshow.running = true;
  EXPECT_FALSE(commands::RefuseBrowseFromTempCopy(ctx, 1));
  ctx.slideshow.running = false;
  // With two temp copies in the list there is another entry to go to, so browsing is allowed.
  ctx.fileList.paths = {copy, root + L"/{dev}/other.jpg"};
  EXPECT_FALSE(commands::RefuseBrowseFromTempCopy(ctx, -1));
  ctx.fileList.paths = {copy};
  ctx.fileList.isExplicit = false;
  EXPECT_FALSE(commands::RefuseBrowseFromTempCopy(ctx, 1));
  ctx.fileList.isExplicit = true;
  // An explicit list with a single file outside the temp roots is not refused: the location
  // matters as well as the count.
  ctx.fileList.paths = {L"/home/u/photo.jpg"};
  EXPECT_FALSE(commands::RefuseBrowseFromTempCopy(ctx, 1));
}

}  // namespace
