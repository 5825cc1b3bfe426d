// Entry-name decoding, code-page detection and the text conversions under them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/common/text.h"
#include "archive/readers/zip_names.h"

using namespace VrellZip;

namespace {

const std::string kHangulCp949 = "\xC7\xD1\xB1\xDB";           // 한글
const std::string kPhotoCp949 = "\xBB\xE7\xC1\xF8";            // 사진
const std::string kNihongoSjis = "\x93\xFA\x96\x7B\x8C\xEA";  // 日本語
const std::string kDataSjis = "\x83\x66\x81\x5B\x83\x5E";     // データ

std::wstring Decode(const std::string& bytes, bool utf8Archive, int cp, bool* needs = nullptr) {
  return DecodeZipName(bytes.data(), bytes.size(), utf8Archive, cp, needs);
}

}  // namespace

TEST(ZipNames, DecodeRules) {
  struct Case {
    std::string bytes;
    bool utf8Archive;
    int codePage;
    std::wstring expected;
    bool needsDetection;
  } cases[] = {
      {"", false, -1, L"", false},
      {"plain/name.txt", false, -1, L"plain/name.txt", false},
      {"\xED\x95\x9C.jpg", false, 949, L"\uD55C.jpg", false},  // valid UTF-8 wins over 949
      {kHangulCp949, false, 949, L"\uD55C\uAE00", false},
      {kNihongoSjis, false, 932, L"\u65E5\u672C\u8A9E", false},
      {kHangulCp949, false, -1, L"", true},
      {kHangulCp949, false, 65001, L"", true},  // not UTF-8: detection, as with -1
      {kHangulCp949, true, 949, L"\uFFFD\u0471\uFFFD", false},  // a Unix archive is UTF-8 even when invalid
      {"e\xCC\x81", false, -1, L"\u00E9", false},         // NFC
  };
  for (const Case& c : cases) {
    bool needs = !c.needsDetection;
    EXPECT_EQ(Decode(c.bytes, c.utf8Archive, c.codePage, &needs), c.expected) << c.bytes;
    EXPECT_EQ(needs, c.needsDetection) << c.bytes;
  }
  // Without a detection slot the system code page (Korean) decodes at once.
  EXPECT_EQ(Decode(kHangulCp949, false, -1), L"\uD55C\uAE00");
}

TEST(ZipNames, Scores) {
  EXPECT_EQ(ScoreDecodedName(L""), -1000);
  EXPECT_EQ(ScoreDecodedName(L"abcXYZ"), 0);
  EXPECT_EQ(ScoreDecodedName(L"a\tb"), 0);
  EXPECT_EQ(ScoreDecodedName(L"a\fb"), -100);
  EXPECT_EQ(ScoreDecodedName(L"\uD55C\uAE00\uC0AC\uC9C4"), 4 * 20 + 60);
  EXPECT_EQ(ScoreDecodedName(L"\uFFFD\u00AD\uFEFF\uE000"), -30 - 20 - 20 - 50);
  // Four kana and one ideograph: 80 % dominant earns the smaller bonus.
  EXPECT_EQ(ScoreDecodedName(L"\u30C6\u30B9\u30C8\u3042\u65E5"), 4 * 30 + 20 + 30);
}

TEST(ZipNames, DetectsTheArchiveCodePage) {
  std::vector<PendingName> korean = {{kHangulCp949 + ".jpg", 0}, {kPhotoCp949 + "/" + kHangulCp949, 1}};
  EXPECT_EQ(DetectCodePage(korean), 949);
  std::vector<PendingName> japanese = {{kNihongoSjis + ".txt", 0}, {kDataSjis + ".jpg", 1}};
  EXPECT_EQ(DetectCodePage(japanese), 932);
  // Names no candidate can tell apart keep the system code page.
  std::vector<PendingName> ascii = {{"abc", 0}};
  EXPECT_EQ(DetectCodePage(ascii), SystemAnsiCodePage());
  EXPECT_EQ(DetectCodePage({}), SystemAnsiCodePage());
  EXPECT_EQ(DecodeWithCodePage(kDataSjis.data(), kDataSjis.size(), 932), L"\u30C7\u30FC\u30BF");
}

TEST(Text, CodePagesFollowWindowsTables) {
  std::wstring out;
  // Windows maps CP1252 0x81 to U+0081 (glibc's iconv refuses it).
  ASSERT_TRUE(DecodeCodePage("\x81", 1, 1252, true, out));
  EXPECT_EQ(out, L"\u0081");
  ASSERT_TRUE(DecodeCodePage("\x80", 1, 1252, true, out));
  EXPECT_EQ(out, L"\u20AC");
  // A lead byte without its trail byte: strict fails, loose substitutes.
  EXPECT_FALSE(DecodeCodePage("\xC7", 1, 949, true, out));
  ASSERT_TRUE(DecodeCodePage("a\xC7", 2, 949, false, out));
  EXPECT_EQ(out, L"a\uFFFD");
  EXPECT_FALSE(DecodeCodePage("abc", 3, 12345, false, out));  // no such code page
  ASSERT_TRUE(DecodeCodePage("\x8A", 1, 1251, true, out));
  EXPECT_EQ(out, L"\u0409");
}

TEST(Text, Utf8Conversions) {
  EXPECT_TRUE(IsStrictUtf8("\xF0\x9F\x98\x80", 4));
  for (const char* bad : {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82"}) {
    EXPECT_FALSE(IsStrictUtf8(bad, std::string(bad).size())) << bad;
  }
  EXPECT_EQ(DecodeUtf8Loose("a\xE2\x82z", 4), L"a\uFFFDz");
  EXPECT_EQ(ToUtf8(L"\U0001F600\uD55C"), "\xF0\x9F\x98\x80\xED\x95\x9C");
  EXPECT_EQ(ToUtf8(std::wstring(1, wchar_t(0xD800))), "\xEF\xBF\xBD");
  EXPECT_EQ(ToUtf8(L""), "");
  EXPECT_EQ(FromUtf8("\xED\x95\x9C"), L"\uD55C");
  EXPECT_EQ(FromUtf8Nfc("e\xCC\x81"), L"\u00E9");
  EXPECT_EQ(NormalizeNfc(L"\u1112\u1161\u11AB"), L"\uD55C");  // conjoining jamo compose
  EXPECT_EQ(NormalizeNfc(L"\U0001F600"), L"\U0001F600");
  // Path bytes that are not UTF-8 round-trip through the wide form.
  const std::string raw = "dir/\xC7\xD1.zip";
  EXPECT_EQ(PathToOs(PathFromOs(raw)), raw);
}
