// Archive entries in album saves and for external programs: their bytes are written out as new
// files; the archive is never changed and its entries never leave the list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/sys/shell_launch.h"
#include "tests/commands/album/album_fixture.h"
#include "tests/support/tool_run.h"
#include "viewer/commands/album.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/commands/external_programs.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"

using foundation::Lang;

using namespace albumtest;

namespace {

// Entries of a zip are saved to an album or handed to other programs as newly written files.
// OpenBook builds a real archive and opens it in the window, and the tests then work on the listed
// entries. Even in move mode the list keeps its count and the zip its bytes.
class ArchiveEntries : public AlbumWindow {
 protected:
  // book.zip with p/001.jpg and p/002.jpg, opened and listed.
  std::string OpenBook() {
    const std::string src = cmdtest::MakeFolder("book-src", 2);
    const std::string dir = testenv::MakeTempDir("book");
    std::filesystem::create_directories(src + "/p");
    std::filesystem::rename(src + "/img01.jpg", src + "/p/001.jpg");
    std::filesystem::rename(src + "/img02.jpg", src + "/p/002.jpg");
    // zip runs inside the source folder so that the entries are stored as p/001.jpg and p/002.jpg,
    // without the temporary path.
    EXPECT_EQ(testtool::Shell(("cd " + src + " && zip -q -r " + dir + "/book.zip p").c_str()), 0);
    window::OpenFile(*ctx, W(dir + "/book.zip"), window::OpenIntent::User);
    // Waits for the shown picture as well as the list, because the tests use the current index
    // right away.
    EXPECT_TRUE(cmdtest::Pump([&] { return ctx->fileList.Count() == 2 && !ctx->shownPath.empty(); }));
    // The result is the folder that holds book.zip, not the path of the archive.
    return dir;
  }
};

TEST_F(ArchiveEntries, AlbumModeOneCopiesEntriesAndSaysTheArchiveIsKept) {
  const std::string dir = OpenBook();
  const std::string zipBytes = Read(dir + "/book.zip");
  const std::string album = testenv::MakeTempDir("book-album");
  ctx->settings.values.AlbumFolder1 = W(album);
  // Mode 1 would move plain files; for entries it must fall back to copying, with a notice of its
  // own.
  ctx->settings.values.AlbumMode = 1;
  const uint64_t listed = ctx->fileList.Count();
  commands::SaveSelectionToAlbum(*ctx, 1, {0, 1});
  EXPECT_TRUE(Exists(album + "/001.jpg"));
  EXPECT_TRUE(Exists(album + "/002.jpg"));
  EXPECT_EQ(Toast(), std::wstring(Lang("Cmd.AlbumLabel")) + L" 1" + Lang("Cmd.AlbumCopiedKeepArchive") + L": 2");
  EXPECT_EQ(ctx->fileList.Count(), listed);  // archive entries stay listed
  // The shown entry through the album command: copied under the next number.
  const std::wstring shown = ctx->fileList.PathAt(static_cast<std::uint64_t>(ctx->nav.currentIndex));
  commands::SaveToAlbum(*ctx, 1);
  // Cuts at the last separator of either kind. For p/001.jpg the leaf is 001.jpg and the stem 001;
  // the selection above already took that name, so the notice ends in 001_2.jpg.
  const std::wstring leaf = shown.substr(shown.find_last_of(L"\\/") + 1);
  const std::wstring stem = leaf.substr(0, leaf.find(L'.'));
  EXPECT_EQ(Toast(), std::wstring(Lang("Cmd.AlbumLabel")) + L" 1" + Lang("Cmd.AlbumCopiedKeepArchive") + L": " +
                         stem + L"_2.jpg");
  EXPECT_EQ(ctx->fileList.Count(), listed);
  EXPECT_EQ(Read(dir + "/book.zip"), zipBytes);
}

TEST_F(ArchiveEntries, EachHandOverGetsAFreshCopyInANewWorkFolder) {
  OpenBook();
  const std::wstring entry = ctx->fileList.PathAt(0);
  const std::wstring a = commands::ExtractEntryForShell(*ctx, entry);
  const std::wstring b = commands::ExtractEntryForShell(*ctx, entry);
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  // The same entry is extracted twice, yet the paths differ while the contents match, so one
  // program's edits can't reach the copy given to another.
  EXPECT_NE(a, b);
  // "/001.jpg" is 8 characters long: the copy keeps the entry's own file name, without the p
  // folder.
  EXPECT_EQ(a.substr(a.size() - 8), L"/001.jpg");
  EXPECT_NE(a.find(L"/edit/"), std::wstring::npos);
  EXPECT_EQ(Read(plat::WideToUtf8(a)), Read(plat::WideToUtf8(b)));
  // A path that is no archive entry gives an empty result.
  EXPECT_TRUE(commands::ExtractEntryForShell(*ctx, W(testenv::Root() + "/plain.jpg")).empty());
  // Show in folder names the archive itself.
  plat::ClearRecordedLaunches();
  commands::ShowInExplorer(*ctx);
  const auto r = plat::RecordedLaunches();
  ASSERT_EQ(r.size(), 1u);
  // An entry has no place of its own on the disk, so the target ends in the archive's name;
  // "/book.zip" is 9 characters.
  EXPECT_EQ(r[0].target.substr(r[0].target.size() - 9), L"/book.zip");
}

}  // namespace
