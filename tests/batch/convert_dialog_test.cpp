// The batch dialog through the main window: F6 with its binding opens it seeded with the shown
// file, Enter converts and keeps it open, Esc closes it and stores the duplicate choice; a
// second opening keeps the queue and picks a free name; an archive as target is refused;
// a failing file gets its own line and the run goes on; Esc during a run stops it, the close
// waits for the workers and no half-written output replaces a good file; the tabs and their
// column; the option controls; the folder browser (a folder of 100,000 entries, a queue of
// 10,000); the preview and its information.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/decode/source.h"
#include "platform/sys/shell_launch.h"
#include "platform/text/text.h"
#include "platform/window/progress_bar.h"
#include "platform/window/tab_control.h"
#include "tests/batch/batch_fixture.h"
#include "tests/support/key_events.h"
#include "tests/support/list_widget_probe.h"
#include "tests/support/log_capture.h"
#include "viewer/foundation/keybind.h"
#include "viewer/foundation/lang.h"
#include "platform/window/vkeys.h"

using foundation::Lang;
using output::BatchConvertOptions;
using output::ConvertOptions;
using output::kDupOverwrite;
using output::kOutJpeg;
using output::kOutPng;
using output::kOutWebp;
using output::kResizeFitWidth;
using output::kResizePadCanvas;

