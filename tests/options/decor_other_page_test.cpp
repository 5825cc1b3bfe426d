// The decor page (colours applied at once from a strip of swatches, the welcome text kept when
// cleared) and the other page (pickers, enabled states, extension lists, the edit group title,
// the backup summary, reset, export and import of the settings file).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/base/regsettings.h"
#include "core/base/settings.h"
#include "platform/registry/registry.h"
#include "platform/sys/color_dialog.h"
#include "platform/sys/file_dialog.h"
#include "platform/sys/message_box.h"
#include "platform/text/text.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/keybind.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/welcome_text.h"
#include "viewer/options/options_pages.h"
#include "tests/options/options_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/png_read.h"
#include "tests/support/test_env.h"

using foundation::Lang;
using options::DecorPage;
using options::OtherPage;

namespace optionstest {
namespace {

using Decor = OptionsDialogTest;
using Other = OptionsDialogTest;

// A click on cell `cell` of strip `id` where a person would make it.
void ClickCell(HWND page, int id, int cell) {
  // WM_COMMAND carries no coordinates, so the cursor has to be moved onto the cell before the
  // message is sent; the page can then tell from its position which cell was meant.
  HWND strip = GetDlgItem(page, id);
  ASSERT_NE(strip, nullptr);
  RECT r{};
  GetClientRect(strip, &r);
  // The middle of one of 20 equal cells. With a strip 400 wide, cell 5 covers 100 to 120 and the
  // result is (2000 + 200) / 20 = 110. Dividing last keeps rounding errors from adding up across
  // the strip.
  POINT at{(r.right * cell + r.right / 2) / 20, r.bottom / 2};
  ClientToScreen(strip, &at);
  SetCursorPos(at.x, at.y);
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, 0), reinterpret_cast<LPARAM>(strip));
}

// Binary mode returns the bytes untouched. A file that cannot be opened reads as an empty string,
// so callers check the size or look for expected text.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(Decor, ACellStoresItsColourAtOnceAndCancelKeepsIt) {
  struct Case {
    // Strip 2005 sets the title bar colour and strip 2007 the canvas colour.
    int strip;
    int cell;
    const char* answer;  // the colour dialog's, for the last cell
    std::int32_t colour;
    const char* line;
  };
  // Cell 0 stores -1, the mark for the default colour, and the log shows its low 24 bits,
  // 0xFFFFFF. Cell 18 stores a real black, 0, which must not be mistaken for the default.
  const Case cases[] = {
      {2005, 5, nullptr, 0x6FDCC3, "decor title-color=0x6FDCC3"},
      {2007, 18, nullptr, 0x000000, "decor canvas-color=0x000000"},
      {2005, 0, nullptr, -1, "decor title-color=0xFFFFFF"},
      {2007, 19, "#123456", 0x123456, "decor canvas-color=0x123456"},
      {2005, 1, nullptr, 0x8EC9EB, "decor title-color=0x8EC9EB"},
  };
  // The settings carry over from one case to the next, so each case also shows that a colour
  // stored earlier is replaced.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    if (c.answer) setenv("PELLAVO_TEST_COLOR_ANSWER", c.answer, 1);
    LogCapture log;
    Run([&](HWND d) {
      ShowRow(d, kDecor);
      ClickCell(ShownPage(d), c.strip, c.cell);
      // Stored in the registry before the dialog closes.
      EXPECT_EQ(static_cast<std::int32_t>(DwordValue(c.strip == 2005 ? L"TitleBarColor" : L"CanvasColor")), c.colour);
      // The colour was stored at the click, so Cancel has nothing left to hold back; the checks
      // after the run expect it to be still there.
      Cancel(d);
    });
    unsetenv("PELLAVO_TEST_COLOR_ANSWER");
    EXPECT_TRUE(log.Has(c.line)) << log.Text();
    EXPECT_EQ(c.strip == 2005 ? settings.values.TitleBarColor : settings.values.CanvasColor, c.colour);
  }
  // Loading again replaces the values in memory with the stored ones, so the last check sees what
  // a new start of the viewer would see: the canvas colour of the fourth case.
  settings.Load();
  EXPECT_EQ(settings.values.CanvasColor, 0x123456);
}

