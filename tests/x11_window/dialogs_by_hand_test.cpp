// The viewer's dialogs as a person uses them, with clicks and keys from the X server: the
// options dialog's page list scrolls on its bar and opens with the remembered page in view, an
// import taken back by Cancel leaves the settings as they were, the export, region-save and
// PDF dialogs start in the shown picture's folder, the archive note of the Other page fits its
// box, and digits typed after a click into the date dialog's time field change that field.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "core/base/regsettings.h"
#include "core/base/settings.h"
#include "platform/print/print.h"
#include "platform/sys/file_dialog.h"
#include "platform/text/text.h"
#include "platform/window/date_picker.h"
#include "platform/window/dialog.h"
#include "platform/window/gdi.h"
#include "platform/sys/metrics.h"
#include "platform/window/scroll_bar.h"
#include "tests/support/test_env.h"
#include "tests/x11_window/x11_window_fixture.h"
#include "viewer/commands/options_apply.h"
#include "viewer/foundation/lang.h"
#include "viewer/metadata/edit_dialog_ids.h"
#include "viewer/metadata/edit_dialogs.h"
#include "viewer/metadata/meta_edit.h"
#include "viewer/options/options_templates.h"
#include "viewer/region/bar_layout.h"

namespace {

constexpr int kOtherRow = 12, kImport = 1055, kExport = 1054;

// The untitled static of `page` that shows `text`.
HWND StaticShowing(HWND page, const std::wstring& text) {
  for (HWND c = FindWindowExW(page, nullptr, L"Static", nullptr); c; c = FindWindowExW(page, c, L"Static", nullptr)) {
    wchar_t buffer[512] = {};
    GetWindowTextW(c, buffer, 512);
    if (text == buffer) return c;
  }
  return nullptr;
}

class DialogsByHand : public x11win::X11ViewerWindowTest {
 protected:
  void TearDown() override {
    plat::SetDialogShownHook(nullptr);
    for (const char* name : {"PELLAVO_TEST_FILEDLG_ANSWER", "PELLAVO_TEST_MSGBOX_ANSWER", "PELLAVO_TEST_SAVE_ANSWER"})
      unsetenv(name);
    X11ViewerWindowTest::TearDown();
  }
};

TEST_F(DialogsByHand, OptionsListScrollsOnItsBarImportIsTakenBackByCancelAndExportStartsBesideThePicture) {
  const std::string dir = testwin::MakeJpegFolder("x11opt", 2);
  OpenAndSettle(dir, 1);
  ctx->settings.values.AlbumFolder1 = L"/before";
  ctx->settings.Save();
  regsettings::WriteString(L"OptionsLastPageId", L"etc");  // the Other page, low in the list
  const std::string reg = testenv::MakeTempDir("x11reg") + "/in.reg";
  std::ofstream(reg, std::ios::binary) << "Windows Registry Editor Version 5.00\r\n\r\n"
                                          "[HKEY_CURRENT_USER\\Software\\Pellavo]\r\n"
                                          "\"AlbumFolder1\"=\"/imported\"\r\n\r\n";
  setenv("PELLAVO_TEST_FILEDLG_ANSWER", reg.c_str(), 1);
  setenv("PELLAVO_TEST_MSGBOX_ANSWER", "yes", 1);
  setenv("PELLAVO_TEST_SAVE_ANSWER", "cancel", 1);
  bool ran = false;
  plat::SetDialogShownHook([&](HWND dialog) {
    if (ran || !GetDlgItem(dialog, options::kPageList)) return;
    ran = true;
    Settle(std::chrono::milliseconds(500));
    HWND list = GetDlgItem(dialog, options::kPageList);
    // The remembered page's row is in view, and the list shows its bar.
    ASSERT_TRUE(plat::ScrollBarShown(list, SB_VERT));
    const int top = static_cast<int>(SendMessageW(list, LB_GETTOPINDEX, 0, 0));
    ASSERT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), kOtherRow);
    RECT row{}, client{};
    SendMessageW(list, LB_GETITEMRECT, kOtherRow, reinterpret_cast<LPARAM>(&row));
    GetClientRect(list, &client);
    EXPECT_GE(row.top, 0);
    EXPECT_LE(row.bottom, client.bottom);
    EXPECT_GT(top, 0);
    // A click on the bar's upper arrow shows the row above.
    RECT box{};
    GetWindowRect(list, &box);
    const int bar = GetSystemMetrics(SM_CXVSCROLL);
    Click(list, (box.right - box.left) - bar / 2 - 1, bar / 2 + 1);
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), top - 1);
    SendMessageW(list, LB_SETCURSEL, kOtherRow, 0);
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), top);
    HWND page = x11win::ShownPage(dialog);
    ASSERT_NE(page, nullptr);
    // The archive note fits its box in the page's font.
    HWND note = StaticShowing(page, foundation::Lang("Options.Other.AlbumArchiveHint"));
    ASSERT_NE(note, nullptr);
    RECT noteBox{};
    GetClientRect(note, &noteBox);
    HDC dc = GetDC(note);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(note, WM_GETFONT, 0, 0)));
    RECT need = noteBox;
    DrawTextW(dc, foundation::Lang("Options.Other.AlbumArchiveHint"), -1, &need, DT_CALCRECT | DT_WORDBREAK);
    SelectObject(dc, old);
    ReleaseDC(note, dc);
    EXPECT_LE(need.bottom - need.top, noteBox.bottom - noteBox.top);
    // The export's dialog starts in the picture's folder.
    Click(GetDlgItem(page, kExport));
    EXPECT_EQ(plat::LastSaveDialog().initialFolder, enginetest::Wide(dir));
    // The import lands at once; Cancel puts back what was there before.
    Click(GetDlgItem(page, kImport));
    EXPECT_EQ(ctx->settings.values.AlbumFolder1, L"/imported");
    Click(GetDlgItem(dialog, IDCANCEL));
  });
  commands::ShowOptions(*ctx);
  ASSERT_TRUE(ran);
  EXPECT_EQ(ctx->settings.values.AlbumFolder1, L"/before");
  vrellcore::Settings stored;
  stored.Load();
  EXPECT_EQ(stored.values.AlbumFolder1, L"/before");
}

