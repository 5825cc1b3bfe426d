#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/base/regsettings.h"
#include "tests/support/log_capture.h"
#include "viewer/output/print_state.h"

namespace {

const wchar_t* const kNames[] = {L"PrintRotate",  L"PrintFit",     L"PrintScale",  L"PrintMarginL",
                                 L"PrintMarginT", L"PrintMarginR", L"PrintMarginB"};

class PrintOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    regsettings::DeleteMatchingValues(regsettings::kProductKey, kNames, 7, nullptr, 0, nullptr);
    output::printmgr::State() = output::printmgr::PrintState{};
  }
  void TearDown() override { SetUp(); }

  static bool Stored(const wchar_t* name, DWORD& v) { return regsettings::ReadDword(name, v); }
  static bool NothingStored() {
    DWORD v = 0;
    for (const wchar_t* n : kNames)
      if (Stored(n, v)) return false;
    return true;
  }
};

struct StoreCase {
  const wchar_t* name;
  DWORD value;
  bool taken;
};

TEST_F(PrintOptionsTest, StoredValuesOutsideTheirRangeKeepTheDefault) {
  const StoreCase cases[] = {
      {L"PrintScale", 0, false},   {L"PrintScale", 501, false}, {L"PrintScale", 4294967295u, false},
      {L"PrintScale", 1, true},    {L"PrintScale", 500, true},  {L"PrintMarginL", 99, true},
      {L"PrintMarginL", 100, false}, {L"PrintMarginB", 0, true}, {L"PrintRotate", 2, false},
      {L"PrintRotate", 1, true},   {L"PrintFit", 1, true},      {L"PrintMarginT", 4294967295u, false},
  };
  for (const StoreCase& c : cases) {
    SetUp();
    ASSERT_TRUE(regsettings::WriteDword(c.name, c.value));
    const output::printmgr::StoredRead r = output::printmgr::ReadStoredOptions();
    const std::wstring name = c.name;
    EXPECT_EQ(r.stored, c.taken ? 1 : 0) << plat::WideToUtf8(name) << "=" << c.value;
    EXPECT_EQ(r.invalid, c.taken ? 0 : 1) << plat::WideToUtf8(name) << "=" << c.value;
    output::printmgr::PrintOptions want;
    if (c.taken) {
      if (name == L"PrintScale") want.scalePercent = static_cast<int>(c.value);
      if (name == L"PrintMarginL") want.marginLeft = static_cast<int>(c.value);
      if (name == L"PrintMarginB") want.marginBottom = static_cast<int>(c.value);
      if (name == L"PrintRotate") want.rotate = true;
      if (name == L"PrintFit") want.fit = true;
    }
    EXPECT_TRUE(output::printmgr::SameStoredFields(r.options, want))
        << plat::WideToUtf8(name) << "=" << c.value << ": " << output::printmgr::FormatOptions(r.options);
  }
}

TEST_F(PrintOptionsTest, MissingValuesCountInNeither) {
  const output::printmgr::StoredRead r = output::printmgr::ReadStoredOptions();
  EXPECT_EQ(r.stored, 0);
  EXPECT_EQ(r.invalid, 0);
  EXPECT_EQ(output::printmgr::FormatOptions(r.options), "rotate=0 fit=0 scale=100 margins=15/15/15/15");
}

TEST_F(PrintOptionsTest, ValuesWrittenByAnotherProcessReplaceThisProcesssValues) {
  output::printmgr::State().current.marginLeft = 20;  // edited in an earlier dialog, not saved
  output::printmgr::State().current.copies = 3;
  ASSERT_TRUE(regsettings::WriteDword(L"PrintMarginL", 40));
  ASSERT_TRUE(regsettings::WriteDword(L"PrintScale", 9999));
  LogCapture log;
  output::printmgr::LoadOptions();
  EXPECT_TRUE(log.Has("options load stored=1 invalid=1 adopted=1 rotate=0 fit=0 scale=100 margins=40/15/15/15"))
      << log.Text();
  EXPECT_EQ(output::printmgr::State().current.marginLeft, 40);
  EXPECT_EQ(output::printmgr::State().snapshot.marginLeft, 40);
  EXPECT_EQ(output::printmgr::State().current.copies, 3);
}

