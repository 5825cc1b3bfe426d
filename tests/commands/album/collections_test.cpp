// Bookmarks and playlists from the viewer, and the external programs, through the real window.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "platform/sys/shell_launch.h"
#include "tests/commands/album/album_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/tool_run.h"
#include "viewer/commands/album.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/commands/external_programs.h"
#include "viewer/commands/playlist_prompt.h"
#include "viewer/foundation/bookmarkdb.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/playlistdb.h"

using foundation::Lang;

using namespace albumtest;

namespace {

// Covers bookmarks, playlists, the external editor, show in folder, new windows and map links, run
// mostly as commands on a picture opened in the window. Results are read back from the bookmark
// and playlist stores, the toast and log, and the list of launches that the platform layer records
// instead of starting programs. One editor test turns that recording off to start a real script.
// The launch list is emptied before each test, so the expected counts hold for that test alone.
class Collections : public AlbumWindow {
 protected:
  void SetUp() override {
    // The base goes first: it sets the test hooks and the dialog answer that the rest relies on.
    AlbumWindow::SetUp();
    foundation::bookmarkdb::Open();
    plat::ClearRecordedLaunches();
  }
  void TearDown() override {
    // Bookmarks are emptied so that a toggle in the next test starts from none. Playlists are not
    // emptied here, which is why the tests look theirs up by name or compare with a count taken
    // before.
    foundation::bookmarkdb::Clear();
    AlbumWindow::TearDown();
  }
};

// Returns a pointer into the given vector, or null when no name matches. It is valid only while
// that vector lives: a caller that passes LoadAll() directly must use the result within the same
// expression.
const foundation::playlistdb::Playlist* Find(const std::vector<foundation::playlistdb::Playlist>& all,
                                             const std::wstring& name) {
  for (const auto& p : all)
    if (p.name == name) return &p;
  return nullptr;
}

TEST_F(Collections, CtrlBTogglesTheBookmarkAndClearsTheStarCache) {
  const std::string dir = cmdtest::MakeFolder("bookmark", 2);
  OpenAndSettle(dir, 2);
  const std::wstring path = W(dir + "/img02.jpg");
  // Filled by hand with the toggled path, so that its clearing can be seen; a stale entry would
  // keep the old star.
  ctx->titleBar.bookmarkCachePath = path;
  LogCapture log;
  commands::HandleKeyDown(*ctx, 'B', 1);
  EXPECT_TRUE(foundation::bookmarkdb::Contains(path));
  EXPECT_TRUE(ctx->titleBar.bookmarkCachePath.empty());
  EXPECT_EQ(Toast(), Lang("Cmd.BookmarkAdded"));
  commands::ExecuteCommand(*ctx, cmdid::kBookmarkAdd);
  EXPECT_FALSE(foundation::bookmarkdb::Contains(path));
  EXPECT_EQ(Toast(), Lang("Cmd.BookmarkRemoved"));
  EXPECT_TRUE(log.Has("toggle add " + dir + "/img02.jpg"));
  EXPECT_TRUE(log.Has("toggle remove " + dir + "/img02.jpg"));
}

TEST_F(Collections, ANewPlaylistTakesTheStoresNumberedNameAndASecondAddIsAlreadyThere) {
  const std::string dir = cmdtest::MakeFolder("playlist", 2);
  OpenAndSettle(dir, 1);
  const std::wstring path = W(dir + "/img01.jpg");
  ASSERT_FALSE(foundation::playlistdb::Create(L"Trip").empty());
  // The prompt proposes the default name (seen in a cancelled prompt), then takes "Trip  ".
  std::wstring proposed = Lang("Playlist.DefaultName");
  // The fixture's dialog answer is still "cancel" here, so the prompt returns false, but its items
  // can be inspected afterwards.
  EXPECT_FALSE(commands::PromptPlaylistName(hwnd, proposed));
  bool proposedShown = false;
  for (const auto& item : plat::LastTestDialog().items) proposedShown |= item.text == Lang("Playlist.DefaultName");
  EXPECT_TRUE(proposedShown);
  // The two trailing spaces must be trimmed. Only then does the name clash with the "Trip" made
  // above and become "Trip (2)".
  setenv("PELLAVO_TEST_DIALOG_ANSWER", "ok:Trip  ", 1);
  LogCapture log;
  commands::ExecuteCommand(*ctx, cmdid::kPlaylistNew);
  const auto all = foundation::playlistdb::LoadAll();
  const foundation::playlistdb::Playlist* made = Find(all, L"Trip (2)");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->items, std::vector<std::wstring>{path});
  EXPECT_EQ(Toast(), Lang("Playlist.AddedToast"));
  EXPECT_TRUE(log.Has("add-current added=1 new=1 list=Trip (2)"));
  commands::AddToPlaylist(*ctx, L"Trip (2)", path, false);
  EXPECT_EQ(Toast(), Lang("Playlist.AlreadyToast"));
  EXPECT_EQ(Find(foundation::playlistdb::LoadAll(), L"Trip (2)")->items.size(), 1u);
}

