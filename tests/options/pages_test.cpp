// The pages that map lists, boxes and number fields onto settings: a table of cases per page
// for what Load shows and what Save stores, the values the lists cannot show kept as stored,
// number fields clamped (twenty digits included), and the Mouse page's pending double click
// seen by the page shown next before OK.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/sys/message_box.h"
#include "platform/text/text.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/relocalize.h"
#include "viewer/foundation/resumedb.h"
#include "viewer/options/options_pages.h"
#include "tests/options/options_fixture.h"

using foundation::Lang;

namespace optionstest {
namespace {

using Pages = OptionsDialogTest;
using Values = vrellcore::SettingsValues;

// One stored value and the row it must show. `set` changes the in-memory settings, `row` chooses
// the page, `list` is the id of the drop-down, and `shownRow` is the row expected there.
struct LoadCase {
  const char* name;
  int row;
  int list;
  std::function<void(Values&)> set;
  int shownRow;
};

TEST_F(Pages, LoadShowsTheRowOfTheStoredValue) {
  // Rows are not always in value order: the fit list holds 0, 2, 4, 3, so a stored 4 shows row 2.
  // Values without a row fall back list by list: FitMode 9 goes to row 0, but Interpolation 9 to
  // row 3 and FilmstripLayout 7 to row 1. PreloadWorkers has rows for 4 and 8 (3 and 4) but none
  // for 3, which shows row 0.
  const LoadCase cases[] = {
      {"FitMode 0", kImageProc, 1001, [](Values& v) { v.FitMode = 0; }, 0},
      {"FitMode 2", kImageProc, 1001, [](Values& v) { v.FitMode = 2; }, 1},
      {"FitMode 4", kImageProc, 1001, [](Values& v) { v.FitMode = 4; }, 2},
      {"FitMode 3", kImageProc, 1001, [](Values& v) { v.FitMode = 3; }, 3},
      {"FitMode 9", kImageProc, 1001, [](Values& v) { v.FitMode = 9; }, 0},
      {"ColorManagement 7", kImageProc, 1015, [](Values& v) { v.ColorManagement = 7; }, 2},
      {"Interpolation 9", kImageProc, 1002, [](Values& v) { v.InterpolationMode = 9; }, 3},
      {"Hdr 5", kImageProc, 1081, [](Values& v) { v.HdrDisplayOutput = 5; }, 1},
      {"EscAction 2", kGeneral, 1027, [](Values& v) { v.EscAction = 2; }, 0},
      {"EscAction 1", kGeneral, 1027, [](Values& v) { v.EscAction = 1; }, 1},
      {"AlwaysOnTop 2", kGeneral, 1029, [](Values& v) { v.AlwaysOnTop = 2; }, 2},
      {"ArrowKeyScroll 5", kNav, 1048, [](Values& v) { v.ArrowKeyScroll = 5; }, 0},
      {"EndOfList 3", kNav, 1067, [](Values& v) { v.EndOfListAction = 3; }, 3},
      {"PreloadWorkers 3", kPerformance, 1008, [](Values& v) { v.PreloadWorkers = 3; }, 0},
      {"PreloadWorkers 4", kPerformance, 1008, [](Values& v) { v.PreloadWorkers = 4; }, 3},
      {"PreloadWorkers 8", kPerformance, 1008, [](Values& v) { v.PreloadWorkers = 8; }, 4},
      {"JpegDecodeMode 2", kPerformance, 1006, [](Values& v) { v.JpegDecodeMode = 2; }, 0},
      {"Mouse X1 20", kMouse, 1071, [](Values& v) { v.MouseX1Action = 20; }, 0},
      {"Mouse double 6", kMouse, 1074, [](Values& v) { v.MouseDoubleAction = 6; }, 6},
      {"TransparencyBg 4", kView, 1042, [](Values& v) { v.TransparencyBg = 4; }, 4},
      {"FilmstripLayout 7", kView, 1120, [](Values& v) { v.FilmstripLayout = 7; }, 1},
      {"ArchiveViewMode 5", kViewMode, 1013, [](Values& v) { v.ArchiveViewMode = 5; }, 0},
      {"SlideshowEffect 3", kViewMode, 1021, [](Values& v) { v.SlideshowEffect = 3; }, 3},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Changes from earlier cases stay in the settings, which does no harm: the callback only
    // looks, Run then cancels, and each case reads the one list it has just set.
    c.set(settings.values);
    Run([&](HWND d) {
      ShowRow(d, c.row);
      EXPECT_EQ(Selected(ShownPage(d), c.list), c.shownRow);
    });
  }
}

TEST_F(Pages, TheListsHoldTheirTexts) {
  Run([&](HWND d) {
    ShowRow(d, kMouse);
    HWND page = ShownPage(d);
    // Fourteen actions make rows 0 to 13, so the texts of the first and last row together with the
    // count would show a list that is short or shifted.
    EXPECT_EQ(SendDlgItemMessageW(page, 1073, CB_GETCOUNT, 0, 0), 14);
    EXPECT_EQ(ComboText(page, 1073, 0), Lang("Options.Mouse.ActNone"));
    EXPECT_EQ(ComboText(page, 1073, 13), Lang("Options.Mouse.ActBookmark"));
    ShowRow(d, kImageProc);
    EXPECT_EQ(ComboText(ShownPage(d), 1015, 2), Lang("Options.ImageProc.ColorMonitor"));
    ShowRow(d, kPerformance);
    EXPECT_EQ(ComboText(ShownPage(d), 1008, 2), L"2");
  });
}

TEST_F(Pages, EveryLabelOfEveryPageIsLocalised) {
  Run([&](HWND d) {
    for (int row : {kGeneral, kNav, kImageProc, kView, kViewMode, kMouse, kHotkey, kPerformance, kDeveloper}) {
      ShowRow(d, row);
      HWND page = ShownPage(d);
      // A page that is missing ends the callback here, before the walk over its controls; Run then
      // closes the dialog.
      ASSERT_NE(page, nullptr) << row;
      int labels = 0;
      for (HWND c = FindWindowExW(page, nullptr, nullptr, nullptr); c; c = FindWindowExW(page, c, nullptr, nullptr)) {
        // Static texts that need no id of their own share 0xFFFF, the 16-bit form of -1. Other
        // controls are passed over.
        if (GetDlgCtrlID(c) != 0xFFFF) continue;
        ++labels;
        // The property holds the language key by which a label is given its text again when the
        // language changes. A label without it would keep its old words.
        EXPECT_NE(GetPropW(c, foundation::kLangKeyProperty), nullptr) << row << " " << plat::WideToUtf8(TextOf(c, 0));
      }
      // Without this, a page on which no label was found would pass, as the loop would have
      // checked nothing.
      EXPECT_GT(labels, 0) << row;
    }
    ShowRow(d, kView);
    EXPECT_EQ(TextOf(ShownPage(d), 1093), Lang("Options.ImageProc.UpscaleSmall"));
    ShowRow(d, kDeveloper);
    EXPECT_EQ(TextOf(ShownPage(d), 3260), Lang("Options.Developer.DiagLogCheck"));
  });
}

// One round through the dialog: `before` prepares the settings, `act` works the page and OK saves.
// `read` then turns the field under test into an int, so that bools and pairs of flags fit the
// same table.
struct SaveCase {
  const char* name;
  int row;
  std::function<void(HWND page)> act;
  std::function<void(Values&)> before;
  std::function<int(const Values&)> read;
  int stored;
};

TEST_F(Pages, SaveStoresWhatThePageHolds) {
  // Each helper returns a function that runs later, inside the dialog, so id, row and text pointer
  // are captured by value. The pointers stay valid because the table passes string literals.
  auto pick = [](int id, int row) { return [id, row](HWND p) { Pick(p, id, row); }; };
  auto type = [](int id, const wchar_t* text) { return [id, text](HWND p) { Type(p, id, text); }; };
  auto click = [](int id) { return [id](HWND p) { Click(p, id); }; };
  auto none = [](Values&) {};
  // Number fields are clamped on saving: a cache cap of 50 becomes 200 and 99999 becomes 16384,
  // while an empty field keeps 777. The strip width takes 0 as it is, but 200 becomes 320 and 5000
  // becomes 3840. Its twenty-digit entry is 2^64 + 1, which would wrap to 1 in 64 bits, so 3840
  // shows that reading stops at the maximum. An untouched mouse action 20 is kept although its
  // list cannot show it, but 3 workers are saved as 0.
  const SaveCase cases[] = {
      {"fit width", kImageProc, pick(1001, 2), none, [](const Values& v) { return v.FitMode; }, 4},
      {"fit height", kImageProc, pick(1001, 3), none, [](const Values& v) { return v.FitMode; }, 3},
      {"fit original", kImageProc, pick(1001, 1), none, [](const Values& v) { return v.FitMode; }, 2},
      {"colour off", kImageProc, pick(1015, 0), none, [](const Values& v) { return v.ColorManagement; }, 0},
      {"esc minimise", kGeneral, pick(1027, 1), none, [](const Values& v) { return v.EscAction; }, 1},
      {"end of list ask", kNav, pick(1086, 3), none, [](const Values& v) { return v.ArchiveEndOfListAction; }, 3},
      {"workers 3 becomes 0", kPerformance, [](HWND) {}, [](Values& v) { v.PreloadWorkers = 3; },
       [](const Values& v) { return v.PreloadWorkers; }, 0},
      {"workers 4", kPerformance, pick(1008, 3), none, [](const Values& v) { return v.PreloadWorkers; }, 4},
      {"cache cap 50", kPerformance, type(1007, L"50"), none, [](const Values& v) { return v.CacheCapMB; }, 200},
      {"cache cap 99999", kPerformance, type(1007, L"99999"), none, [](const Values& v) { return v.CacheCapMB; }, 16384},
      {"cache cap 20 digits", kPerformance, type(1007, L"99999999999999999999"), none,
       [](const Values& v) { return v.CacheCapMB; }, 16384},
      {"cache cap empty keeps", kPerformance, type(1007, L""), [](Values& v) { v.CacheCapMB = 777; },
       [](const Values& v) { return v.CacheCapMB; }, 777},
      {"ring 10", kPerformance, type(1010, L"10"), none, [](const Values& v) { return v.ArchiveRingMB; }, 64},
      {"ring 5000", kPerformance, type(1010, L"5000"), none, [](const Values& v) { return v.ArchiveRingMB; }, 2048},
      {"strip 200", kViewMode, type(1045, L"200"), none, [](const Values& v) { return v.WebtoonWidth; }, 320},
      {"strip 0", kViewMode, type(1045, L"0"), [](Values& v) { v.WebtoonWidth = 500; },
       [](const Values& v) { return v.WebtoonWidth; }, 0},
      {"strip 5000", kViewMode, type(1045, L"5000"), none, [](const Values& v) { return v.WebtoonWidth; }, 3840},
      {"strip 20 digits", kViewMode, type(1045, L"18446744073709551617"), none,
       [](const Values& v) { return v.WebtoonWidth; }, 3840},
      {"interval 0", kViewMode, type(1020, L"0"), none, [](const Values& v) { return v.SlideshowInterval; }, 1},
      {"interval 99", kViewMode, type(1020, L"99"), none, [](const Values& v) { return v.SlideshowInterval; }, 60},
      {"dual gap 80", kViewMode, type(1044, L"80"), none, [](const Values& v) { return v.DualGap; }, 50},
      {"blur cleared", kViewMode, click(1088), [](Values& v) { v.BlurBgLevel = 3; },
       [](const Values& v) { return v.BlurBgLevel; }, 0},
      {"blur set from 0", kViewMode, click(1088), [](Values& v) { v.BlurBgLevel = 0; },
       [](const Values& v) { return v.BlurBgLevel; }, 2},
      {"blur 3 kept", kViewMode, [](HWND) {}, [](Values& v) { v.BlurBgLevel = 3; },
       [](const Values& v) { return v.BlurBgLevel; }, 3},
      {"blur flag follows", kViewMode, click(1088), [](Values& v) { v.BlurBgLevel = 3; },
       [](const Values& v) { return v.SlideshowBlurBg ? 1 : 0; }, 0},
      {"mouse 20 stays", kMouse, [](HWND) {}, [](Values& v) { v.MouseX2Action = 20; },
       [](const Values& v) { return v.MouseX2Action; }, 20},
      {"mouse 20 changed", kMouse, pick(1072, 5), [](Values& v) { v.MouseX2Action = 20; },
       [](const Values& v) { return v.MouseX2Action; }, 5},
      {"layout A", kView, pick(1120, 0), none, [](const Values& v) { return v.FilmstripLayout; }, 0},
      {"dual cover both", kViewMode, click(1012), [](Values& v) { v.DualSmartCoverAlone = true; },
       [](const Values& v) { return (v.DualCoverAlone ? 2 : 0) + (v.DualSmartCoverAlone ? 1 : 0); }, 0},
  };
  for (const SaveCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from fresh settings so that one case's in-memory changes do not reach the next. Load
    // reads the registry, where values saved by an earlier case may remain, so a case that needs a
    // certain starting value, such as the blur ones, sets it in `before`.
    settings = vrellcore::Settings();
    settings.Load();
    c.before(settings.values);
    // `before` has to run ahead of this, as the page takes its contents from the settings when it
    // loads.
    Run([&](HWND d) {
      ShowRow(d, c.row);
      c.act(ShownPage(d));
      Ok(d);
    });
    // Reads the settings object that was handed to the dialog, so this checks what OK put in
    // memory, not what it wrote to the registry.
    EXPECT_EQ(c.read(settings.values), c.stored);
  }
}

TEST_F(Pages, ThePendingDoubleClickReachesThePageShownNext) {
  // Start and pending action differ on purpose, 6 against 12, so the hint shows which of them it
  // was built from.
  settings.values.MouseDoubleAction = 6;
  HKEY key = nullptr;
  RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Pellavo\\Explorer", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  // Choice 2 is the one whose hint names the viewer's double-click action; with the default choice
  // the hint would not mention it.
  plat::RegSetDword(key, L"ImageDblClick", 2);
  RegCloseKey(key);
  Run([&](HWND d) {
    ShowRow(d, kMouse);
    Pick(ShownPage(d), 1074, 12);
    ShowRow(d, kExplorer);
    // The explorer page's hint names the viewer's double click as the mouse page left it.
    EXPECT_EQ(TextOf(ShownPage(d), 1119),
              std::wstring(Lang("Options.Explorer.DblNowPrefix")) + L" " + Lang("Options.Mouse.ActBrowser") + L")");
    Cancel(d);
  });
  EXPECT_EQ(settings.values.MouseDoubleAction, 6);  // only pending: Cancel stored nothing
}

TEST_F(Pages, ClearingReadingPositionsToastsOnlyWhenTheDeletionRan) {
  AnswerBoxes("yes");
  // With the store closed the confirmed deletion cannot run. The last box shown is then the
  // failure message, not the question, and no toast may follow.
  foundation::resumedb::Close();
  Run([&](HWND d) {
    ShowRow(d, kNav);
    Click(ShownPage(d), 1064);
    EXPECT_EQ(plat::LastTestMessageBox().text, Lang("Options.General.ResumeClearFail"));
  });
  EXPECT_TRUE(toasts.empty());

  foundation::resumedb::Open();
  ASSERT_TRUE(foundation::resumedb::IsOpen());
  // One saved position makes the outcome countable: it must still be 1 after the answer no and 0
  // after yes.
  foundation::resumedb::Save(L"/books/a.zip", L"/books/a.zip::p1.jpg");
  ASSERT_EQ(foundation::resumedb::Count(), 1);
  AnswerBoxes("no");
  // The callback leaves the dialog open and Run cancels it, so the unchanged count comes from the
  // answer no alone.
  Run([&](HWND d) {
    ShowRow(d, kNav);
    Click(ShownPage(d), 1064);
  });
  EXPECT_EQ(foundation::resumedb::Count(), 1);
  AnswerBoxes("yes");
  Run([&](HWND d) {
    ShowRow(d, kNav);
    Click(ShownPage(d), 1064);
    Cancel(d);
  });
  EXPECT_EQ(foundation::resumedb::Count(), 0);  // Cancel does not undo it
  // `toasts` has gathered all three runs, so exactly one entry also proves that the failed and the
  // declined attempts showed none.
  EXPECT_EQ(toasts, std::vector<std::wstring>{Lang("Options.General.ResumeClearDone")});
  // Closes the store that this test opened, so that it does not stay open for later tests in the
  // process.
  foundation::resumedb::Close();
}

}  // namespace
}  // namespace optionstest