namespace {

using namespace batchtest;
using output::convertdialog::BatchQueue;

// gtest failure messages are streamed as narrow text, so wide control text and paths go through
// this first.
std::string Utf8(const std::wstring& s) { return plat::WideToUtf8(s); }

// A file that can't be opened yields an empty string, not an error. Comparing the result with
// known content therefore also fails for a missing file.
std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// True only when the file loads and has exactly the given pixel size. The size is read after the
// load has succeeded, because && stops at a failed load and leaves the image fields unread.
bool Decodes(const std::string& path, std::uint32_t w, std::uint32_t h) {
  vrellcore::ImageData image;
  return vrellcore::LoadImageFromPath(enginetest::Wide(path), 0, 0, vrellcore::ScaleMode::Within, image, nullptr,
                                      nullptr, -1, nullptr) &&
         image.width == w && image.height == h;
}

// This test installs its own hook instead of using RunShown, because the dialog has to be opened
// by the key and the same steps must run at both openings. The locals hold what the hook saw.
// After the first opening they are checked, and the second opening overwrites them.
TEST_F(BatchDialog, F6OpensSeededEnterConvertsEscClosesAndTheSecondOpeningPicksAFreeName) {
  const std::string dir = testwin::MakeJpegFolder("bdf6", 2);
  OpenAndSettle(dir, 2);
  // 117 is the decimal value of VK_F6 (0x75), the key sent below. The string has to be stored
  // before LoadUserBindings runs. The same pair at the end, with an empty string, takes the
  // binding away again.
  regsettings::WriteString(L"KeyBindings", L"file.convert=117:0");
  foundation::LoadUserBindings();
  regsettings::WriteDword(L"ConvertDupMode", 7);  // not a choice: ignored, then overwritten at close
  LogCapture log;
  int shown = 0;
  std::wstring caption, firstRow, countText, logText;
  LRESULT defId = 0;
  bool open = false;
  plat::SetDialogShownHook([&](HWND dialog) {
    // The hook may be called for a dialog of another kind. Only one that contains the tab control
    // is counted and driven.
    if (!GetDlgItem(dialog, output::convertdialog::kTabs)) return;
    ++shown;
    wchar_t text[128] = {};
    GetWindowTextW(dialog, text, 128);
    caption = text;
    defId = SendMessageW(dialog, DM_GETDEFID, 0, 0);
    // Entry 0 is the choice that makes the second run look for a free name. It is also the value
    // read back as 0 after the close, in place of the stored 7.
    Pick(dialog, output::convertdialog::kDupCombo, 0);
    // Enter: the default button starts the run and the dialog stays.
    SetFocus(GetDlgItem(dialog, output::convertdialog::kFileList));
    testenv::SendToolkitKey(dialog, testenv::kKeyReturn, testenv::kNoModifier);
    // The log, the progress position and the count are read only after this wait, when the batch
    // thread has ended and the start button is enabled again.
    EXPECT_TRUE(WaitRunEnd(dialog));
    open = IsWindow(dialog) && output::convertdialog::DialogHandle() == dialog;
    logText = ControlText(dialog, output::convertdialog::kLogPane);
    // The position counts finished files, so a queue of one ends at 1.
    EXPECT_EQ(SendDlgItemMessageW(dialog, output::convertdialog::kProgress, PBM_GETPOS, 0, 0), 1);
    countText = ControlText(dialog, output::convertdialog::kCountLabel);
    testenv::SendToolkitKey(dialog, testenv::kKeyEscape, testenv::kNoModifier);
    EXPECT_TRUE(testwin::Pump([&] { return output::convertdialog::DialogHandle() == nullptr; }));
  });
  // The message returns only once the dialog's loop has ended, so the values captured in the hook
  // can be checked directly afterwards.
  SendMessageW(hwnd, WM_KEYDOWN, VK_F6, 0);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(caption, Lang("Convert.Title"));
  // DM_GETDEFID answers with the button id in the low word and a flag in the high word, so only
  // the low word can be compared.
  EXPECT_EQ(LOWORD(defId), output::convertdialog::kStartBtn);
  EXPECT_TRUE(open);
  EXPECT_EQ(countText, L"1 " + std::wstring(Lang("Convert.CountFiles")));
  EXPECT_NE(logText.find(L"  ✓ "), std::wstring::npos) << Utf8(logText);
  EXPECT_NE(logText.find(L"-- " + std::wstring(Lang("Convert.LogDone"))), std::wstring::npos);
  // The output is img02 because OpenAndSettle showed the second picture and the dialog was seeded
  // with the shown file. It lands beside its source.
  EXPECT_TRUE(Decodes(dir + "/img02.png", 42, 30));
  // 99 is neither the 7 written before nor the expected 0, so a read that leaves the variable
  // untouched can't pass the check.
  DWORD stored = 99;
  EXPECT_TRUE(regsettings::ReadDword(L"ConvertDupMode", stored));
  EXPECT_EQ(stored, 0u);
  // Again: the same queue, not seeded; the output name is taken, so the next free one.
  SendMessageW(hwnd, WM_KEYDOWN, VK_F6, 0);
  // The hook refers to locals of this test, so it is removed before they go out of scope. TearDown
  // clears it too, but only after the test body has returned.
  plat::SetDialogShownHook(nullptr);
  EXPECT_EQ(shown, 2);
  EXPECT_TRUE(Decodes(dir + "/img02_2.png", 42, 30));
  regsettings::WriteString(L"KeyBindings", L"");
  foundation::LoadUserBindings();
  const std::string first = "show seeded=1 files=1 first=" + dir + "/img02.jpg";
  EXPECT_TRUE(log.Has(first)) << log.Text();
  EXPECT_TRUE(log.Has("show seeded=0 files=1 first=" + dir + "/img02.jpg"));
  // One capture spans both openings, hence the count of 2. The seeded=1 and seeded=0 lines above
  // tell the two apart.
  EXPECT_EQ(log.Count("batch start files=1 groups=1 workers=1"), 2u);
  EXPECT_EQ(log.Count("batch done ok=1 fail=0 of 1"), 2u);
}

// The refusal comes before any dialog is shown. RunShown returns false because its hook never met
// the tab control, so the empty action does not run. The queue stays empty, the toast carries the
// reason, and the log has the refusal but no "show seeded" line.
TEST_F(BatchDialog, AnArchiveAsTheTargetIsRefusedWithoutADialog) {
  const std::string dir = testenv::MakeTempDir("bdzip");
  const std::string zip = enginetest::WriteFile(dir, "book.zip", enginetest::Bytes{'P', 'K', 5, 6});
  LogCapture log;
  EXPECT_FALSE(RunShown(enginetest::Wide(zip), [](HWND) {}));
  EXPECT_TRUE(BatchQueue().paths.empty());
  EXPECT_EQ(ctx->notification.toastText, Lang("Cmd.ArchiveFileCommandDenied"));
  EXPECT_TRUE(log.Has("at=convert-seed")) << log.Text();
  EXPECT_FALSE(log.Has("show seeded"));
}

// The three queued files cover a success, content that does not decode and a file that is missing
// at run time. The failures must neither end the run nor be logged as a stop by the user.
TEST_F(BatchDialog, AFailingFileGetsItsOwnLineAndTheRunGoesOn) {
  const std::string dir = testenv::MakeTempDir("bdbad");
  const std::string good = enginetest::WriteFile(dir, "a.jpg", enginetest::MakeJpeg(20, 10));
  const std::string bad = enginetest::WriteFile(dir, "b.jpg", enginetest::Bytes{0xFF, 0xD8, 0xFF, 0x00, 1, 2, 3});
  const std::string gone = dir + "/c.jpg";  // queued, then removed before the run
  // The file is a valid JPEG when it is queued, so its failure can come only from the removal and
  // not from its content.
  enginetest::WriteFile(dir, "c.jpg", enginetest::MakeJpeg(20, 10));
  std::wstring text;
  LogCapture log;
  ASSERT_TRUE(RunShown(enginetest::Wide(good), [&](HWND dialog) {
    output::convertdialog::AddFiles(dialog, {enginetest::Wide(bad), enginetest::Wide(gone)});
    ::unlink(gone.c_str());
    Click(dialog, output::convertdialog::kStartBtn);
    EXPECT_TRUE(WaitRunEnd(dialog));
    text = ControlText(dialog, output::convertdialog::kLogPane);
  }));
  // The match ends at the separator. The reason that follows it in the log is deliberately left
  // open, so its wording may change without breaking this test.
  const std::wstring badLine = L"  ✗ " + enginetest::Wide(bad) + L" : ";
  EXPECT_NE(text.find(badLine), std::wstring::npos) << Utf8(text);
  EXPECT_NE(text.find(L"  ✗ " + enginetest::Wide(gone) + L" : "), std::wstring::npos);
  EXPECT_NE(text.find(L"  ✓ " + enginetest::Wide(good)), std::wstring::npos);
  EXPECT_EQ(text.find(Lang("Convert.LogUserStopped")), std::wstring::npos);
  EXPECT_TRUE(Exists(dir + "/a.png"));
  // The counts add up to the whole queue, 1 + 2 = 3, which shows that the run reached each file
  // despite the failures.
  EXPECT_TRUE(log.Has("batch done ok=1 fail=2 of 3"));
}

// The test needs a stop that falls in the middle of a run. Twelve pictures of 1600 x 1200 leave
// work pending after the first one finishes. Each target already exists with known content, so an
// output can be judged afterwards as untouched, fully replaced or damaged.
TEST_F(BatchDialog, EscDuringARunStopsItAndTheCloseWaitsWithNoHalfWrittenOutput) {
  const std::string dir = testenv::MakeTempDir("bdstop");
  std::vector<std::wstring> files;
  for (int i = 0; i < 12; ++i) {
    const std::string name = "p" + std::to_string(10 + i);
    files.push_back(enginetest::Wide(enginetest::WriteFile(dir, name + ".jpg", enginetest::MakeJpeg(1600, 1200))));
    enginetest::WriteFile(dir, name + ".png", enginetest::Bytes{'g', 'o', 'o', 'd'});  // a file the user keeps
  }
  // With two workers a stop can find two files in progress at once. The variable is not unset
  // here, because SetUp does that before the next test of this fixture.
  setenv("XQ_CONVERT_WORKERS", "2", 1);
  // Overwriting is what puts the existing PNG files at risk. With the free-name choice the outputs
  // would go to new names and the check for damaged files would prove nothing.
  BatchConvertOptions().duplicateMode = kDupOverwrite;
  regsettings::WriteDword(L"ConvertDupMode", 1);
  LogCapture log;
  bool closedDuringRun = false;
  ASSERT_TRUE(RunShown(files.front(), [&](HWND dialog) {
    // The list repeats files.front(), which seeding has already queued. The run still reports 12
    // files, so AddFiles skips a path that is in the queue, unlike the file picker's button tested
    // further down.
    output::convertdialog::AddFiles(dialog, files);
    Click(dialog, output::convertdialog::kStartBtn);
    // Waiting for a progress position of at least 1 makes sure that something was converted before
    // the stop. The check for converted > 0 below depends on it.
    EXPECT_TRUE(testwin::Pump(
        [&] { return SendDlgItemMessageW(dialog, output::convertdialog::kProgress, PBM_GETPOS, 0, 0) >= 1; }));
    // Read just before the cancel, this records that the run was still active. If the run had
    // already ended, the test would not have exercised a stop at all.
    closedDuringRun = output::convertdialog::BatchRunning().load();
    // The cancel is sent, not posted, so the two checks that follow see the state at its return.
    // RunShown then skips its own closing step, because DialogHandle no longer equals this dialog.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    // The dialog is gone only once the batch thread has ended.
    EXPECT_FALSE(output::convertdialog::BatchRunning().load());
    EXPECT_EQ(output::convertdialog::DialogHandle(), nullptr);
  }));
  EXPECT_TRUE(closedDuringRun);
  int converted = 0, kept = 0;
  for (int i = 0; i < 12; ++i) {
    const std::string out = dir + "/p" + std::to_string(10 + i) + ".png";
    // An output counts as kept only with the exact old content, or as converted only if it decodes
    // at full size. A truncated file fits neither case and leaves the sum below 12.
    if (ReadAll(out) == "good") ++kept;
    else if (Decodes(out, 1600, 1200)) ++converted;
    // No temporary file may remain beside an output, whether its conversion finished, was stopped
    // or had not begun.
    EXPECT_FALSE(Exists(out + ".xqtmp")) << out;
  }
  EXPECT_EQ(converted + kept, 12);
  // At least one kept file shows that the stop cut the run short. If all twelve were converted,
  // the cancel would have come too late.
  EXPECT_GT(kept, 0);
  EXPECT_GT(converted, 0);
  // Files the stop left undone count neither as ok nor as failed, so with fail=0 the ok count is
  // below the total of 12.
  EXPECT_TRUE(log.Has("batch done ok=" + std::to_string(converted) + " fail=0 of 12"));
  EXPECT_TRUE(log.Has("workers=2"));
}

// The columns are counted and measured before the switch, on the rename tab and after the switch
// back. A real rename in between also shows that the queue follows the new file name.
TEST_F(BatchDialog, TheRenameTabAddsItsColumnOnceAndTheConvertTabTakesItAway) {
  const std::string dir = testwin::MakeJpegFolder("bdtab", 2);
  ASSERT_TRUE(RunShown(enginetest::Wide(dir + "/img01.jpg"), [&](HWND dialog) {
    HWND list = GetDlgItem(dialog, output::convertdialog::kFileList);
    LVCOLUMNW probe{};
    // The request fails at the first index with no column, so that index is the count. The zeroed
    // mask asks for no column data, which makes it a plain test of existence.
    auto columns = [&] {
      int n = 0;
      while (SendMessageW(list, LVM_GETCOLUMNW, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(&probe))) ++n;
      return n;
    };
    EXPECT_EQ(columns(), 3);
    // The columns lie across the list, the size column at its own width.
    auto fitted = [&](int n) {
      RECT client{};
      GetClientRect(list, &client);
      int sum = 0;
      for (int c = 0; c < n; ++c) sum += static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, c, 0));
      EXPECT_LE(sum, client.right - client.left) << n << " columns";
      EXPECT_GE(sum, (client.right - client.left) * 8 / 10) << n << " columns";
      EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 1, 0), 70);
    };
    fitted(3);
    // The second pass repeats the notification while the rename tab is already shown. A handler
    // that added its column each time would end with 5 instead of 4.
    for (int pass = 0; pass < 2; ++pass) {
      SendDlgItemMessageW(dialog, output::convertdialog::kTabs, TCM_SETCURSEL, 1, 0);
      // TCM_SETCURSEL changes the tab without sending TCN_SELCHANGE, so the notification is sent
      // by hand. Without it the dialog would not learn of the switch.
      NMHDR hdr{GetDlgItem(dialog, output::convertdialog::kTabs), static_cast<UINT_PTR>(output::convertdialog::kTabs),
                TCN_SELCHANGE};
      SendMessageW(dialog, WM_NOTIFY, output::convertdialog::kTabs, reinterpret_cast<LPARAM>(&hdr));
    }
    EXPECT_EQ(columns(), 4);
    fitted(4);
    EXPECT_TRUE(output::convertdialog::RenameTabShown());
    EXPECT_EQ(ControlText(dialog, output::convertdialog::kStartBtn), Lang("Convert.Ren.StartBtn"));
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, output::convertdialog::kRenTemplateEdit)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, output::convertdialog::kResizeCombo)));
    wchar_t cell[64] = {};
    LVITEMW item{};
    // Subitem 3 is the fourth column, which exists only while the rename tab is shown.
    item.iSubItem = 3;
    item.pszText = cell;
    item.cchTextMax = 64;
    SendMessageW(list, LVM_GETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&item));
    EXPECT_STREQ(cell, L"img01.jpg");  // the template "*" keeps the name
    // A template typed: the column follows; Enter renames on this tab.
    Type(dialog, output::convertdialog::kRenTemplateEdit, L"IMG_###");
    SendMessageW(list, LVM_GETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&item));
    // The three # signs become a counter of three digits that starts at 1 for the first row. The
    // extension .jpg is kept although the template does not mention it.
    EXPECT_STREQ(cell, L"IMG_001.jpg");
    // Unlike a conversion, this needs no WaitRunEnd: the start line is already in the log when the
    // click returns.
    Click(dialog, output::convertdialog::kStartBtn);
    EXPECT_NE(ControlText(dialog, output::convertdialog::kLogPane).find(Lang("Convert.Ren.LogStart")),
              std::wstring::npos);
    SendDlgItemMessageW(dialog, output::convertdialog::kTabs, TCM_SETCURSEL, 0, 0);
    NMHDR back{GetDlgItem(dialog, output::convertdialog::kTabs), static_cast<UINT_PTR>(output::convertdialog::kTabs),
               TCN_SELCHANGE};
    SendMessageW(dialog, WM_NOTIFY, output::convertdialog::kTabs, reinterpret_cast<LPARAM>(&back));
    EXPECT_EQ(columns(), 3);
    EXPECT_EQ(ControlText(dialog, output::convertdialog::kStartBtn), Lang("Convert.StartBtn"));
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, output::convertdialog::kResizeCombo)));
  }));
  EXPECT_TRUE(Exists(dir + "/IMG_001.jpg"));
  EXPECT_FALSE(Exists(dir + "/img01.jpg"));
  // The queue entry is replaced by the new path. With the old one, a later conversion would look
  // for a file that no longer exists.
  EXPECT_EQ(BatchQueue().paths.front(), enginetest::Wide(dir + "/IMG_001.jpg"));
}

