// The date and location dialogs, shown for real and answered from inside their loops: what
// they show first, what OK, Cancel and the removal hand back, the range warning that keeps the
// location dialog open, the removal question's text, the split of a pasted coordinate pair,
// and the coordinate check in the C locale.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "platform/clipboard/clipboard.h"
#include "platform/sys/message_box.h"
#include "platform/text/text.h"
#include "platform/window/date_picker.h"
#include "platform/window/dialog.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"
#include "tests/support/qt_app.h"
#include "viewer/foundation/lang.h"
#include "viewer/metadata/edit_dialog_ids.h"
#include "viewer/metadata/edit_dialogs.h"
#include "viewer/metadata/exif_panel.h"
#include "viewer/metadata/meta_edit.h"

using foundation::Lang;

namespace {

using namespace metadata::dlgid;

// The dialog tests fill a parameter record, open the real modal dialog over it and, except where
// an environment variable supplies the answer, let a callback play the user while DialogBoxParamW
// is still running. The callback copies what the controls show into locals, and the assertions run
// once the dialog has ended. The record carries data both ways: initial values go in, and the
// accepted flag and the results come out. The environment variables, the shown hook and the backup
// switch are process-wide, so the fixture puts them in a known state around each test.
SYSTEMTIME At(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
  // Zeroing leaves wDayOfWeek at 0 whatever the date, since nothing here works out the weekday.
  SYSTEMTIME t{};
  t.wYear = static_cast<WORD>(y);
  t.wMonth = static_cast<WORD>(mo);
  t.wDay = static_cast<WORD>(d);
  t.wHour = static_cast<WORD>(h);
  t.wMinute = static_cast<WORD>(mi);
  t.wSecond = static_cast<WORD>(s);
  t.wMilliseconds = static_cast<WORD>(ms);
  return t;
}

std::wstring ItemText(HWND dialog, int id) {
  wchar_t text[128] = {};
  GetDlgItemTextW(dialog, id, text, 128);
  return text;
}

// SendMessageW returns only after the dialog procedure has handled the click, including a message
// box it raises, so a caller can look at the outcome on its next line.
void Press(HWND dialog, int id) { SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

void PutClipboardText(const std::wstring& text) {
  const std::u16string u = plat::WideToUtf16(text);
  // The text is stored as two-byte units because wchar_t may be wider than CF_UNICODETEXT expects.
  // The extra unit is the terminating null: "37.5665, 126.978" has 16 characters, so it takes 17
  // units or 34 bytes.
  HGLOBAL block = GlobalAlloc(0x0002, (u.size() + 1) * sizeof(char16_t));
  auto* p = static_cast<char16_t*>(GlobalLock(block));
  std::memcpy(p, u.c_str(), (u.size() + 1) * sizeof(char16_t));
  GlobalUnlock(block);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  // Once this succeeds the clipboard owns the block, which is why it is not freed here.
  SetClipboardData(CF_UNICODETEXT, block);
  CloseClipboard();
}

class EditDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::EnsureQtApp();
    // With this variable set a dialog is answered without a callback, so it must be clear before
    // tests that press the buttons themselves.
    unsetenv("PELLAVO_TEST_DIALOG_ANSWER");
    setenv("PELLAVO_TEST_HOOKS", "1", 1);
    // A default answer for message boxes; tests that need another one overwrite it.
    setenv("PELLAVO_TEST_MSGBOX_ANSWER", "no", 1);
    metadata::EnsureEditDialogTemplates();
  }
  void TearDown() override {
    plat::SetDialogShownHook(nullptr);
    unsetenv("PELLAVO_TEST_MSGBOX_ANSWER");
    unsetenv("PELLAVO_TEST_HOOKS");
    // The removal test ends with backups off, and the switch would otherwise stay off for later
    // tests.
    metadata::BackupEnabled() = true;
  }
  // Runs the dialog `id` over `record`, answered by `answer` once it shows.
  template <class Record>
  INT_PTR Run(int id, DLGPROC proc, Record& record, std::function<void(HWND)> answer) {
    // Capturing `answer` by reference works because DialogBoxParamW blocks until the dialog ends
    // and the hook is cleared before Run returns.
    plat::SetDialogShownHook([&answer](HWND dialog) {
      answer(dialog);
      // An answer that leaves the dialog open would keep the modal loop running for ever, so it is
      // cancelled here. A result of IDCANCEL can therefore mean that the callback's own click did
      // not close the dialog.
      if (IsWindow(dialog)) Press(dialog, IDCANCEL);
    });
    const INT_PTR rc = DialogBoxParamW(nullptr, MAKEINTRESOURCEW(id), nullptr, proc, reinterpret_cast<LPARAM>(&record));
    plat::SetDialogShownHook(nullptr);
    return rc;
  }
};