TEST_F(Decor, TheCustomCellCancelledChangesNothing) {
  settings.values.TitleBarColor = 0x3FC964;
  setenv("PELLAVO_TEST_COLOR_ANSWER", "cancel", 1);
  Run([&](HWND d) {
    ShowRow(d, kDecor);
    // Cell 19 is the custom one: it opens the colour dialog, which is set to answer with a cancel.
    ClickCell(ShownPage(d), 2005, 19);
    Cancel(d);
  });
  unsetenv("PELLAVO_TEST_COLOR_ANSWER");
  EXPECT_EQ(settings.values.TitleBarColor, 0x3FC964);
  // The starting colour was set in memory only and never saved, so a value in the store could only
  // have been written by the cancelled click.
  EXPECT_FALSE(HasValue(L"TitleBarColor"));
}

TEST_F(Decor, AColourMarksItsCell) {
  // -1 belongs to cell 0, a palette colour to its own cell, and a colour outside the palette to
  // the custom cell 19. Black is palette cell 18, distinct from the default although its value is
  // 0.
  EXPECT_EQ(DecorPage::SelectedCell(-1), 0);
  EXPECT_EQ(DecorPage::SelectedCell(0x8EC9EB), 1);
  EXPECT_EQ(DecorPage::SelectedCell(0x000000), 18);
  EXPECT_EQ(DecorPage::SelectedCell(0x123456), 19);
  // The reverse direction, so that clicking a cell and then marking the stored colour end on the
  // same cell.
  EXPECT_EQ(DecorPage::CellColour(0), -1);
  EXPECT_EQ(DecorPage::CellColour(18), 0x000000);
}

TEST_F(Decor, AnEmptyWelcomeTextKeepsTheStoredOne) {
  settings.values.WelcomeMsg = L"hello";
  settings.values.ShowWelcomeMsg = true;
  Run([&](HWND d) {
    ShowRow(d, kDecor);
    HWND page = ShownPage(d);
    EXPECT_EQ(TextOf(page, 2660), L"hello");
    // The box is emptied and the check box is switched off in the same visit. OK ignores the empty
    // text but still saves the check box, so the one does not hold up the other.
    Type(page, 2660, L"");
    Click(page, 1018);
    Ok(d);
  });
  EXPECT_EQ(settings.values.WelcomeMsg, L"hello");
  EXPECT_FALSE(settings.values.ShowWelcomeMsg);
  // The second visit shows that the field is saved in the normal way as soon as it holds some
  // text.
  Run([&](HWND d) {
    ShowRow(d, kDecor);
    Type(ShownPage(d), 2660, L"new text");
    Ok(d);
  });
  EXPECT_EQ(settings.values.WelcomeMsg, L"new text");
}

// The built-in welcome text is shown in the interface's language (English here) and stays the
// built-in one when the user leaves it as it is, so it follows a later change of language.
TEST_F(Decor, TheBuiltInWelcomeTextIsShownInTheInterfacesLanguage) {
  settings.values.WelcomeMsg = vrellcore::kDefaultWelcomeMsg;
  Run([&](HWND d) {
    ShowRow(d, kDecor);
    // The field shows the translation while the setting holds the constant. If OK stored the shown
    // text instead, the greeting would be fixed in the language of that moment.
    EXPECT_EQ(TextOf(ShownPage(d), 2660), L"Pellavo - the fastest image viewer in the world");
    Ok(d);
  });
  EXPECT_EQ(settings.values.WelcomeMsg, vrellcore::kDefaultWelcomeMsg);
  EXPECT_EQ(foundation::ShownWelcomeText(vrellcore::kDefaultWelcomeMsg), L"Pellavo - the fastest image viewer in the world");
  // A text other than the built-in one is the user's own and is passed through unchanged.
  EXPECT_EQ(foundation::ShownWelcomeText(L"hello"), L"hello");
}