TEST_F(Collections, ABlankOrCancelledPromptMakesNoPlaylist) {
  const std::string dir = cmdtest::MakeFolder("playlist-blank", 1);
  OpenAndSettle(dir, 1);
  const size_t before = foundation::playlistdb::LoadAll().size();
  // The first round presses OK on three blanks, the second cancels.
  for (bool accepts : {true, false}) {
    setenv("PELLAVO_TEST_DIALOG_ANSWER", accepts ? "ok:   " : "cancel", 1);
    const unsigned shown = ctx->notification.showCount;
    commands::ExecuteCommand(*ctx, cmdid::kPlaylistNew);
    // The count is compared, not the text, since the text alone could not show that the same
    // notice came up again.
    EXPECT_EQ(ctx->notification.showCount, shown);
  }
  EXPECT_EQ(foundation::playlistdb::LoadAll().size(), before);
  std::wstring name = L"kept";
  // The answer is still "cancel" from the last round; a cancelled prompt must leave the caller's
  // string as it was.
  EXPECT_FALSE(commands::PromptPlaylistName(hwnd, name));
  EXPECT_EQ(name, L"kept");
}

TEST_F(Collections, APlaylistSlotBeyondTheMenuTakesTheStoresEntry) {
  const std::string dir = cmdtest::MakeFolder("playlist-slot", 1);
  OpenAndSettle(dir, 1);
  const auto all = foundation::playlistdb::LoadAll();
  const std::wstring name = foundation::playlistdb::Create(L"Slot list");
  // The list was loaded before the new playlist was made, so its size is the index expected for
  // the new one: with 3 lists there, slot 3.
  const int slot = static_cast<int>(all.size());
  commands::ExecuteCommand(*ctx, cmdid::kPlaylistAddFirst + static_cast<unsigned>(slot));
  EXPECT_EQ(Find(foundation::playlistdb::LoadAll(), name)->items.size(), 1u);
  // No such playlist: nothing, not even a notice.
  const unsigned shown = ctx->notification.showCount;
  commands::AddTargetToPlaylist(*ctx, slot + 5);
  EXPECT_EQ(ctx->notification.showCount, shown);
}