// The cases run in one dialog and build on each other, since each step starts from the options the
// previous one left. Reordering them changes what the later checks see.
TEST_F(BatchDialog, OptionControlsAreReadBackAndTheirDependentsFollow) {
  ASSERT_TRUE(RunShown(L"", [&](HWND dialog) {
    // This is a reference to the live options, so each check below reads what the control's
    // message has just stored.
    const ConvertOptions& o = BatchConvertOptions();
    struct Case {
      const wchar_t* typed;
      int stored;
      const wchar_t* shown;
    };
    // Too low a value is stored as 1 while the text stays "0", so typing can go on. Too high a
    // value is stored as 100 and the text is rewritten to match. Empty text changes nothing, so
    // its expected 100 is left over from the case before it and depends on this order.
    for (const Case& c : {Case{L"0", 1, L"0"}, Case{L"250", 100, L"100"}, Case{L"", 100, L""}, Case{L"55", 55, L"55"}}) {
      Type(dialog, output::convertdialog::kQualityEdit, c.typed);
      EXPECT_EQ(o.quality, c.stored) << c.typed;
      EXPECT_EQ(ControlText(dialog, output::convertdialog::kQualityEdit), c.shown) << c.typed;
    }
    Type(dialog, output::convertdialog::kWidthEdit, L"");
    // Emptying the edit leaves 1920, the width that untouched options have. The expected output
    // size in the preview test rests on the same value.
    EXPECT_EQ(o.width, 1920);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, output::convertdialog::kWidthEdit)));  // no resizing
    // Pad canvas, PNG, alpha and transparency on: the colour is not used.
    Pick(dialog, output::convertdialog::kResizeCombo, kResizePadCanvas);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, output::convertdialog::kWidthEdit)));
    Pick(dialog, output::convertdialog::kFormatCombo, kOutPng);
    // CheckDlgButton sets the mark without notifying the dialog, and Click sends the command
    // without changing the mark. Both are needed, in this order, to act like a person's click.
    CheckDlgButton(dialog, output::convertdialog::kTransparentCheck, BST_CHECKED);
    Click(dialog, output::convertdialog::kTransparentCheck);
    EXPECT_TRUE(o.transparentPad);
    EXPECT_TRUE(o.keepAlpha);
    EXPECT_EQ(o.format, kOutPng);
    EXPECT_EQ(o.resizeMode, kResizePadCanvas);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, output::convertdialog::kColourBtn)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, output::convertdialog::kTransparentCheck)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, output::convertdialog::kMetadataCombo)));
    Pick(dialog, output::convertdialog::kFormatCombo, kOutJpeg);
    // JPEG has no alpha channel, so the margin needs a colour again even though transparentPad is
    // still set.
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, output::convertdialog::kColourBtn)));
    // The colour button: the chooser's colour becomes the margin colour; a cancel keeps it.
    setenv("PELLAVO_TEST_COLOR_ANSWER", "#102030", 1);
    Click(dialog, output::convertdialog::kColourBtn);
    // The answer is written as red, green, blue, while a COLORREF holds red in its lowest byte.
    // #102030 with red 10, green 20 and blue 30 therefore becomes 0x302010.
    EXPECT_EQ(o.background, 0x302010u);
    setenv("PELLAVO_TEST_COLOR_ANSWER", "cancel", 1);
    Click(dialog, output::convertdialog::kColourBtn);
    EXPECT_EQ(o.background, 0x302010u);
    // This variable is not among those BatchDialog::SetUp unsets by name, so the test removes it
    // itself.
    unsetenv("PELLAVO_TEST_COLOR_ANSWER");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, output::convertdialog::kTransparentCheck)));
    EXPECT_TRUE(o.transparentPad);  // kept while its box is off
    Pick(dialog, output::convertdialog::kFormatCombo, kOutWebp);
    // The metadata choice was enabled for PNG above and is disabled for WebP, so the controls must
    // be updated at each change of format.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, output::convertdialog::kMetadataCombo)));
    // The sample name of an empty queue.
    Type(dialog, output::convertdialog::kPrefixEdit, L"x_");
    // With no queued file to take a name from, the sample is built from the prefix, a placeholder
    // name and the extension of the chosen format, here .webp.
    EXPECT_EQ(output::convertdialog::SampleText(), L"x_" + std::wstring(Lang("Convert.SampleFileName")) + L".webp");
    // Start with an empty queue: the log says so, nothing runs.
    Click(dialog, output::convertdialog::kStartBtn);
    EXPECT_NE(ControlText(dialog, output::convertdialog::kLogPane).find(Lang("Convert.LogEmptyList")),
              std::wstring::npos);
    EXPECT_FALSE(output::convertdialog::BatchRunning().load());
  }));
  EXPECT_EQ(BatchConvertOptions().namePrefix, L"x_");  // kept for the next opening
}