TEST_F(EditDialogs, DateDialogShowsTheInitialMomentAndHandsBackTheChosenOneWithoutMilliseconds) {
  metadata::DateDialogParams record;
  // The 500 ms are there so that the checks for zero milliseconds have something to drop.
  record.initial = At(2019, 3, 14, 15, 9, 26, 500);
  record.setFileTime = false;
  SYSTEMTIME shownDate{}, shownTime{};
  UINT ticked = 0;
  std::wstring caption;
  const INT_PTR rc = Run(kDateDialog, &metadata::DateDialogProc, record, [&](HWND dialog) {
    wchar_t title[64] = {};
    GetWindowTextW(dialog, title, 64);
    caption = title;
    SendDlgItemMessageW(dialog, kDatePicker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&shownDate));
    SendDlgItemMessageW(dialog, kTimePicker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&shownTime));
    ticked = IsDlgButtonChecked(dialog, kSyncBox);
    // Each picker gets a value whose other half is wrong on purpose: midnight for the date, 1
    // January 2000 for the time. The result is right only if the day comes from the first and the
    // clock from the second, giving 2020-02-29 23:59:58.
    const SYSTEMTIME day = At(2020, 2, 29, 0, 0, 0), time = At(2000, 1, 1, 23, 59, 58);
    SendDlgItemMessageW(dialog, kDatePicker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&day));
    SendDlgItemMessageW(dialog, kTimePicker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&time));
    Press(dialog, IDOK);
  });
  EXPECT_EQ(rc, IDOK);
  EXPECT_EQ(caption, std::wstring(Lang("EditDate.Title")));
  EXPECT_EQ(shownDate.wYear, 2019);
  EXPECT_EQ(shownDate.wDay, 14);
  EXPECT_EQ(shownTime.wHour, 15);
  EXPECT_EQ(shownTime.wSecond, 26);
  EXPECT_EQ(shownTime.wMilliseconds, 0);
  EXPECT_EQ(ticked, BST_CHECKED);  // ticked whatever the record held
  ASSERT_TRUE(record.accepted);
  // The record went in with false, so true can only have come from the ticked box.
  EXPECT_TRUE(record.setFileTime);
  const SYSTEMTIME& c = record.chosen;
  EXPECT_EQ(c.wYear, 2020);
  EXPECT_EQ(c.wMonth, 2);
  EXPECT_EQ(c.wDay, 29);
  // 29 February 2020 was a Saturday, day 6 counting from Sunday as 0. The date sent to the picker
  // carried 0, so the weekday must have been derived from the date.
  EXPECT_EQ(c.wDayOfWeek, 6);
  EXPECT_EQ(c.wHour, 23);
  EXPECT_EQ(c.wMinute, 59);
  EXPECT_EQ(c.wSecond, 58);
  EXPECT_EQ(c.wMilliseconds, 0);
}

TEST_F(EditDialogs, DateDialogUntickedBoxAndCancel) {
  metadata::DateDialogParams record;
  record.initial = At(2019, 3, 14, 15, 9, 26);
  EXPECT_EQ(Run(kDateDialog, &metadata::DateDialogProc, record,
                [](HWND dialog) {
                  CheckDlgButton(dialog, kSyncBox, BST_UNCHECKED);
                  Press(dialog, IDOK);
                }),
            IDOK);
  EXPECT_TRUE(record.accepted);
  EXPECT_FALSE(record.setFileTime);
  EXPECT_EQ(record.chosen.wSecond, 26);

  metadata::DateDialogParams cancelled;
  cancelled.initial = At(2019, 3, 14, 15, 9, 26);
  // A marker value: if Cancel wrote the pickers' moment into the record, the year would read 2019
  // instead of 2001.
  cancelled.chosen = At(2001, 1, 1, 1, 1, 1);
  EXPECT_EQ(Run(kDateDialog, &metadata::DateDialogProc, cancelled, [](HWND dialog) { Press(dialog, IDCANCEL); }),
            IDCANCEL);
  EXPECT_FALSE(cancelled.accepted);
  EXPECT_EQ(cancelled.chosen.wYear, 2001);
}

TEST_F(EditDialogs, DateDialogAnsweredByTheTestHookTakesTheInitialMoment) {
  setenv("PELLAVO_TEST_DIALOG_ANSWER", "ok", 1);
  metadata::DateDialogParams record;
  record.initial = At(2019, 3, 14, 15, 9, 26);
  // Opened directly instead of through Run, whose callback would answer the dialog in place of the
  // variable.
  const INT_PTR rc = DialogBoxParamW(nullptr, MAKEINTRESOURCEW(kDateDialog), nullptr, &metadata::DateDialogProc,
                                     reinterpret_cast<LPARAM>(&record));
  unsetenv("PELLAVO_TEST_DIALOG_ANSWER");
  EXPECT_EQ(rc, IDOK);
  ASSERT_TRUE(record.accepted);
  EXPECT_TRUE(record.setFileTime);
  EXPECT_EQ(record.chosen.wYear, 2019);
  EXPECT_EQ(record.chosen.wHour, 15);
  EXPECT_EQ(record.chosen.wSecond, 26);
}

