// The platform layer's conversion pair: a wide name reaches the OS under the file-name rule
// for lone surrogates, and any bytes of a name come back from its wide form unchanged.
#include <gtest/gtest.h>

#include <string>

#include "platform/text/text.h"
#include "tests/support/utf8_cases.h"

TEST(PlatformText, WideNamesReachTheOsUnderTheFileNameRule) {
  for (const auto& c : testutf8::kUtf8Cases) {
    EXPECT_EQ(plat::WideToUtf8(c.wide), c.asPath) << c.what;
    EXPECT_EQ(plat::PathToOs(c.wide), c.asPath) << c.what;
  }
}

TEST(PlatformText, NameBytesRoundTripAndValidNamesDecodeToTheirCharacters) {
  for (const std::string raw : {"\xC7\xD1\xB1\xDB.jpg", "a\xE2\x82z", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xC0\xAF",
                                "end\xF0\x9F\x98", "\xFF\xFE"}) {
    const std::wstring wide = plat::Utf8ToWide(raw);
    for (wchar_t w : wide) EXPECT_TRUE(w < 0xD800 || w > 0xDFFF || (w >= 0xDC80 && w <= 0xDCFF)) << raw;
    EXPECT_EQ(plat::WideToUtf8(wide), raw) << raw;
  }
  EXPECT_EQ(plat::Utf8ToWide("\xED\x95\x9C\xF0\x9F\x98\x80"), L"\uD55C\U0001F600");
  EXPECT_EQ(plat::Utf8ToWide("a\xC3"), std::wstring(L"a") + wchar_t(0xDCC3));
}
