// Which identifiers the dispatcher takes: every row and range is handled (also when the
// command is refused or its owner is off), the unassigned gaps and everything outside the
// ranges are not, so the window lets them go to default handling.
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/registry/registry.h"
#include "tests/commands/dispatcher/dispatcher_fixture.h"
#include "viewer/commands/dispatcher.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/keybind.h"

namespace {

using namespace cmdid;
using testwin::Pump;

using Range = std::pair<unsigned, unsigned>;

// The gaps inside the ranges and the space around them, in numbers: this table pins the
// identifier space itself, independently of the names.
const std::vector<Range> kUnhandled = {
    {1, 1},         {9999, 10000},  {10004, 10009}, {10014, 10019}, {10053, 10069}, {10093, 10093},  // by number
    {10098, 10100}, {40000, 40000}, {40019, 40096}, {40109, 40109}, {40119, 40119}, {40140, 40143},  // by number
    {40189, 40189}, {40194, 40194}, {40205, 40205}, {40218, 40219}, {40276, 40277}, {41020, 41099},  // by number
    {41120, 41199}, {41235, 41239}, {41273, 41280}, {50000, 50000}};                                 // by number

class Identifiers : public disptest::DispatcherTest {};

TEST_F(Identifiers, GapsAndOutsideTheRangesAreNotHandled) {
  for (const Range& r : kUnhandled)
    for (unsigned id = r.first; id <= r.second; ++id) EXPECT_FALSE(Run(id)) << id;
}

TEST_F(Identifiers, RowsAndRangesAreHandledEvenWhenTheirOwnerIsOff) {
  // Rows whose owners answer with weak definitions that do nothing still count as handled; none of these
  // changes the window (no exit, no dialogs that block).
  const unsigned handled[] = {kViewFit1, kViewOriginal, kWebtoon100, kFilmstrip, kViewFitHeight, kViewFitWidth,
                              kNavPrevPath, kPrewarm, kAnimPlayPause, kAnimStepFwd, kAnimSpeedQuarter, kAnimFrameSave,
                              kRatingNone, kRatingPick, kCloseImage, kAutoFitWindow, kFileOpen, kZoomIn, kRotateCcwKey,
                              kRotateNone, kRotateRight10, kOptions, kAbout, kCopyImage, kOpenLocation, kNewWindow,
                              kSlideshow, kSlideshowIntervalFirst, kSlideshowIntervalLast, kOpenExternal, kConvertImage,
                              kRegionSearch, kGpsKakao, kBookmarkAdd, kBookmarkEdit, kAlbumSave1, kClipboardPaste,
                              kSaveAs, kMetaInfo, kHdrOff, kEditDate, kTextLayer, kUndoDelete, kSlideshowStartFirst,
                              kSlideshowStartLast, kSlideshowStop, kCopyFile, kColorPicker, kEditImage, kRecentFirst,
                              kRecentLast, kBookmarkFirst, kBookmarkLast, kPlaylistAddFirst, kPlaylistAddLast,
                              kPlaylistNew, kPlaylistManager, kPlaylistAddCurrent, kPlaylistPlayFirst,
                              kPlaylistPlayLast};
  for (unsigned id : handled) EXPECT_TRUE(Run(id)) << id;
}

// Every command of the default key table is one the dispatcher takes; the exit command goes
// last, as it ends the window.
TEST_F(Identifiers, EveryDefaultKeyBindingNamesAHandledCommand) {
  // A command that answers with a message box (print with nothing shown) is told "cancel"
  // instead of waiting for a person.
  setenv("PELLAVO_TEST_HOOKS", "1", 1);
  setenv("PELLAVO_TEST_MSGBOX_ANSWER", "cancel", 1);
  bool exitBound = false;
  for (const foundation::Binding& b : foundation::Bindings()) {
    if (b.commandId == kExit) exitBound = true;
    else EXPECT_TRUE(Run(static_cast<unsigned>(b.commandId))) << plat::WideToUtf8(b.actionId);
  }
  if (ctx->window.fullscreen) Run(kFullscreen);
  EXPECT_TRUE(exitBound);
  EXPECT_TRUE(Run(kExit));
  unsetenv("PELLAVO_TEST_MSGBOX_ANSWER");
  unsetenv("PELLAVO_TEST_HOOKS");
}

TEST_F(Identifiers, ExplorerIdentifiersRunInThePaneOrGoToTheViewer) {
  const bool labels = explorer::ToolbarLabelsSetting();
  enginetest::LogCapture log;
  for (unsigned id : {kExplorerToolThumbs, kExplorerRefresh, kExplorerProperties}) EXPECT_TRUE(Run(id)) << id;
  // The ends of the range belong to no row: the window lets them go to default handling.
  for (unsigned id : {kExplorerFirst, kExplorerLast}) EXPECT_FALSE(Run(id)) << id;
  // Theme, labels and dropdown rows are the dispatcher's own; cut and paste are viewer commands.
  for (unsigned id : {kExplorerViewImage, kExplorerToolbarLabels, kExplorerThemeLight, kExplorerToolbarDropdown,
                      kExplorerCut, kExplorerPasteFiles})
    EXPECT_TRUE(Run(id)) << id;
  EXPECT_FALSE(log.Has("deferred"));
  EXPECT_EQ(explorer::ToolbarLabelsSetting(), !labels);
  EXPECT_TRUE(log.Has(labels ? "toolbar labels=0" : "toolbar labels=1"));
}

// Without a chrome the toolbar-label setting is the explorer's stored choice, labels shown when
// nothing is stored. Each case runs in a fresh process.
TEST(ToolbarLabelsDeathTest, FlagStartsFromTheStoredChoice) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto exitWithFlag = [](int stored) {
    if (stored >= 0) {
      HKEY key = nullptr;
      if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Pellavo\\Explorer", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                          nullptr) != ERROR_SUCCESS ||
          plat::RegSetDword(key, L"ToolbarLabels", static_cast<DWORD>(stored)) != ERROR_SUCCESS)
        std::exit(3);
      RegCloseKey(key);
    }
    std::exit(explorer::ToolbarLabelsSetting() ? 1 : 0);
  };
  EXPECT_EXIT(exitWithFlag(-1), ::testing::ExitedWithCode(1), "");
  EXPECT_EXIT(exitWithFlag(0), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(exitWithFlag(2), ::testing::ExitedWithCode(1), "");
}

}  // namespace