TEST_F(Collections, TheEditorGetsThePathAsItsOnlyArgumentWhateverItHolds) {
  // This test needs a real start, so recording is switched off; TearDown switches it on again.
  unsetenv("PELLAVO_TEST_SHELL_RECORD");
  const std::string dir = testenv::MakeTempDir("editor");
  // Holds quotes, a command substitution, backticks and a line break. If a shell ever read the
  // name as code, a file called pwned would appear.
  const std::string name = "a \"b\" $(touch pwned) `x`\nc.jpg";
  // Single quotes keep the shell from reading the name here; this works because the name contains
  // none itself.
  ASSERT_EQ(testtool::Shell(("cp " + cmdtest::MakeFolder("editor-src", 1) + "/img01.jpg '" + dir + "/" + name + "'").c_str()),
            0);
  const std::string out = dir + "/args.txt";
  const std::string editor = dir + "/editor.sh";
  // The script writes the argument count and then each argument, all ended by a null byte, so even
  // the line break in the name stays unambiguous. It writes to a .tmp file and renames it, so the
  // wait below never sees a half-written result.
  Write(editor, "#!/bin/sh\nprintf '%s\\0' \"$#\" \"$@\" > '" + out + ".tmp'\nmv '" + out + ".tmp' '" + out + "'\n");
  chmod(editor.c_str(), 0755);
  ctx->settings.values.ExternalEditorPath = W(editor);
  window::OpenFile(*ctx, W(dir + "/" + name), window::OpenIntent::User);
  ASSERT_TRUE(Shows(W(dir + "/" + name), 0));
  commands::ExecuteCommand(*ctx, cmdid::kOpenExternal);
  EXPECT_EQ(Toast(), Lang("Cmd.OpenExternal"));
  ASSERT_TRUE(cmdtest::Pump([&] { return Exists(out); }));
  // Expected is "1", a null, the path, a null. The nulls are added as characters because a string
  // literal would end at the first one.
  EXPECT_EQ(Read(out), std::string("1") + '\0' + dir + "/" + name + '\0');
  // A relative "pwned" could land beside the picture or in the current directory, so both are
  // checked.
  EXPECT_FALSE(Exists(dir + "/pwned"));
  EXPECT_FALSE(Exists("pwned"));
}

TEST_F(Collections, AnEditorPathThatIsNoProgramFileStartsNothing) {
  const std::string dir = cmdtest::MakeFolder("editor-bad", 1);
  OpenAndSettle(dir, 1);
  // A folder and a path that doesn't exist: both are refused before any launch is recorded.
  for (const std::string& editor : {dir, dir + "/missing"}) {
    ctx->settings.values.ExternalEditorPath = W(editor);
    commands::ExecuteCommand(*ctx, cmdid::kOpenExternal);
    EXPECT_EQ(Toast(), Lang("Cmd.EditorPathInvalid"));
  }
  EXPECT_TRUE(plat::RecordedLaunches().empty());
  // Without an editor the default handler is asked for "edit", then for "open".
  ctx->settings.values.ExternalEditorPath.clear();
  // Makes default launches fail, which forces the second verb; failed attempts are recorded too,
  // hence two records.
  setenv("PELLAVO_TEST_SHELL_FAIL", "default", 1);
  commands::ExecuteCommand(*ctx, cmdid::kOpenExternal);
  const auto r = plat::RecordedLaunches();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].verb, "edit");
  EXPECT_EQ(r[1].verb, "open");
  EXPECT_EQ(r[1].target, W(dir + "/img01.jpg"));
  EXPECT_EQ(Toast(), Lang("Cmd.OpenExternal"));
}

TEST_F(Collections, ShowInFolderAsksTheFileManagerThenOpensTheFolder) {
  const std::string dir = cmdtest::MakeFolder("location", 1);
  OpenAndSettle(dir, 1);
  LogCapture log;
  // Three runs give 1 + 2 + 2 = 5 records: the first succeeds with showitem, the second falls back
  // to opening the folder, and in the third both attempts fail.
  commands::ExecuteCommand(*ctx, cmdid::kOpenLocation);
  setenv("PELLAVO_TEST_SHELL_FAIL", "showitem", 1);
  commands::ExecuteCommand(*ctx, cmdid::kOpenLocation);
  setenv("PELLAVO_TEST_SHELL_FAIL", "showitem,default", 1);
  commands::ExecuteCommand(*ctx, cmdid::kOpenLocation);
  const auto r = plat::RecordedLaunches();
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[0].kind, "showitem");
  EXPECT_EQ(r[0].target, W(dir + "/img01.jpg"));
  // Index 2 is the fallback of the second run; it targets the folder, not the picture.
  EXPECT_EQ(r[2].kind, "default");
  EXPECT_EQ(r[2].target, W(dir));
  EXPECT_EQ(Toast(), Lang("Cmd.OpenLocationFailed"));
  EXPECT_TRUE(log.Has("location route=api " + dir + "/img01.jpg"));
  EXPECT_TRUE(log.Has("location route=select hr=0x80004005 " + dir + "/img01.jpg"));
  EXPECT_TRUE(log.Has("location route=fail hr=0x80004005 shellexec=0 " + dir + "/img01.jpg"));
}