TEST_F(Other, PickersFillTheirFieldsAndTheEditorChoiceSetsTheStates) {
  const std::string folder = testenv::MakeTempDir("other-pick");
  // One answer serves both folder pickers that follow. It is replaced by a program path before the
  // editor picker is clicked.
  setenv("PELLAVO_TEST_FILEDLG_ANSWER", folder.c_str(), 1);
  Run([&](HWND d) {
    ShowRow(d, kOther);
    HWND page = ShownPage(d);
    Click(page, 1035);
    EXPECT_EQ(TextOf(page, 1034), plat::Utf8ToWide(folder));
    Click(page, 1037);
    EXPECT_EQ(TextOf(page, 1036), plat::Utf8ToWide(folder));
    // The dialog must have been opened for choosing folders; the canned answer alone would fill
    // the field in either mode.
    EXPECT_TRUE(plat::LastOpenDialog().pickFolders);
    setenv("PELLAVO_TEST_FILEDLG_ANSWER", "/usr/bin/true", 1);
    // 1099 chooses the external editor: its four controls become usable and the two that belong to
    // the other choice, 1102 and 1103, are greyed.
    Click(page, 1099);
    for (int id : {1100, 1068, 1069, 1101}) EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, id))) << id;
    for (int id : {1102, 1103}) EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, id))) << id;
    Click(page, 1069);
    EXPECT_EQ(TextOf(page, 1068), L"/usr/bin/true");
    EXPECT_TRUE(plat::LastOpenDialog().executablesOnly);
    ASSERT_EQ(plat::LastOpenDialog().filters.size(), 1u);
    EXPECT_EQ(plat::LastOpenDialog().filters[0].first, Lang("Options.Other.EditorFilterExe"));
    // Going back to 1098 must reverse both groups, not merely enable its own.
    Click(page, 1098);
    for (int id : {1100, 1068, 1069, 1101}) EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, id))) << id;
    for (int id : {1102, 1103}) EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, id))) << id;
    // Chosen again because OK saves the current choice, and EditorMode is expected to be 1.
    Click(page, 1099);
    // Comma, semicolon and space all separate entries. ".JPG" loses its dot and becomes lower
    // case, the second "jpg" is dropped as a duplicate, and the first occurrences keep their
    // order: "jpg;png;x".
    Type(page, 1051, L".JPG, png;jpg x");
    Ok(d);
  });
  unsetenv("PELLAVO_TEST_FILEDLG_ANSWER");
  EXPECT_EQ(settings.values.AlbumFolder1, plat::Utf8ToWide(folder));
  EXPECT_EQ(settings.values.ExternalEditorPath, L"/usr/bin/true");
  EXPECT_EQ(settings.values.EditorMode, 1);
  EXPECT_EQ(settings.values.CustomExtIncludes, L"jpg;png;x");
}