TEST_F(PrintOptionsTest, MarginsChangedAndClosedLastForTheProcessOnly) {
  output::printmgr::LoadOptions();
  output::printmgr::State().current.marginTop = 22;
  LogCapture log;
  output::printmgr::SaveOptions(output::printmgr::DialogEnd::Closed);
  EXPECT_TRUE(NothingStored());
  output::printmgr::LoadOptions();  // the store still equals the snapshot: the edit stays
  EXPECT_EQ(output::printmgr::State().current.marginTop, 22);
  EXPECT_TRUE(log.Has("options session-only (close) - not saved rotate=0 fit=0 scale=100 margins=15/22/15/15"))
      << log.Text();
  EXPECT_TRUE(log.Has("adopted=0 rotate=0 fit=0 scale=100 margins=15/22/15/15")) << log.Text();
}

TEST_F(PrintOptionsTest, SaveRules) {
  struct SaveCase {
    const char* name;
    int storedMargin;  // 0: nothing stored
    int editedMargin;
    output::printmgr::DialogEnd end;
    const char* line;
    int storedAfter;  // 0: nothing stored
  };
  constexpr auto kClosed = output::printmgr::DialogEnd::Closed, kNotPrinted = output::printmgr::DialogEnd::NotPrinted,
                 kPrinted = output::printmgr::DialogEnd::Printed;
  const SaveCase cases[] = {
      {"unchanged", 0, 15, kPrinted, "options unchanged (print) - not saved", 0},
      {"closed", 0, 30, kClosed, "options session-only (close) - not saved", 0},
      {"failedPrint", 0, 30, kNotPrinted, "options session-only (noprint) - not saved", 0},
      {"printed", 0, 30, kPrinted, "options save (print) rotate=0 fit=0 scale=100 margins=30/15/15/15 ok=1", 30},
      {"resetAndClosed", 40, 15, kClosed, "options save (default) rotate=0 fit=0 scale=100 margins=15/15/15/15 ok=1",
       15},
      {"resetAndFailedPrint", 40, 15, kNotPrinted,
       "options save (default) rotate=0 fit=0 scale=100 margins=15/15/15/15 ok=1", 15},
  };
  for (const SaveCase& c : cases) {
    SetUp();
    if (c.storedMargin) {
      ASSERT_TRUE(regsettings::WriteDword(L"PrintMarginL", static_cast<DWORD>(c.storedMargin)));
    }
    output::printmgr::LoadOptions();
    output::printmgr::State().current.marginLeft = c.editedMargin;
    LogCapture log;
    output::printmgr::SaveOptions(c.end);
    EXPECT_TRUE(log.Has(c.line)) << c.name << ": " << log.Text();
    DWORD v = 0;
    if (c.storedAfter) {
      EXPECT_TRUE(Stored(L"PrintMarginL", v) && v == static_cast<DWORD>(c.storedAfter)) << c.name;
      EXPECT_TRUE(Stored(L"PrintMarginB", v) && v == 15) << c.name;
      EXPECT_TRUE(Stored(L"PrintScale", v) && v == 100) << c.name;
      EXPECT_EQ(output::printmgr::State().snapshot.marginLeft, c.storedAfter) << c.name;
    } else if (!c.storedMargin) {
      EXPECT_TRUE(NothingStored()) << c.name;
    }
  }
}

TEST_F(PrintOptionsTest, SuppressedWritesSkipTheSaveAndKeepTheSnapshot) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        output::printmgr::LoadOptions();
        output::printmgr::State().current.scalePercent = 50;
        regsettings::SuppressWrites();
        LogCapture log;
        output::printmgr::SaveOptions(output::printmgr::DialogEnd::Printed);
        const bool logged = log.Has("options save skipped (registry writes suppressed)");
        std::exit(logged && NothingStored() && output::printmgr::State().snapshot.scalePercent == 100 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