TEST_F(BatchDialog, TheFolderBrowserListsSubfoldersAndPicturesAndAddsThem) {
  const std::string dir = testenv::MakeTempDir("bdbrowse");
  // The archive, the text file and the dot file are there to be left out of the listing.
  enginetest::WriteFile(dir, "a.zip", enginetest::Bytes{'P', 'K', 5, 6});
  enginetest::WriteFile(dir, "b.txt", enginetest::Bytes{'t'});
  enginetest::WriteFile(dir, "img10.jpg", enginetest::MakeJpeg(20, 10));
  enginetest::WriteFile(dir, "img2.jpg", enginetest::MakeJpeg(30, 10));
  enginetest::WriteFile(dir, ".hidden.jpg", enginetest::MakeJpeg(20, 10));
  ::mkdir((dir + "/sub").c_str(), 0755);
  const std::wstring wdir = enginetest::Wide(dir);
  ASSERT_TRUE(RunShown(L"", [&](HWND dialog) {
    // The trailing slash is dropped, so the stored folder equals wdir and paths built from it have
    // no double slash.
    output::convertdialog::NavigateBrowse(dialog, wdir + L"/");
    EXPECT_EQ(output::convertdialog::BrowseFolder(), wdir);
    EXPECT_EQ(ControlText(dialog, output::convertdialog::kBrowsePath), wdir);
    std::vector<std::wstring> names;
    for (const auto& e : output::convertdialog::BrowseEntries()) names.push_back(e.name);
    // The parent entry comes first, then folders, then pictures in logical order. That order
    // compares 2 with 10 as numbers; a comparison by character would put img10 before img2.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"..", L"sub", L"img2.jpg", L"img10.jpg"}));
    // A double click on a picture adds it; on a folder opens it; ".." goes back up.
    NMITEMACTIVATE nm{};
    nm.hdr = {GetDlgItem(dialog, output::convertdialog::kBrowseList),
              static_cast<UINT_PTR>(output::convertdialog::kBrowseList), NM_DBLCLK};
    // The row numbers used here follow the list just checked: 3 is img10.jpg and 1 is the folder
    // sub.
    nm.iItem = 3;
    SendMessageW(dialog, WM_NOTIFY, output::convertdialog::kBrowseList, reinterpret_cast<LPARAM>(&nm));
    EXPECT_EQ(BatchQueue().paths, (std::vector<std::wstring>{wdir + L"/img10.jpg"}));
    EXPECT_EQ(output::convertdialog::Preview().path, wdir + L"/img10.jpg");
    Click(dialog, output::convertdialog::kXferAllBtn);
    // Adding all takes only the two pictures out of the four rows; ".." and sub are not queued.
    EXPECT_EQ(BatchQueue().paths.size(), 2u);  // img10 not twice
    nm.iItem = 1;
    SendMessageW(dialog, WM_NOTIFY, output::convertdialog::kBrowseList, reinterpret_cast<LPARAM>(&nm));
    EXPECT_EQ(output::convertdialog::BrowseFolder(), wdir + L"/sub");
    // The new folder sub is empty, so its row 0 is the ".." entry and the double click leads back
    // to wdir.
    nm.iItem = 0;
    SendMessageW(dialog, WM_NOTIFY, output::convertdialog::kBrowseList, reinterpret_cast<LPARAM>(&nm));
    EXPECT_EQ(output::convertdialog::BrowseFolder(), wdir);
    // The root has no ".." and going up stays there.
    output::convertdialog::NavigateBrowse(dialog, L"/");
    output::convertdialog::BrowseUp(dialog);
    EXPECT_EQ(output::convertdialog::BrowseFolder(), L"/");
    // The test for an empty list has to come first, because front() on an empty vector is
    // undefined.
    EXPECT_TRUE(output::convertdialog::BrowseEntries().empty() ||
                output::convertdialog::BrowseEntries().front().name != L"..");
    output::convertdialog::NavigateBrowse(dialog, wdir + L"/b.txt");  // no folder: nothing changes
    EXPECT_EQ(output::convertdialog::BrowseFolder(), L"/");
    // The sort combo: by name the logical order; the count label.
    Pick(dialog, output::convertdialog::kSortCombo, output::convertdialog::kSortName);
    // The queue held img10 first, in the order of adding, so this result shows that the sort
    // reordered the paths themselves and not just the view.
    EXPECT_EQ(BatchQueue().paths, (std::vector<std::wstring>{wdir + L"/img2.jpg", wdir + L"/img10.jpg"}));
    EXPECT_EQ(ControlText(dialog, output::convertdialog::kCountLabel),
              L"2 " + std::wstring(Lang("Convert.CountFiles")));
    Click(dialog, output::convertdialog::kClearBtn);
    EXPECT_TRUE(BatchQueue().paths.empty());
    EXPECT_EQ(ControlText(dialog, output::convertdialog::kCountLabel),
              L"0 " + std::wstring(Lang("Convert.CountFiles")));
  }));
  std::wstring stored;
  EXPECT_TRUE(regsettings::ReadString(L"ConvertSrcDir", stored));
  // The folder stored at close is the last one reached. The rejected path to b.txt did not replace
  // it.
  EXPECT_EQ(stored, L"/");
  DWORD sort = 9;
  EXPECT_TRUE(regsettings::ReadDword(L"ConvertSortMode", sort));
  // The stored 1 is the choice of sorting by name, and the 9 set before the read would expose a
  // value that was not read.
  EXPECT_EQ(sort, 1u);
}