TEST_F(Other, TheEditGroupTitleShowsTheEditorShortcut) {
  // The table of bindings has to be filled before it is searched, or the loop below would find
  // nothing to change.
  foundation::EnsureInitialized();
  // The loop variable is a reference, so the live table is changed and EditGroupTitle sees the new
  // key at once.
  for (foundation::Binding& b : foundation::Bindings())
    if (b.commandId == static_cast<std::int32_t>(cmdid::kEditImage)) {
      b.vk = 'E';
      b.modifiers = foundation::kModCtrl;
      break;
    }
  const std::wstring base = Lang("Options.Other.EditGroup");
  EXPECT_EQ(OtherPage::EditGroupTitle(), base + L" (Ctrl+E)");
  for (foundation::Binding& b : foundation::Bindings())
    if (b.commandId == static_cast<std::int32_t>(cmdid::kEditImage)) {
      // A key code of 0 means that no shortcut is assigned; the title then has no brackets at all,
      // even though the Ctrl modifier is still set.
      b.vk = 0;
      break;
    }
  EXPECT_EQ(OtherPage::EditGroupTitle(), base);
  // The dialog takes the bindings as stored: the editor's default Ctrl+E.
  Run([&](HWND d) {
    ShowRow(d, kOther);
    bool found = false;
    // A group box is a window of class "Button", so the title is searched for among all the
    // buttons of the page. Passing the last hit as the second argument moves on to the next
    // sibling.
    for (HWND c = FindWindowExW(ShownPage(d), nullptr, L"Button", nullptr); c; c = FindWindowExW(ShownPage(d), c, L"Button", nullptr))
      if (TextOf(c, 0) == base + L" (Ctrl+E)") found = true;
    EXPECT_TRUE(found);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(ShownPage(d), 2651)));
    // With no backup present the summary says so, and button 1084, which would have nothing to
    // work on, is disabled.
    EXPECT_EQ(TextOf(ShownPage(d), 1085),
              std::wstring(Lang("Options.Other.MetaBackupKept")) + L": " + Lang("Options.Other.MetaBackupNone"));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(ShownPage(d), 1084)));
  });
}

TEST_F(Other, SizesFollowTheirRule) {
  // 1536 / 1024 = 1.5. KB and MB are shown with one decimal and GB with two.
  EXPECT_EQ(OtherPage::SizeText(1536), std::wstring(L"1.5 ") + Lang("Common.UnitKB"));
  EXPECT_EQ(OtherPage::SizeText(1u << 20), std::wstring(L"1.0 ") + Lang("Common.UnitMB"));
  // 3 << 29 is 1,610,612,736 bytes, which is one and a half times 1 << 30.
  EXPECT_EQ(OtherPage::SizeText(3ull << 29), std::wstring(L"1.50 ") + Lang("Common.UnitGB"));
}

TEST_F(Other, ResetKeepsThePlacementsAndReloadsEveryPage) {
  // Two window positions, which the reset must leave alone, and two ordinary settings, which it
  // must put back.
  settings.values.WindowX = 123;
  settings.values.WebtoonWindowX = 77;
  settings.values.TitleBarColor = 0x3FC964;
  settings.values.AlbumFolder1 = L"/albums";
  // Saved first, so that the reset has stored values to keep and to overwrite, not only values in
  // memory.
  settings.Save();
  AnswerBoxes("yes");
  const bool changed = Run([&](HWND d) {
    ShowRow(d, kOther);
    EXPECT_EQ(TextOf(ShownPage(d), 1034), L"/albums");
    // The dialog stays open after the reset, so the page must be filled again. Otherwise it would
    // still show "/albums", and a later OK could save that.
    Click(ShownPage(d), 1053);
    EXPECT_EQ(TextOf(ShownPage(d), 1034), L"") << "the page shows the reset values";
    Cancel(d);
  });
  EXPECT_TRUE(changed) << "a reset counts as a change even after Cancel";
  EXPECT_EQ(DwordValue(L"WindowX"), 123u);
  EXPECT_EQ(DwordValue(L"WebtoonWindowX"), 77u);
  // The registry has only unsigned DWORDs: the default -1 is stored as 0xFFFFFFFF and has to be
  // cast back before comparing.
  EXPECT_EQ(static_cast<std::int32_t>(DwordValue(L"TitleBarColor")), -1);
  EXPECT_EQ(settings.values.TitleBarColor, -1);
  EXPECT_EQ(StringValue(L"AlbumFolder1"), L"");
  ASSERT_FALSE(toasts.empty());
  EXPECT_EQ(toasts.back(), Lang("Options.Other.ResetDone"));
}

