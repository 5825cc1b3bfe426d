/*
 * Checks that a command line splits into arguments by the Windows rules and that text survives
 * conversion between UTF-8, UTF-16 and wide strings. Quoting is tested through the splitter: what
 * QuoteArgument writes, SplitCommandLineArgs must read back unchanged. The conversions are tested
 * the same way, there and back, with a few fixed values to pin the form in between.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sys/command_line.h"
#include "platform/text/text.h"

namespace {

TEST(CommandLine, SplitsByTheWindowsRules) {
  struct Case {
    const wchar_t* line;
    std::vector<std::wstring> args;
  };
  const Case cases[] = {
      {L"prog a b", {L"prog", L"a", L"b"}},
      {L"\"C:\\Program Files\\p.exe\" x", {L"C:\\Program Files\\p.exe", L"x"}},
      {L"p \"a b\"  c\t\td", {L"p", L"a b", L"c", L"d"}},
      {L"p a\\\\b", {L"p", L"a\\\\b"}},                // backslashes not before a quote are literal
      {L"p \"a\\\\\" b", {L"p", L"a\\", L"b"}},         // 2n backslashes + quote: n backslashes, quote toggles
      {L"p a\\\"b", {L"p", L"a\"b"}},                   // 2n+1: a literal quote
      {L"p \"a\"\"b\"", {L"p", L"a\"b"}},               // "" inside quotes
      {L"p x\"y z\"w", {L"p", L"xy zw"}},               // quoted part inside an argument
      {L"p \"\"", {L"p", L""}},
      {L"\"p\\\" a", {L"p\\", L"a"}},                   // no escapes in the program name
  };
  for (const Case& c : cases) EXPECT_EQ(plat::SplitCommandLineArgs(c.line), c.args) << plat::WideToUtf8(c.line);
}

TEST(CommandLine, QuotingRoundTrips) {
  // Samples that careless quoting loses: an empty argument vanishes without quotes, and a final
  // backslash inside quotes would escape the closing quote unless doubled.
  const std::vector<std::wstring> samples = {L"plain", L"with space", L"", L"trail\\", L"q\"uote",
                                             L"a\\\\\"b", L"tab\there", L"\\\\server\\share dir\\"};
  // The samples follow a program name because the first argument is read by other rules, without
  // escapes.
  std::wstring line = L"prog";
  for (const auto& s : samples) line += L" " + plat::QuoteArgument(s);
  std::vector<std::wstring> expected = {L"prog"};
  expected.insert(expected.end(), samples.begin(), samples.end());
  EXPECT_EQ(plat::SplitCommandLineArgs(line), expected);
}

TEST(CommandLine, ArgvBlockHoldsEveryArgument) {
  // Starts at -1 so that the 0 below proves the failing call wrote the count.
  int count = -1;
  EXPECT_EQ(CommandLineToArgvW(L"", &count), nullptr);
  EXPECT_EQ(count, 0);
  wchar_t** argv = CommandLineToArgvW(L"Pellavo.exe /tmp/a.jpg \"b c\"", &count);
  ASSERT_NE(argv, nullptr);
  ASSERT_EQ(count, 3);
  EXPECT_STREQ(argv[1], L"/tmp/a.jpg");
  EXPECT_STREQ(argv[2], L"b c");
  // The array ends with a null pointer that the count leaves out.
  EXPECT_EQ(argv[3], nullptr);
  LocalFree(argv);
}

TEST(Text, Utf8RoundTripsEvenWhenInvalid) {
  const std::string samples[] = {"plain", "\xED\x95\x9C\xEA\xB8\x80", "bad\xFF\xFE", "\xC3", "\xE2\x82", "\xF0\x9F\x98\x80",
                                 "\xED\xA0\x80" /* encoded surrogate */, "\xC0\xAF" /* overlong */};
  for (const auto& s : samples) {
    const std::wstring w = plat::Utf8ToWide(s);
    EXPECT_EQ(plat::WideToUtf8(w), s);
  }
  EXPECT_EQ(plat::Utf8ToWide("\xED\x95\x9C"), std::wstring(1, L'\xD55C'));
  EXPECT_FALSE(plat::IsValidUtf8("bad\xFF"));
  EXPECT_TRUE(plat::IsValidUtf8("\xF0\x9F\x98\x80"));
}

TEST(Text, Utf16UsesSurrogatePairs) {
  const std::wstring w = L"a\U0001F600b";
  const std::u16string u = plat::WideToUtf16(w);
  ASSERT_EQ(u.size(), 4u);
  // 0x1F600 less 0x10000 is 0xF600: its upper ten bits, 0x3D, give 0xD83D and its lower ten,
  // 0x200, give 0xDE00.
  EXPECT_EQ(u[1], 0xD83D);
  EXPECT_EQ(u[2], 0xDE00);
  EXPECT_EQ(plat::Utf16ToWide(u), w);
}

}  // namespace