TEST_F(BatchDialog, ThePreviewShowsTheSourceAndTheEstimateUnderTheResizeOptions) {
  const std::string dir = testenv::MakeTempDir("bdprev");
  const std::string big = enginetest::WriteFile(dir, "big.jpg", enginetest::MakeJpeg(4000, 3000, 60));
  std::wstring info;
  ASSERT_TRUE(RunShown(enginetest::Wide(big), [&](HWND dialog) {
    const output::convertdialog::PreviewFacts p = output::convertdialog::Preview();
    EXPECT_TRUE(p.hasBitmap);
    EXPECT_EQ(p.sourceWidth, 4000);
    EXPECT_EQ(p.sourceHeight, 3000);
    EXPECT_LE(std::max(p.bitmapWidth, p.bitmapHeight), 2048);  // the UI thread's decode is bounded
    EXPECT_GT(p.fileSize, 0u);
    Pick(dialog, output::convertdialog::kResizeCombo, kResizeFitWidth);
    info = ControlText(dialog, output::convertdialog::kInfoText);
    // Fit width scales 4000 down to 1920 by a factor of 0.48, and 3000 x 0.48 gives 1440.
    EXPECT_NE(info.find(std::wstring(Lang("Convert.InfoOutputDim")) + L": 1920 x 1440"), std::wstring::npos)
        << Utf8(info);
    EXPECT_NE(info.find(std::wstring(Lang("Convert.InfoSource")) + L": 4000 x 3000"), std::wstring::npos);
    // PNG estimates 2 bytes per pixel: 1920 x 1440 x 2.
    EXPECT_NE(info.find(L"5.27 MB"), std::wstring::npos) << Utf8(info);
    // Fit width is still the chosen mode here; only the width has changed.
    Type(dialog, output::convertdialog::kWidthEdit, L"0");  // W 0: no resize rule
    EXPECT_NE(ControlText(dialog, output::convertdialog::kInfoText)
                  .find(L": 4000 x 3000\r\n" + std::wstring(Lang("Convert.InfoFileSize"))),
              std::wstring::npos);
    // A file that does not decode: the hint.
    output::convertdialog::UpdatePreview(dialog, enginetest::Wide(dir + "/none.jpg"));
    EXPECT_EQ(ControlText(dialog, output::convertdialog::kInfoText), Lang("Convert.PreviewHint"));
  }));
  EXPECT_FALSE(output::convertdialog::Preview().hasBitmap);  // cleared at close
}