TEST_F(Other, ExportWritesTheLiveSettingsAndImportBringsThemBack) {
  const std::string folder = testenv::MakeTempDir("other-reg");
  const std::string file = folder + "/Pellavo-Settings.reg";
  // These values are only set in memory and not saved by the test, so finding them in the file
  // shows that the export takes the live settings.
  settings.values.TitleBarColor = 0x6FDCC3;
  settings.values.AlbumFolder1 = L"/albums";
  setenv("PELLAVO_TEST_SAVE_ANSWER", file.c_str(), 1);
  Run([&](HWND d) {
    ShowRow(d, kOther);
    Click(ShownPage(d), 1054);
    Cancel(d);
  });
  unsetenv("PELLAVO_TEST_SAVE_ANSWER");
  EXPECT_EQ(plat::LastSaveDialog().initialName, L"Pellavo-Settings.reg");
  ASSERT_FALSE(toasts.empty());
  EXPECT_EQ(toasts.back(), Lang("Options.Other.ExportDone"));
  const std::string bytes = ReadBytes(file);
  ASSERT_GE(bytes.size(), 2u);
  // FF FE marks UTF-16 with the low byte first, which is the form registry files have.
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  std::string ascii;
  // Taking every second byte after the mark leaves the low byte of each character. For plain ASCII
  // text that is the text itself, so ordinary string searches work.
  for (size_t i = 2; i < bytes.size(); i += 2) ascii.push_back(bytes[i]);
  EXPECT_NE(ascii.find("Windows Registry Editor Version 5.00\r\n"), std::string::npos);
  EXPECT_NE(ascii.find("[HKEY_CURRENT_USER\\Software\\Pellavo]\r\n"), std::string::npos);
  // A DWORD is written as eight lower-case hex digits, padded with zeros: 0x6FDCC3 becomes
  // 006fdcc3.
  EXPECT_NE(ascii.find("\"TitleBarColor\"=dword:006fdcc3\r\n"), std::string::npos);

  // Changed since, then imported: the file's values come back and every page shows them;
  // Cancel puts back what was there before the import, OK keeps the import.
  SetDword(L"TitleBarColor", 5);
  SetString(L"AlbumFolder1", L"/elsewhere");
  // Brings the changed store into memory, so that the dialog opens on the values Cancel has to
  // restore later.
  settings.Load();
  AnswerBoxes("yes");
  setenv("PELLAVO_TEST_FILEDLG_ANSWER", file.c_str(), 1);
  const bool changed = Run([&](HWND d) {
    ShowRow(d, kOther);
    EXPECT_EQ(TextOf(ShownPage(d), 1034), L"/elsewhere");
    Click(ShownPage(d), 1055);
    EXPECT_EQ(TextOf(ShownPage(d), 1034), L"/albums");
    // The import reaches the live settings while the dialog is still open, not only when OK is
    // pressed.
    EXPECT_EQ(settings.values.TitleBarColor, 0x6FDCC3);
    Cancel(d);
  });
  // Run still reports a change, because the settings were replaced for a while even though Cancel
  // put them back.
  EXPECT_TRUE(changed);
  EXPECT_EQ(toasts.back(), Lang("Options.Other.ImportDone"));
  // Both the live value and the stored one must be 5 again; restoring only one of them would leave
  // the viewer and the registry apart.
  EXPECT_EQ(settings.values.TitleBarColor, 5);
  EXPECT_EQ(DwordValue(L"TitleBarColor"), 5u);
  EXPECT_EQ(settings.values.AlbumFolder1, L"/elsewhere");
  // The same import once more, ended with OK. The "yes" answer and the file path from above are
  // still in force.
  Run([&](HWND d) {
    ShowRow(d, kOther);
    Click(ShownPage(d), 1055);
    Ok(d);
  });
  unsetenv("PELLAVO_TEST_FILEDLG_ANSWER");
  EXPECT_EQ(settings.values.TitleBarColor, 0x6FDCC3);
  EXPECT_EQ(DwordValue(L"TitleBarColor"), 0x6FDCC3u);
  EXPECT_EQ(settings.values.AlbumFolder1, L"/albums");
}