TEST_F(EditDialogs, GpsDialogShowsThePositionAndHandsBackTheEditedOne) {
  metadata::GpsDialogParams record;
  record.hasPosition = true;
  record.latitude = 37.5665;
  record.longitude = 126.978;
  record.removeEnabled = true;
  std::wstring lat, lon;
  BOOL removeOn = FALSE;
  const INT_PTR rc = Run(kGpsDialog, &metadata::GpsDialogProc, record, [&](HWND dialog) {
    lat = ItemText(dialog, kLatEdit);
    lon = ItemText(dialog, kLonEdit);
    removeOn = IsWindowEnabled(GetDlgItem(dialog, kRemove));
    // Only the latitude is changed, so the longitude handed back has gone through its six-decimal
    // text, "126.978000", and must still parse to 126.978.
    SetDlgItemTextW(dialog, kLatEdit, L"-33.8688");
    Press(dialog, IDOK);
  });
  EXPECT_EQ(rc, IDOK);
  EXPECT_EQ(lat, L"37.566500");
  EXPECT_EQ(lon, L"126.978000");
  EXPECT_TRUE(removeOn);
  ASSERT_TRUE(record.accepted);
  EXPECT_FALSE(record.remove);
  EXPECT_DOUBLE_EQ(record.newLatitude, -33.8688);
  EXPECT_DOUBLE_EQ(record.newLongitude, 126.978);
}

TEST_F(EditDialogs, GpsDialogWithoutLocationHasEmptyEditsAndNoRemoval) {
  metadata::GpsDialogParams record;
  // The starting values are the opposite of what is expected, so the checks fail if the callback
  // never runs.
  std::wstring lat = L"?", lon = L"?";
  BOOL removeOn = TRUE;
  EXPECT_EQ(Run(kGpsDialog, &metadata::GpsDialogProc, record,
                [&](HWND dialog) {
                  lat = ItemText(dialog, kLatEdit);
                  lon = ItemText(dialog, kLonEdit);
                  removeOn = IsWindowEnabled(GetDlgItem(dialog, kRemove));
                }),
            IDCANCEL);
  EXPECT_EQ(lat, L"");
  EXPECT_EQ(lon, L"");
  EXPECT_FALSE(removeOn);
  EXPECT_FALSE(record.accepted);
}

TEST_F(EditDialogs, GpsDialogOutOfRangeWarnsAndStaysOpen) {
  const struct {
    const wchar_t* lat;
    // 90.0000001 would print as 90.000000, so the range has to be checked on the parsed number and
    // not on its six-decimal form. A trailing tab is refused although trailing spaces are accepted
    // below. "nan" compares false against both limits, so a test for being beyond them would not
    // catch it.
    const wchar_t* lon;
  } bad[] = {{L"90.0000001", L"0"}, {L"0", L"180.5"}, {L"", L"1"}, {L"12\t", L"1"}, {L"12a", L"1"}, {L"nan", L"1"}};
  for (const auto& b : bad) {
    metadata::GpsDialogParams record;
    bool openAfterOk = false;
    setenv("PELLAVO_TEST_MSGBOX_ANSWER", "ok", 1);
    EXPECT_EQ(Run(kGpsDialog, &metadata::GpsDialogProc, record,
                  [&](HWND dialog) {
                    SetDlgItemTextW(dialog, kLatEdit, b.lat);
                    SetDlgItemTextW(dialog, kLonEdit, b.lon);
                    Press(dialog, IDOK);
                    // The rejected text must still be in the edit, so the user can correct it.
                    openAfterOk = IsWindow(dialog) && ItemText(dialog, kLatEdit) == b.lat;
                  }),
              IDCANCEL);
    EXPECT_TRUE(openAfterOk) << plat::WideToUtf8(b.lat);
    EXPECT_FALSE(record.accepted);
    const plat::TestMessageBox box = plat::LastTestMessageBox();
    EXPECT_EQ(box.text, std::wstring(Lang("EditGps.RangeError")));
    EXPECT_EQ(box.caption, std::wstring(Lang("EditGps.Title")));
  }
  // Both limits are themselves valid, and spaces before or after the number are ignored.
  metadata::GpsDialogParams edge;
  EXPECT_EQ(Run(kGpsDialog, &metadata::GpsDialogProc, edge,
                [](HWND dialog) {
                  SetDlgItemTextW(dialog, kLatEdit, L"90  ");
                  SetDlgItemTextW(dialog, kLonEdit, L" -180");
                  Press(dialog, IDOK);
                }),
            IDOK);
  EXPECT_DOUBLE_EQ(edge.newLatitude, 90);
  EXPECT_DOUBLE_EQ(edge.newLongitude, -180);
}