// Each case sets the radio and both edits, then checks the one launch its click recorded. The
// cases share a dialog, so all three values are written each time and nothing carries over from
// the case before.
TEST_F(BatchDialog, TheTargetFolderOpenedFollowsTheOutputLocation) {
  const std::string dir = testwin::MakeJpegFolder("bdopen", 1);
  const std::wstring wdir = enginetest::Wide(dir);
  std::vector<std::wstring> opened;
  ASSERT_TRUE(RunShown(wdir + L"/img01.jpg", [&](HWND dialog) {
    struct Case {
      int radio;
      const wchar_t* other;
      const wchar_t* sub;
      std::wstring expected;
    };
    const Case cases[] = {
        {output::convertdialog::kSameFolderRadio, L"", L"Pellavo", wdir},
        {output::convertdialog::kSubFolderRadio, L"", L"Pellavo", wdir + L"/Pellavo"},
        {output::convertdialog::kSubFolderRadio, L"", L"", wdir},  // an empty subfolder name: the source folder
        {output::convertdialog::kOtherFolderRadio, L"/srv/out", L"", L"/srv/out"},
    };
    for (const Case& c : cases) {
      // The id range has to cover all three radios, so that the mark of the previous case is
      // cleared. The call itself sends no notification; the edits typed next are what tell the
      // dialog of a change.
      CheckRadioButton(dialog, output::convertdialog::kSameFolderRadio, output::convertdialog::kSubFolderRadio,
                       c.radio);
      Type(dialog, output::convertdialog::kOtherFolderEdit, c.other);
      Type(dialog, output::convertdialog::kSubFolderEdit, c.sub);
      // Clearing the record before each click makes the expected count of 1 refer to this case
      // alone.
      plat::ClearRecordedLaunches();
      Click(dialog, output::convertdialog::kOpenDestBtn);
      const auto launches = plat::RecordedLaunches();
      // The element is read in the next lines, so a wrong count must stop here. ASSERT leaves only
      // the lambda, and RunShown then closes the dialog as usual.
      ASSERT_EQ(launches.size(), 1u);
      EXPECT_EQ(launches[0].kind, "default");
      EXPECT_EQ(launches[0].verb, "open");
      EXPECT_EQ(launches[0].target, c.expected);
    }
  }));
}