TEST_F(DialogsByHand, TheRegionSaveDialogStartsInThePicturesFolder) {
  const std::string dir = testenv::MakeTempDir("x11rgn");
  enginetest::WriteFile(dir, "big.jpg", enginetest::MakeJpeg(600, 400));
  const std::wstring path = enginetest::Wide(dir + "/big.jpg");
  window::OpenFile(*ctx, path, window::OpenIntent::User);
  ASSERT_TRUE(Shows(path, 0));
  setenv("PELLAVO_TEST_SAVE_ANSWER", "cancel", 1);
  Activate();
  RECT client{};
  GetClientRect(hwnd, &client);
  POINT a{client.right / 2 - 80, client.bottom / 2 - 60}, b{client.right / 2 + 80, client.bottom / 2 + 60};
  ClientToScreen(hwnd, &a);
  ClientToScreen(hwnd, &b);
  // A Ctrl + drag over the picture selects a region and shows its bar.
  Xdotool("mousemove " + std::to_string(a.x) + " " + std::to_string(a.y) + " keydown ctrl mousedown 1 mousemove " +
          std::to_string((a.x + b.x) / 2) + " " + std::to_string((a.y + b.y) / 2) + " sleep 0.1 mousemove " +
          std::to_string(b.x) + " " + std::to_string(b.y) + " sleep 0.1 mouseup 1 keyup ctrl");
  region::search::BarLayout bar;
  ASSERT_TRUE(region::search::LayoutBar(*ctx, &bar));
  const plat::gfx::RectF& save = bar.buttons[region::search::kBtnSave];
  ASSERT_GT(save.right, save.left);
  POINT at{static_cast<LONG>((save.left + save.right) / 2), static_cast<LONG>((save.top + save.bottom) / 2)};
  ClientToScreen(hwnd, &at);
  const int before = plat::LastSaveDialog().calls;
  Xdotool("mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) + " sleep 0.2 click 1");
  ASSERT_TRUE(testwin::Pump([&] { return plat::LastSaveDialog().calls > before; }));
  EXPECT_EQ(plat::LastSaveDialog().initialFolder, enginetest::Wide(dir));
}

TEST_F(DialogsByHand, ThePdfPrintersSaveQuestionStartsInTheFolderItIsGiven) {
  const std::string dir = testenv::MakeTempDir("x11pdf");
  setenv("PELLAVO_TEST_SAVE_ANSWER", "cancel", 1);
  plat::SetPdfPrinterName(L"Save as PDF");
  HDC printer = CreateDCW(L"WINSPOOL", L"Save as PDF", nullptr, nullptr);
  ASSERT_NE(printer, nullptr);
  plat::SetPdfStartFolder(printer, enginetest::Wide(dir));
  const DOCINFOW doc{40, L"Pellavo", nullptr, nullptr, 0};
  EXPECT_LE(StartDocW(printer, &doc), 0);  // the question was cancelled
  EXPECT_EQ(plat::LastSaveDialog().initialFolder, enginetest::Wide(dir));
  DeleteDC(printer);
}

TEST_F(DialogsByHand, DigitsTypedAfterAClickInTheTimeFieldReplaceThePartClicked) {
  metadata::DateDialogParams record{};
  record.initial.wYear = 2019;
  record.initial.wMonth = 3;
  record.initial.wDay = 14;
  record.initial.wHour = 15;
  record.initial.wMinute = 9;
  record.initial.wSecond = 26;
  SYSTEMTIME shown{};
  metadata::EnsureEditDialogTemplates();
  bool ran = false;
  plat::SetDialogShownHook([&](HWND dialog) {
    if (ran || !GetDlgItem(dialog, metadata::dlgid::kTimePicker)) return;
    ran = true;
    Settle(std::chrono::milliseconds(500));
    HWND time = GetDlgItem(dialog, metadata::dlgid::kTimePicker);
    RECT box{};
    GetWindowRect(time, &box);
    // "15:09:26" from the field's left: the hours, then the minutes after the first colon.
    const int dpi = static_cast<int>(GetDpiForWindow(time));
    Click(time, 8 * dpi / 96, (box.bottom - box.top) / 2);
    Type("07");
    Click(time, 29 * dpi / 96, (box.bottom - box.top) / 2);
    Type("41");
    SendMessageW(time, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&shown));
    Keys("Escape");
  });
  DialogBoxParamW(nullptr, MAKEINTRESOURCEW(metadata::dlgid::kDateDialog), hwnd, &metadata::DateDialogProc,
                  reinterpret_cast<LPARAM>(&record));
  plat::SetDialogShownHook(nullptr);
  ASSERT_TRUE(ran);
  EXPECT_EQ(shown.wHour, 7);
  EXPECT_EQ(shown.wMinute, 41);
  EXPECT_EQ(shown.wSecond, 26);
}

}  // namespace
