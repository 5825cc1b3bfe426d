// The one UTF-8 encoder of wide text: the text rule and the file-name rule for lone
// surrogates, and the archive library's conversions that take each.
#include <gtest/gtest.h>

#include <string>

#include "archive/common/text.h"
#include "archive/common/utf8.h"
#include "tests/support/utf8_cases.h"

using namespace VrellZip;
using testutf8::kUtf8Cases;

TEST(Utf8, EachRuleGivesItsFormOfEveryCase) {
  for (const auto& c : kUtf8Cases) {
    EXPECT_EQ(EncodeUtf8(c.wide, LoneSurrogates::Replace), c.asText) << c.what;
    EXPECT_EQ(EncodeUtf8(c.wide, LoneSurrogates::EscapedBytes), c.asPath) << c.what;
    std::string text = "<";
    std::string path = "<";
    for (wchar_t w : c.wide) {
      AppendUtf8(text, static_cast<char32_t>(static_cast<unsigned int>(w)), LoneSurrogates::Replace);
      AppendUtf8(path, static_cast<char32_t>(static_cast<unsigned int>(w)), LoneSurrogates::EscapedBytes);
    }
    EXPECT_EQ(text, "<" + c.asText) << c.what;
    EXPECT_EQ(path, "<" + c.asPath) << c.what;
  }
}

// Names handed to callers are text; file names reaching the OS keep their bytes.
TEST(Utf8, NamesGivenOutAreTextAndFileNamesKeepTheirBytes) {
  for (const auto& c : kUtf8Cases) {
    EXPECT_EQ(ToUtf8(c.wide), c.asText) << c.what;
    EXPECT_TRUE(IsStrictUtf8(c.asText.data(), c.asText.size())) << c.what;
    EXPECT_EQ(PathToOs(c.wide), c.asPath) << c.what;
  }
}

// Every byte string, valid UTF-8 or not, comes back from its wide form unchanged.
TEST(Utf8, FileNameBytesRoundTrip) {
  for (const std::string raw : {"plain.zip", "\xC7\xD1\xB1\xDB.zip", "a\xE2\x82z", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                                "\xC0\xAF", "end\xF0\x9F\x98", "\xFF\xFE", "\xF0\x9F\x98\x80"}) {
    EXPECT_EQ(PathToOs(PathFromOs(raw)), raw) << raw;
  }
}