TEST_F(BatchDialog, RemoveTakesEverySelectedRowAndTheAddedOrderFollowsTheLastSort) {
  const std::string dir = testwin::MakeJpegFolder("bdrem", 4);
  auto path = [&](int i) { return enginetest::Wide(dir + "/" + testwin::JpegName(i)); };
  ASSERT_TRUE(RunShown(L"", [&](HWND dialog) {
    output::convertdialog::AddFiles(dialog, {path(3), path(1), path(4), path(2)});
    HWND list = GetDlgItem(dialog, output::convertdialog::kFileList);
    // Rows 0 and 2 hold pictures 3 and 4. If the first removal shifted the rows and the second
    // still used index 2, the wrong picture would go; the expected rest is pictures 1 and 2.
    for (int row : {0, 2}) {
      LVITEMW item{};
      item.stateMask = item.state = LVIS_SELECTED;
      SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    }
    Click(dialog, output::convertdialog::kRemoveBtn);
    EXPECT_EQ(BatchQueue().paths, (std::vector<std::wstring>{path(1), path(2)}));
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 2);
    // Sorted by name and back to the added order: the numbers were rebuilt from the name order.
    output::convertdialog::AddFiles(dialog, {path(3)});
    Pick(dialog, output::convertdialog::kSortCombo, output::convertdialog::kSortName);
    Pick(dialog, output::convertdialog::kSortCombo, output::convertdialog::kSortAdded);
    EXPECT_EQ(BatchQueue().paths, (std::vector<std::wstring>{path(1), path(2), path(3)}));
  }));
}

// The text is requested by message, so a row need not be scrolled into view. It is cut at 511
// characters plus the terminator.
std::wstring Cell(HWND list, int row, int column) {
  wchar_t text[512] = {};
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = text;
  item.cchTextMax = 512;
  SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  return text;
}

