// The date and time picker of template dialogs: the value through DTM_SET/GETSYSTEMTIME (no
// value before the first set, an impossible date refused), the widgets' formats (the locale's
// short date, "HH:mm:ss" or the one DTM_SETFORMATW gives) and a person's change in the widget
// that the next DTM_GETSYSTEMTIME reports.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateEdit>
#include <QLocale>
#include <QTimeEdit>

#include "platform/window/date_picker.h"
#include "platform/window/dialog.h"
#include "tests/platform/window_test_support.h"
#include "tests/support/qt_app.h"

namespace {

constexpr int kDate = 300, kTime = 301;

// TRUE for WM_INITDIALOG leaves the initial focus to the dialog manager, and FALSE for the rest
// leaves each message to its default handling.
INT_PTR Proc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG ? TRUE : FALSE; }

// wDayOfWeek stays 0 here, so the weekdays the tests read back, 4 and 6, have to be worked out by
// the picker and can't be an echo of the input.
SYSTEMTIME At(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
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

class DatePicker : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::EnsureQtApp();
    plat::DialogTemplateWriter t(WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 240, 60, L"pickers", 9, L"DejaVu Sans");
    t.AddNamed(WS_CHILD | WS_VISIBLE | WS_TABSTOP | DTS_SHORTDATEFORMAT, 4, 4, 100, 14, kDate, L"SysDateTimePick32",
               L"");
    t.AddNamed(WS_CHILD | WS_VISIBLE | WS_TABSTOP | DTS_TIMEFORMAT, 110, 4, 72, 14, kTime, L"SysDateTimePick32", L"");
    dialog = CreateDialogIndirectParamW(nullptr, t.Template(), nullptr, &Proc, 0);
    ASSERT_NE(dialog, nullptr);
  }
  void TearDown() override { DestroyWindow(dialog); }
  // Control 300 is looked up as a widget named "300". The name alone could match a widget in
  // another dialog, so the platHwnd property must also equal the control's own handle. The result
  // is null when either check fails.
  template <class W>
  W* FindWidget(int id) {
    const auto want = static_cast<qulonglong>(reinterpret_cast<std::uintptr_t>(GetDlgItem(dialog, id)));
    for (QWidget* top : QApplication::topLevelWidgets())
      for (W* w : top->findChildren<W*>(QString::number(id)))
        if (w->property("platHwnd").toULongLong() == want) return w;
    return nullptr;
  }
  LRESULT Get(int id, SYSTEMTIME& out) {
    return SendDlgItemMessageW(dialog, id, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&out));
  }
  // The message is sent, not posted, so the pointer to t need only last for this call. The
  // picker's TRUE or FALSE comes back as the result.
  LRESULT Set(int id, const SYSTEMTIME& t) {
    return SendDlgItemMessageW(dialog, id, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&t));
  }
  HWND dialog = nullptr;
};

TEST_F(DatePicker, KeepsTheValueItIsGivenAndRefusesImpossibleDates) {
  SYSTEMTIME got{};
  EXPECT_EQ(Get(kDate, got), static_cast<LRESULT>(GDT_NONE));
  ASSERT_EQ(Set(kDate, At(2019, 3, 14, 15, 9, 26)), TRUE);
  ASSERT_EQ(Get(kDate, got), static_cast<LRESULT>(GDT_VALID));
  EXPECT_EQ(got.wYear, 2019);
  EXPECT_EQ(got.wMonth, 3);
  EXPECT_EQ(got.wDay, 14);
  EXPECT_EQ(got.wHour, 15);
  EXPECT_EQ(got.wSecond, 26);
  EXPECT_EQ(got.wDayOfWeek, 4);  // a Thursday

  // Each entry breaks one limit: 2019 is no leap year, months end at 12, hours at 23, and
  // SYSTEMTIME years start at 1601.
  const SYSTEMTIME bad[] = {At(2019, 2, 29, 0, 0, 0), At(2019, 13, 1, 0, 0, 0), At(2019, 1, 1, 24, 0, 0),
                            At(1600, 1, 1, 0, 0, 0)};
  for (const SYSTEMTIME& b : bad) {
    // None of the refused values has day 14, so reading 14 again shows that the earlier date
    // survived each refusal.
    EXPECT_EQ(Set(kDate, b), FALSE) << b.wYear << "-" << b.wMonth << "-" << b.wDay << " " << b.wHour;
    ASSERT_EQ(Get(kDate, got), static_cast<LRESULT>(GDT_VALID));
    EXPECT_EQ(got.wDay, 14);
  }
}

TEST_F(DatePicker, ShowsItsFormatAndReportsThePersonsChange) {
  auto* date = FindWidget<QDateEdit>(kDate);
  auto* time = FindWidget<QTimeEdit>(kTime);
  ASSERT_NE(date, nullptr);
  ASSERT_NE(time, nullptr);
  ASSERT_EQ(Set(kDate, At(2019, 3, 14, 15, 9, 26)), TRUE);
  ASSERT_EQ(Set(kTime, At(2019, 3, 14, 15, 9, 26)), TRUE);
  EXPECT_EQ(date->displayFormat(), QLocale().dateFormat(QLocale::ShortFormat));
  EXPECT_EQ(date->date(), QDate(2019, 3, 14));
  // The format arrives after the value, so the text checked below also shows that a new format
  // keeps the time already set.
  SendDlgItemMessageW(dialog, kTime, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(L"HH:mm:ss"));
  EXPECT_EQ(time->displayFormat(), QStringLiteral("HH:mm:ss"));
  EXPECT_EQ(time->text(), QStringLiteral("15:09:26"));

  // The change is made on the Qt widgets with no DTM_SETSYSTEMTIME, so Get can report it only if
  // the picker follows its widget. 29 February exists in 2020, and the weekday must move from 4 to
  // 6 with the new date.
  time->setTime(QTime(7, 8, 9));
  date->setDate(QDate(2020, 2, 29));
  SYSTEMTIME got{};
  ASSERT_EQ(Get(kTime, got), static_cast<LRESULT>(GDT_VALID));
  EXPECT_EQ(got.wHour, 7);
  EXPECT_EQ(got.wMinute, 8);
  EXPECT_EQ(got.wSecond, 9);
  ASSERT_EQ(Get(kDate, got), static_cast<LRESULT>(GDT_VALID));
  EXPECT_EQ(got.wYear, 2020);
  EXPECT_EQ(got.wMonth, 2);
  EXPECT_EQ(got.wDay, 29);
  EXPECT_EQ(got.wDayOfWeek, 6);  // a Saturday
}

}  // namespace