TEST_F(Collections, ANewWindowOpensBesideThisOneWithThePathUnlessItIsTooLong) {
  const std::string dir = cmdtest::MakeFolder("newwin", 1);
  OpenAndSettle(dir, 1);
  // At 144 dpi the expected offset is 60 pixels, which is 40 at 96 dpi times 1.5.
  ctx->dpi = 144;
  RECT rc{};
  GetWindowRect(hwnd, &rc);
  const std::wstring pos = std::to_wstring(rc.left + 60) + L"," + std::to_wstring(rc.top + 60);
  commands::ExecuteCommand(*ctx, cmdid::kNewWindow);
  auto r = plat::RecordedLaunches();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].kind, "start");
  // The path is the last argument and is passed as one item, so it needs no quoting.
  EXPECT_EQ(r[0].arguments, (std::vector<std::wstring>{L"/newinstance", L"-pos", pos, W(dir + "/img01.jpg")}));
  // A window at (100, 50) on a 144-dpi screen.
  MoveWindow(hwnd, 100, 50, 400, 300, FALSE);
  GetWindowRect(hwnd, &rc);
  // The window may not end up exactly where it was asked to go; the fixed numbers, 100 + 60 and 50
  // + 60, are checked only when it did.
  if (rc.left == 100 && rc.top == 50) {
    const auto c = commands::BuildNewWindowCommand(*ctx, L"/usr/bin/pellavo", L"");
    EXPECT_EQ(c.arguments, (std::vector<std::wstring>{L"/newinstance", L"-pos", L"160,110"}));
  }
  LogCapture log;
  // The slash and 32767 letters make 32768 characters, the length in the log line. The path is
  // dropped but the window still gets its other three arguments.
  const std::wstring longPath = L"/" + std::wstring(32767, L'a');
  const auto c = commands::BuildNewWindowCommand(*ctx, L"/usr/bin/pellavo", longPath);
  EXPECT_TRUE(c.pathDropped);
  EXPECT_EQ(c.arguments.size(), 3u);
  EXPECT_TRUE(log.Has("new-window path too long len=32768 (dropped)"));
  // At 32701 characters, with a short program name, the path is still passed on.
  const std::wstring fits = L"/" + std::wstring(32700, L'a');
  EXPECT_FALSE(commands::BuildNewWindowCommand(*ctx, L"/p", fits).pathDropped);
}

TEST_F(Collections, MapAddressesAndTheGpsStateRules) {
  // Coordinates are written with six decimals, so 37.5665 becomes 37.566500, and a minus sign is
  // kept.
  EXPECT_EQ(commands::GpsMapUrl(cmdid::kGpsGoogle, 37.5665, 126.978),
            L"https://www.google.com/maps?q=37.566500,126.978000&z=15");
  EXPECT_EQ(commands::GpsMapUrl(cmdid::kGpsKakao, 37.5665, 126.978), L"https://map.kakao.com/?q=37.566500,126.978000");
  EXPECT_EQ(commands::GpsMapUrl(cmdid::kGpsNaver, -1.5, 2.25), L"https://map.naver.com/p/search/-1.500000,2.250000");
  const std::string dir = cmdtest::MakeFolder("gps", 1);
  OpenAndSettle(dir, 1);
  // Set after the picture has settled, so that the command sees this state and not what the
  // opening left.
  ctx->opening.gpsState = {0, false, 0, 0};
  commands::ExecuteCommand(*ctx, cmdid::kGpsGoogle);
  EXPECT_EQ(Toast(), Lang("Cmd.GpsNone"));
  ctx->opening.gpsState = {0, true, 37.5665, 126.978};
  commands::ExecuteCommand(*ctx, cmdid::kGpsGoogle);
  const auto r = plat::RecordedLaunches();
  // One record for two commands: without a position nothing was launched.
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].target, L"https://www.google.com/maps?q=37.566500,126.978000&z=15");
}

}  // namespace
