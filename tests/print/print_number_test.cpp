#include "viewer/output/print_number.h"

#include <gtest/gtest.h>

namespace {

struct NumberCase {
  const wchar_t* text;
  int previous, min, max;
  int want;
};

TEST(PrintNumberEdit, TextsGiveTheNumberThePreviousValueOrTheClamp) {
  const std::wstring longBlank(63, L' ');
  const NumberCase cases[] = {
      {L"0", 100, 1, 500, 1},                      // scale 0 becomes 1
      {L"150", 15, 0, 99, 99},                     // a margin past its range
      {L"42", 15, 0, 99, 42},
      {L"  +7", 15, 0, 99, 7},
      {L"-3", 15, 0, 99, 0},
      {L"12abc", 15, 0, 99, 12},                   // what follows the number is ignored
      {L"abc", 20, 0, 99, 20},                     // no number: the previous value
      {L"", 20, 0, 99, 20},
      {L"-", 20, 0, 99, 20},
      {L"99999999999999999999", 20, 0, 99, 99},    // 20 digits: the clamp, not an overflow
      {L"-99999999999999999999", 20, 1, 500, 1},
      {L"4294967297", 20, 1, 500, 500},            // wraps to 1 in 32 bits
      {L"2147483648", 20, INT32_MIN, INT32_MAX, INT32_MAX},
      {L"-2147483649", 20, INT32_MIN, INT32_MAX, INT32_MIN},
      {L"x", 700, 1, 500, 500},                    // the previous value is clamped as well
  };
  for (const NumberCase& c : cases)
    EXPECT_EQ(output::printmgr::ParseDialogInt(c.text, c.previous, c.min, c.max), c.want)
        << "text \"" << c.text << "\"";
  // Only the first 63 characters are read.
  EXPECT_EQ(output::printmgr::ParseDialogInt(longBlank + L"5", 20, 0, 99), 20);
  EXPECT_EQ(output::printmgr::ParseDialogInt(std::wstring(62, L' ') + L"5", 20, 0, 99), 5);
}

}  // namespace