TEST_F(EditDialogs, RemovalAsksNamingTheFileAndTheBackup) {
  for (const bool backup : {true, false}) {
    metadata::BackupEnabled() = backup;
    for (const char* answer : {"no", "yes"}) {
      setenv("PELLAVO_TEST_MSGBOX_ANSWER", answer, 1);
      metadata::GpsDialogParams record;
      record.gpsPresent = true;
      record.removeEnabled = true;
      record.fileName = L"photo 1.jpg";
      const INT_PTR rc = Run(kGpsDialog, &metadata::GpsDialogProc, record, [](HWND dialog) { Press(dialog, kRemove); });
      const bool yes = std::string(answer) == "yes";
      // After "no" the dialog is still open and Run cancels it, hence IDCANCEL; "yes" closes it
      // with IDOK and both flags set.
      EXPECT_EQ(rc, yes ? IDOK : IDCANCEL);
      EXPECT_EQ(record.accepted, yes);
      EXPECT_EQ(record.remove, yes);
      const plat::TestMessageBox box = plat::LastTestMessageBox();
      const std::wstring want = L"'photo 1.jpg'\n" + std::wstring(Lang("EditGps.RemoveConfirm")) + L"\n\n" +
                                Lang(backup ? "EditGps.RemoveBackupOn" : "EditGps.RemoveBackupOff");
      EXPECT_EQ(box.text, want);
      EXPECT_EQ(box.caption, std::wstring(Lang("EditGps.Remove")));
      // The second button, No, is the default, so pressing Enter straight away removes nothing.
      EXPECT_EQ(box.type, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
    }
  }
  // rfind with position 0 tests for a prefix: with no file name the question starts at the
  // confirmation text, without an empty pair of quotes.
  EXPECT_EQ(metadata::RemoveGpsQuestion(L"").rfind(Lang("EditGps.RemoveConfirm"), 0), 0u);
}

TEST_F(EditDialogs, PastedPairIsSplitAndOtherTextPastedAsItIs) {
  const struct {
    const wchar_t* clip;
    const wchar_t* lat;
    const wchar_t* lon;
  } cases[] = {{L"37.5665, 126.978", L"37.566500", L"126.978000"},
               {L"37.5665 126.978", L"37.566500", L"126.978000"},
               {L"-33.8688,151.2093\n", L"-33.868800", L"151.209300"},
               {L"37.5665 126.978 x", L"", L"37.5665 126.978 x"}};
  for (const auto& c : cases) {
    PutClipboardText(c.clip);
    metadata::GpsDialogParams record;
    std::wstring lat, lon;
    Run(kGpsDialog, &metadata::GpsDialogProc, record, [&](HWND dialog) {
      // The paste goes to the longitude edit, yet a pair fills both edits and is reformatted to
      // six decimals. In the last case the trailing "x" stops the split, so the whole text lands
      // in this edit and the latitude stays empty.
      SendDlgItemMessageW(dialog, kLonEdit, WM_PASTE, 0, 0);
      lat = ItemText(dialog, kLatEdit);
      lon = ItemText(dialog, kLonEdit);
    });
    EXPECT_EQ(lat, c.lat) << plat::WideToUtf8(c.clip);
    EXPECT_EQ(lon, c.lon) << plat::WideToUtf8(c.clip);
  }
}

TEST(EditCoordinates, ParsedAndPrintedInTheCLocale) {
  // "37,5665" is refused because a comma is no decimal point here, while the exponent form "1e1"
  // is read as 10. "180.5" and "inf" fail the limit of 180.
  const struct {
    const wchar_t* text;
    double limit;
    bool ok;
    double value;
  } cases[] = {{L"37.5665", 90, true, 37.5665}, {L"  -12.5  ", 90, true, -12.5}, {L"90", 90, true, 90},
               {L"-180", 180, true, -180},     {L"180.5", 180, false, 0},      {L"37,5665", 90, false, 0},
               {L"1e1", 90, true, 10},         {L"inf", 180, false, 0},        {L"", 90, false, 0}};
  for (const auto& c : cases) {
    double v = -1;
    EXPECT_EQ(metadata::ParseCoordinate(c.text, c.limit, v), c.ok) << plat::WideToUtf8(c.text);
    // The value is compared only on success; what a refusal leaves in `v` is not pinned down.
    if (c.ok) EXPECT_DOUBLE_EQ(v, c.value) << plat::WideToUtf8(c.text);
  }
  EXPECT_EQ(metadata::FormatCoordinate(-33.8688), L"-33.868800");
}

}  // namespace