// Selects exactly one row. Index -1 addresses all rows, and with the state still zero the first
// message clears selection and focus. Without that step, rows selected earlier would stay selected
// in a list that allows several.
void Select(HWND list, int row) {
  LVITEMW item{};
  item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
  item.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

TEST_F(BatchDialog, TenThousandQueuedFilesAndAFolderOfAHundredThousandEntriesAreListed) {
  const std::string dir = testenv::MakeTempDir("bdmany");
  // %06g prints six significant digits, so 100000 still appears in full; one million would turn
  // into 1e+06. touch makes empty files, hence the "0 B" cells below. The folder d holds only a
  // dot file and is still listed.
  ASSERT_EQ(std::system(("cd '" + dir + "' && seq -f 'f%06g.jpg' 1 100000 | xargs touch && mkdir d && touch d/.h.jpg").c_str()), 0);
  std::vector<std::wstring> queued;
  for (int i = 1; i <= 10000; ++i) {
    char name[32];
    // This must give the same names as the seq format above, six digits padded with zeros, or the
    // queued paths would not exist.
    std::snprintf(name, sizeof name, "/f%06d.jpg", i);
    queued.push_back(enginetest::Wide(dir + name));
  }
  ASSERT_TRUE(RunShown(L"", [&](HWND dialog) {
    output::convertdialog::AddFiles(dialog, queued);
    HWND files = GetDlgItem(dialog, output::convertdialog::kFileList);
    EXPECT_EQ(SendMessageW(files, LVM_GETITEMCOUNT, 0, 0), 10000);
    EXPECT_EQ(Cell(files, 9999, 0), L"f010000.jpg");
    EXPECT_EQ(Cell(files, 9999, 1), L"0 B");
    EXPECT_EQ(Cell(files, 0, 2), enginetest::Wide(dir));
    // The widget shows the first rows at once, and the queue's grid lines.
    const testenv::ListWidgetFacts shown = testenv::ProbeListWidget(files);
    ASSERT_TRUE(shown.found);
    EXPECT_TRUE(shown.grid);
    EXPECT_EQ(shown.rows, 10000);
    EXPECT_EQ(testenv::ListWidgetCell(files, 0, 0), L"f000001.jpg");
    // The person's Down key selects the next row and previews it.
    Select(files, 0);
    SetFocus(files);
    testenv::SendToolkitKey(files, testenv::kKeyDown, testenv::kNoModifier);
    // Starting at -1 searches from the first row on, so the answer 1 also shows that row 0 is no
    // longer selected.
    EXPECT_EQ(SendMessageW(files, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 1);
    // The file is empty and can't be decoded, yet the preview reports the path it was given.
    EXPECT_EQ(output::convertdialog::Preview().path, queued[1]);
    // Sorting by name reverses nothing here; removing rows 0 and 9999 shortens the list.
    Pick(dialog, output::convertdialog::kSortCombo, output::convertdialog::kSortName);
    EXPECT_EQ(Cell(files, 0, 0), L"f000001.jpg");
    Select(files, 0);
    // The second row is added with a direct message, because another call to Select would clear
    // row 0 first.
    LVITEMW item{};
    item.stateMask = item.state = LVIS_SELECTED;
    SendMessageW(files, LVM_SETITEMSTATE, 9999, reinterpret_cast<LPARAM>(&item));
    Click(dialog, output::convertdialog::kRemoveBtn);
    EXPECT_EQ(SendMessageW(files, LVM_GETITEMCOUNT, 0, 0), 9998);
    EXPECT_EQ(Cell(files, 0, 0), L"f000002.jpg");
    // Files 1 and 10000 are gone, so 9998 rows remain. The last index is 9997 and holds file 9999.
    EXPECT_EQ(Cell(files, 9997, 0), L"f009999.jpg");
    EXPECT_EQ(ControlText(dialog, output::convertdialog::kCountLabel),
              L"9998 " + std::wstring(Lang("Convert.CountFiles")));
    output::convertdialog::NavigateBrowse(dialog, enginetest::Wide(dir));
    EXPECT_EQ(output::convertdialog::BrowseEntries().size(), 100002u);  // "..", "d" and the files
    HWND browse = GetDlgItem(dialog, output::convertdialog::kBrowseList);
    EXPECT_EQ(SendMessageW(browse, LVM_GETITEMCOUNT, 0, 0), 100002);
    EXPECT_EQ(Cell(browse, 0, 0), L"..");
    EXPECT_EQ(Cell(browse, 1, 0), L"d");
    // Two rows come before the pictures, so picture n is at index n + 1 and the last one at
    // 100001.
    EXPECT_EQ(Cell(browse, 100001, 0), L"f100000.jpg");
    EXPECT_EQ(Cell(browse, 100001, 1), L"0 B");
    const testenv::ListWidgetFacts folder = testenv::ProbeListWidget(browse);
    EXPECT_EQ(folder.rows, 100002);
    EXPECT_FALSE(folder.grid);
    EXPECT_TRUE(testenv::ListWidgetCellHasIcon(browse, 1, 0));
    // A file row selected shows in the preview.
    Select(browse, 100001);
    EXPECT_EQ(output::convertdialog::Preview().path, enginetest::Wide(dir + "/f100000.jpg"));
  }));
}

TEST_F(BatchDialog, ThePickersAddFilesAsTheyAreAndChooseTheFolders) {
  const std::string dir = testwin::MakeJpegFolder("bdpick", 3);
  auto path = [&](int i) { return enginetest::Wide(dir + "/" + testwin::JpegName(i)); };
  ASSERT_TRUE(RunShown(path(2), [&](HWND dialog) {
    // The picker's files go to the end unchanged, a repeat of a queued one included.
    setenv("PELLAVO_TEST_FILEDLG_ANSWER", (dir + "/img03.jpg|" + dir + "/img02.jpg").c_str(), 1);
    // The variable supplies the picker's answer, with | between the two paths. The click takes
    // them over in the order given.
    Click(dialog, output::convertdialog::kAddFilesBtn);
    // Picture 2 was seeded and appears again at the end. This button keeps repeats, whereas
    // AddFiles with a list and the browser's add-all skip them.
    EXPECT_EQ(BatchQueue().paths, (std::vector<std::wstring>{path(2), path(3), path(2)}));
    EXPECT_EQ(ControlText(dialog, output::convertdialog::kCountLabel),
              L"3 " + std::wstring(Lang("Convert.CountFiles")));
    // The folder pickers: the browse folder, and the other-folder edit.
    setenv("PELLAVO_TEST_FILEDLG_ANSWER", dir.c_str(), 1);
    // The same answer serves this picker and the one for the other folder, since the variable
    // stays set between the two clicks.
    Click(dialog, output::convertdialog::kBrowsePickBtn);
    EXPECT_EQ(output::convertdialog::BrowseFolder(), enginetest::Wide(dir));
    Click(dialog, output::convertdialog::kOtherFolderBtn);
    EXPECT_EQ(ControlText(dialog, output::convertdialog::kOtherFolderEdit), enginetest::Wide(dir));
    // Filling the edit also updates the option, so the chosen folder takes effect without further
    // typing.
    EXPECT_EQ(BatchConvertOptions().otherFolder, enginetest::Wide(dir));
    setenv("PELLAVO_TEST_FILEDLG_ANSWER", "cancel", 1);
    Click(dialog, output::convertdialog::kAddFilesBtn);
    // A cancelled picker leaves the queue at its three entries.
    EXPECT_EQ(BatchQueue().paths.size(), 3u);
    unsetenv("PELLAVO_TEST_FILEDLG_ANSWER");
  }));
}

TEST_F(BatchDialog, ANameThatIsNotUtf8IsConvertedAndRenamedByItsBytes) {
  const std::string dir = testenv::MakeTempDir("bdbytes");
  // The bytes 0xFF and 0xFE do not occur in valid UTF-8, so a strict conversion of this name to
  // wide text and back would lose them.
  const std::string raw = "x\xff\xfe";
  enginetest::WriteFile(dir, raw + ".jpg", enginetest::MakeJpeg(20, 10));
  // PathFromOs makes the wide form of this path. The checks at the end use the raw bytes again, so
  // they pass only if the name survives the way through the queue and back to disk.
  const std::wstring path = plat::PathFromOs(dir + "/" + raw + ".jpg");
  std::wstring text;
  ASSERT_TRUE(RunShown(path, [&](HWND dialog) {
    Click(dialog, output::convertdialog::kStartBtn);
    // The conversion must have ended before the rename starts, because the rename takes away the
    // name under which the source is read.
    EXPECT_TRUE(WaitRunEnd(dialog));
    SendDlgItemMessageW(dialog, output::convertdialog::kTabs, TCM_SETCURSEL, 1, 0);
    NMHDR hdr{GetDlgItem(dialog, output::convertdialog::kTabs), static_cast<UINT_PTR>(output::convertdialog::kTabs),
              TCN_SELCHANGE};
    SendMessageW(dialog, WM_NOTIFY, output::convertdialog::kTabs, reinterpret_cast<LPARAM>(&hdr));
    // The * stands for the old name without its extension, so the two raw bytes must also survive
    // the template before _r is appended.
    Type(dialog, output::convertdialog::kRenTemplateEdit, L"*_r");
    Click(dialog, output::convertdialog::kStartBtn);
    text = ControlText(dialog, output::convertdialog::kLogPane);
  }));
  // The PNG keeps the old name, since the rename acts on the queued JPEG and not on the output of
  // the earlier run.
  EXPECT_TRUE(Decodes(dir + "/" + raw + ".png", 20, 10));
  EXPECT_TRUE(Exists(dir + "/" + raw + "_r.jpg")) << Utf8(text);
  EXPECT_FALSE(Exists(dir + "/" + raw + ".jpg"));
}

}  // namespace