TEST_F(Other, AFileReachingBeyondTheTreeIsRefusedWithItsCode) {
  const std::string folder = testenv::MakeTempDir("other-reg-bad");
  const std::string file = folder + "/evil.reg";
  {
    std::ofstream out(file, std::ios::binary);
    // The first section alone would be acceptable and the second lies outside the Pellavo key.
    // Having the good one first shows that the file is judged as a whole before anything is
    // written.
    out << "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Pellavo]\r\n"
           "\"TitleBarColor\"=dword:00000001\r\n\r\n[HKEY_CURRENT_USER\\Software\\Other]\r\n\"X\"=dword:1\r\n";
  }
  AnswerBoxes("yes");
  setenv("PELLAVO_TEST_FILEDLG_ANSWER", file.c_str(), 1);
  const bool changed = Run([&](HWND d) {
    ShowRow(d, kOther);
    Click(ShownPage(d), 1055);
    Cancel(d);
  });
  unsetenv("PELLAVO_TEST_FILEDLG_ANSWER");
  EXPECT_FALSE(changed);
  // A file applied section by section would already have stored this value by the time it reached
  // the forbidden key.
  EXPECT_FALSE(HasValue(L"TitleBarColor"));
  EXPECT_EQ(plat::LastTestMessageBox().text, std::wstring(Lang("Options.Other.ImportFail")) + L" (" +
                                                 Lang("Options.Other.CodeWord") + L" 13)");
  HKEY key = nullptr;
  // Success here would mean that the import had created a key outside its own tree.
  EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Other", 0, KEY_READ, &key), ERROR_SUCCESS);

  // Answered with No, the import runs nothing.
  AnswerBoxes("no");
  setenv("PELLAVO_TEST_FILEDLG_ANSWER", file.c_str(), 1);
  // The file is still the bad one, so an import that went ahead in spite of the answer would end
  // in the failure box.
  EXPECT_FALSE(Run([&](HWND d) {
    ShowRow(d, kOther);
    Click(ShownPage(d), 1055);
    Cancel(d);
  }));
  unsetenv("PELLAVO_TEST_FILEDLG_ANSWER");
  // The last box shown is still the question, so no failure was reported and the file was not
  // processed.
  EXPECT_EQ(plat::LastTestMessageBox().text, Lang("Options.Other.ImportConfirm"));
}

}  // namespace
namespace {

// Every text of the new pages comes from the English file: no control keeps its template's
// built-in Korean text.
TEST_F(Other, EveryTextOfTheExplorerDecorAndOtherPagesIsLocalised) {
  settings.values.WelcomeMsg = L"hello";  // the stored text is the user's, not a label
  // Each page is opened in a dialog of its own, and SCOPED_TRACE names the row when a check fails.
  for (int row : {kExplorer, kDecor, kOther}) {
    SCOPED_TRACE(row);
    Run([&](HWND d) {
      ShowRow(d, row);
      HWND page = ShownPage(d);
      ASSERT_NE(page, nullptr);
      int texts = 0;
      for (HWND c = FindWindowExW(page, nullptr, nullptr, nullptr); c; c = FindWindowExW(page, c, nullptr, nullptr)) {
        const std::wstring text = TextOf(c, 0);
        if (!text.empty()) ++texts;
        // U+AC00 to U+D7A3 is the block of Hangul syllables, so one leftover Korean label is
        // enough to fail.
        for (wchar_t ch : text) EXPECT_FALSE(ch >= 0xAC00 && ch <= 0xD7A3) << plat::WideToUtf8(text);
      }
      // Guards against an empty pass: a page without texts would contain no Korean either.
      EXPECT_GE(texts, 5);
    });
  }
}

}  // namespace
namespace {

// The strips as drawn: the default cell, the palette, the four-colour custom cell, grey frames
// and the red frame on the cell of the stored colour.
TEST_F(Decor, TheStripsShowTheirCellsAndMarkTheStoredColour) {
  settings.values.TitleBarColor = 0x123456;  // no palette colour: the custom cell
  settings.values.CanvasColor = 0x3FC964;    // palette entry 9: cell 9
  const std::string png = testing::TempDir() + "decor_strips.png";
  // Filled while the dialog is open and read after it has closed, when the windows can no longer
  // be asked.
  RECT strips[2] = {};
  Run([&](HWND d) {
    ShowRow(d, kDecor);
    HWND page = ShownPage(d);
    for (int i = 0; i < 2; ++i) {
      HWND strip = GetDlgItem(page, i ? 2007 : 2005);
      // The rectangles are converted to the page's client coordinates because the picture shows
      // the page and not the screen.
      GetWindowRect(strip, &strips[i]);
      POINT a{strips[i].left, strips[i].top}, b{strips[i].right, strips[i].bottom};
      ScreenToClient(page, &a);
      ScreenToClient(page, &b);
      strips[i] = RECT{a.x, a.y, b.x, b.y};
    }
    ASSERT_TRUE(plat::SaveDialogPng(page, png));
  });
  const testenv::PngImage image = testenv::ReadPng(png);
  ASSERT_FALSE(image.IsNull());
  // The edges are worked out from the whole width, so rounding does not build up. In a strip 410
  // wide that starts at 0, cell 9 runs from 184 to 205 and its centre is 194.
  auto cellCentre = [&](const RECT& r, int cell) {
    const int w = r.right - r.left;
    const int left = r.left + w * cell / 20, right = r.left + w * (cell + 1) / 20;
    return POINT{(left + right) / 2, (r.top + r.bottom) / 2};
  };
  // The mask drops the top byte, so only the colour itself is compared.
  auto rgb = [&](POINT p) { return image.Pixel(p.x, p.y) & 0xFFFFFF; };
  // The default cells differ: 0x262626 for the title bar and 0x202020 for the canvas, each strip
  // showing its own default colour.
  EXPECT_EQ(rgb(cellCentre(strips[0], 0)), 0x262626u);
  EXPECT_EQ(rgb(cellCentre(strips[1], 0)), 0x202020u);
  EXPECT_EQ(rgb(cellCentre(strips[0], 1)), 0x8EC9EBu);
  EXPECT_EQ(rgb(cellCentre(strips[0], 18)), 0x000000u);
  // The custom cell's quadrants.
  const RECT& t = strips[0];
  const int w = t.right - t.left;
  const int left19 = t.left + w * 19 / 20, right19 = t.right;
  const int h = t.bottom - t.top;
  // A quarter of the cell in from a corner is the middle of that quadrant. The top left and bottom
  // right ones are sampled.
  EXPECT_EQ(rgb(POINT{left19 + (right19 - left19) / 4, t.top + h / 4}), 0xF2635Fu);
  EXPECT_EQ(rgb(POINT{right19 - (right19 - left19) / 4, t.bottom - h / 4}), 0x3F97F0u);
  // Red frames just inside the marked cells, grey ones on the others.
  EXPECT_EQ(rgb(POINT{left19 + 1, t.top + h / 2}), 0xE02020u);
  const RECT& c = strips[1];
  // The same edge formula as in cellCentre, so that the frame pixels are looked for exactly where
  // the cell begins.
  const int left9 = c.left + (c.right - c.left) * 9 / 20;
  EXPECT_EQ(rgb(POINT{left9 + 1, c.top + h / 2}), 0xE02020u);
  // Cell 5 is not marked, so its frame is only the grey pixel on the edge, and one pixel further
  // in the cell's own colour begins. On a marked cell that same inner pixel is red.
  const int left5 = c.left + (c.right - c.left) * 5 / 20;
  EXPECT_EQ(rgb(POINT{left5 + 1, c.top + h / 2}), 0x6FDCC3u);
  EXPECT_EQ(rgb(POINT{left5, c.top + h / 2}), 0x808080u);
}

}  // namespace
}  // namespace optionstest
