// The shared text operations: byte text, number texts in any LC_NUMERIC, bounded inflation,
// line trimming and the generation-parameter members of the record.
#include <gtest/gtest.h>
#include <zlib.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/metadata/meta_fixtures.h"
#include "viewer/metadata/exif_info.h"
#include "viewer/metadata/read/meta_text.h"

using metadata::ExifInfo;

namespace {

using metafix::W;

// One row of the decoding table; `bytes` is a std::string so that a row can hold zeros, and `what`
// names the row when it fails.
struct BytesCase {
  const char* what;
  std::string bytes;
  std::wstring text;
};

TEST(MetaTextTest, TextFromBytesDecodesCleansAndTrims) {
  // Rows with zeros pass their length, because a plain literal would end at the first zero. In the
  // 24-byte row the two trailing zeros and the outer CR LF go, while the inner CR becomes a space
  // and its LF stays. The literal "\x01" "c" is split because c would otherwise be read as a
  // further hex digit.
  const BytesCase cases[] = {
      {"UTF-8 word", "caf\xC3\xA9", L"caf\u00E9"},
      {"lone 0xE9 is not UTF-8 and not CP949", "\xE9", L"\uFFFD"},
      {"CP949", "\xC7\xD1\xB1\xDB", L"\uD55C\uAE00"},
      {"overlong slash is not UTF-8, so CP949 reads it", "a\xC0\xAF", L"a\uC720"},
      {"UTF-8 of a surrogate is not UTF-8", "\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},
      {"inner CR to space, outer space and zeros go", std::string("  line one\r\nline two\r\n\0\0", 24),
       L"line one \nline two"},
      {"embedded zero and controls become spaces", std::string("a\0b\x01" "c\td", 7), L"a b c\td"},
      {"only zeros", std::string(4, '\0'), L""},
      {"only whitespace", " \t\r\n ", L""},
      {"four-byte UTF-8", "\xF0\x9F\x98\x80", L"\U0001F600"},
  };
  for (const BytesCase& c : cases) EXPECT_EQ(metadata::TextFromBytes(c.bytes.data(), c.bytes.size()), c.text) << c.what;
  // A null pointer gives empty text even when the length beside it is not zero.
  EXPECT_EQ(metadata::TextFromBytes(nullptr, 5), L"");
}

TEST(MetaTextTest, FormatDecimalStripsZerosAndPoint) {
  // At most two decimals are kept, and zeros are stripped only behind the point: 0.999 rounds to
  // 1.00 and becomes "1", while 100 keeps its zeros.
  const std::pair<double, const wchar_t*> cases[] = {
      {2.5, L"2.5"}, {4, L"4"}, {1.234, L"1.23"}, {100, L"100"}, {0, L"0"}, {2.828427, L"2.83"}, {0.999, L"1"}};
  for (const auto& [v, text] : cases) EXPECT_EQ(metadata::FormatDecimal(v), text) << v;
}

// The fixed-point texts are printf's digits, rounding ties to even on the exact binary value,
// for the quotients of rationals and for values at the edges of every way of printing them.
TEST(MetaTextTest, FixedTextsArePrintfsDigits) {
  // The longest text is 1e300 with nine decimals: a sign, 301 digits, the point and the decimals
  // make 312 characters, which fit the buffer. The output is ASCII, so widening it char by char is
  // enough.
  auto printfText = [](double v, int precision, bool plus) {
    char buf[512];
    std::snprintf(buf, sizeof buf, plus ? "%+.*f" : "%.*f", precision, v);
    return std::wstring(buf, buf + std::strlen(buf));
  };
  // 0.125 and 0.375 are exact ties at two decimals and give 0.12 and 0.38; 2.5 and 3.5 give 2 and
  // 4 at none. Negative zero and -1e-7 must keep their sign even when every printed digit is zero.
  // The large and tiny values lie outside what a 64-bit integer or a normal double can hold.
  const double edges[] = {0.125, 0.375, 2.5, 3.5, -2.5, 0.0, -0.0, 1e-7, -1e-7, 5e-7, 0.0000005, 1.0 / 3, -2.0 / 3,
                          48.12, 4294967295.0, 4294967295.0 / 7, 9007199254740993.0, 1e15 + 0.5, 1.8e19, 1e30,
                          1e300, 5e-324, 2.2250738585072014e-308, 1e-30, 0.9999995, 0.99999949999, 123456.1234565};
  for (double v : edges)
    for (int p : {0, 1, 2, 6, 9})
      for (bool plus : {false, true})
        EXPECT_EQ(metadata::FixedText(v, p, plus), printfText(v, p, plus)) << v << " " << p;
  // Over half a million comparisons run here, so the loops stop once five have failed. The count
  // is not tested between precisions, so the last quotient can still add a few failures.
  int wrong = 0;
  for (int n = -300; n <= 300 && wrong < 5; ++n)
    for (int d = 1; d <= 300 && wrong < 5; ++d)
      for (int p : {1, 2, 6}) {
        const double q = double(n) / double(d);
        if (metadata::FixedText(q, p) != printfText(q, p, false)) {
          ADD_FAILURE() << n << "/" << d << " at " << p;
          ++wrong;
        }
      }
}

TEST(MetaTextTest, FormatTextCutsAt255CharactersWhereVswprintfFails) {
  const std::wstring longText(300, L'x');
  // The full text would have 302 characters. What fits is "<" and 254 of the x's, so the closing
  // ">" is lost and the result is a cut text, not an empty one.
  const std::wstring out = metadata::FormatText(L"<%ls>", longText.c_str());
  ASSERT_EQ(out.size(), 255u);
  EXPECT_EQ(out[0], L'<');
  EXPECT_EQ(out.substr(1), std::wstring(254, L'x'));
  EXPECT_EQ(metadata::FormatText(L"%02d:%02d", 7, 5), L"07:05");
  EXPECT_EQ(metadata::FormatText(L"%ls \u00B0", L"\uD55C\uAE00 \U0001F600"), L"\uD55C\uAE00 \U0001F600 \u00B0");
}

TEST(MetaTextTest, NumberTextsIgnoreAGermanNumericLocale) {
  const std::string dir = metafix::GermanLocaleDir();
  ASSERT_FALSE(dir.empty());
  // LOCPATH has to be set before setlocale, which looks there for the locale's files.
  setenv("LOCPATH", dir.c_str(), 1);
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
  char probe[16];
  // Without this probe the checks below would also pass in a locale that prints a point, and would
  // prove nothing.
  std::snprintf(probe, sizeof probe, "%.1f", 2.5);
  EXPECT_STREQ(probe, "2,5");  // the locale is in force
  EXPECT_EQ(metadata::FormatDecimal(2.8), L"2.8");
  EXPECT_EQ(metadata::FormatText(L"%.1f", 2.5), L"2.5");
  EXPECT_EQ(metadata::FixedText(-0.6667, 1, true), L"-0.7");
  // The locale belongs to the whole process; left German, it would put commas into the printf
  // texts that other tests compare with.
  std::setlocale(LC_ALL, "C");
  unsetenv("LOCPATH");
}

// Makes a zlib stream at level 9. compressBound gives the largest size the result can need,
// compress2 overwrites `n` with the real size, and the string is then cut to it.
std::string Deflate(const std::string& in) {
  uLongf n = compressBound(static_cast<uLong>(in.size()));
  std::string out(n, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(in.data()),
            static_cast<uLong>(in.size()), 9);
  out.resize(n);
  return out;
}

TEST(MetaTextTest, InflateTextBoundsAndKeepsWhatCameBeforeDamage) {
  std::string out;
  // Ten mebibytes of one letter shrink to a small stream; inflating it stops exactly at the limit
  // and still counts as success.
  const std::string big = Deflate(std::string(10u << 20, 'a'));
  ASSERT_TRUE(metadata::InflateText(reinterpret_cast<const std::uint8_t*>(big.data()), big.size(), out));
  EXPECT_EQ(out.size(), metadata::kInflateLimit);

  std::string text;
  // Changing numbers keep the stream from collapsing to almost nothing, so that half of it still
  // holds a useful part of the text.
  for (int i = 0; i < 20000; ++i) text += std::to_string(i * 7919) + ",";
  const std::string z = Deflate(text);
  // A stream cut in the middle succeeds with a true prefix of the text; only input that yields
  // nothing, such as the two cases below, answers false.
  ASSERT_TRUE(metadata::InflateText(reinterpret_cast<const std::uint8_t*>(z.data()), z.size() / 2, out));
  EXPECT_FALSE(out.empty());
  EXPECT_LT(out.size(), text.size());
  EXPECT_EQ(text.compare(0, out.size(), out), 0);

  const std::string notZlib = "plain text, no zlib header";
  EXPECT_FALSE(metadata::InflateText(reinterpret_cast<const std::uint8_t*>(notZlib.data()), notZlib.size(), out));
  EXPECT_FALSE(metadata::InflateText(nullptr, 4, out));
}

// Spaces and tabs go at both ends, but a carriage return goes only at the end: the one that leads
// the last case stays, and so does the space behind it.
TEST(MetaTextTest, TrimLineKeepsLineFeeds) {
  EXPECT_EQ(metadata::TrimLine(L" \t a b \t\r"), L"a b");
  EXPECT_EQ(metadata::TrimLine(L"\nx\n"), L"\nx\n");
  EXPECT_EQ(metadata::TrimLine(L"\r x"), L"\r x");
}

TEST(MetaTextTest, DecodeUtf16PairsSurrogatesAndReplacesLoneOnes) {
  // The length counts 16-bit units, not bytes, and the flag means little-endian. The units D83D
  // and DE00 join to 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
  const std::uint8_t pair[] = {0x3D, 0xD8, 0x00, 0xDE, 0x41, 0x00};  // U+1F600 A
  EXPECT_EQ(metadata::DecodeUtf16(pair, 3, true), L"\U0001F600A");
  // Big-endian this time: D83D is followed by 0041, which is no low half, so it is replaced and
  // the A is still read. The zero unit ends the text before the 0x42.
  const std::uint8_t lone[] = {0xD8, 0x3D, 0x00, 0x41, 0x00, 0x00, 0x00, 0x42};  // high, A, end
  EXPECT_EQ(metadata::DecodeUtf16(lone, 4, false), L"\uFFFDA");
}

// A limit inside a character falls back to where that character starts: 5 and 4 give 3, and 2
// gives 0 because not even the first character fits.
TEST(MetaTextTest, Utf8CutLengthNeverEndsInsideACharacter) {
  const std::string korean = "\xED\x95\x9C\xEA\xB8\x80";  // two three-byte characters
  EXPECT_EQ(metadata::Utf8CutLength(korean.data(), korean.size(), 6), 6u);
  EXPECT_EQ(metadata::Utf8CutLength(korean.data(), korean.size(), 5), 3u);
  EXPECT_EQ(metadata::Utf8CutLength(korean.data(), korean.size(), 4), 3u);
  EXPECT_EQ(metadata::Utf8CutLength(korean.data(), korean.size(), 3), 3u);
  EXPECT_EQ(metadata::Utf8CutLength(korean.data(), korean.size(), 2), 0u);
}

TEST(MetaTextTest, AddSdParamKeepsTheFirstOfANameAndAtMost48) {
  ExifInfo info;
  info.AddSdParam(L"Steps", L"20");
  info.AddSdParam(L"Steps", L"30");
  info.AddSdParam(L"Empty", L"");
  ASSERT_EQ(info.sdParams.size(), 1u);
  EXPECT_EQ(info.sdParams[0].second, L"20");
  // "Steps" already takes one place, so n0 to n46 fill the other 47 and the remaining names are
  // dropped.
  for (int i = 0; i < 60; ++i) info.AddSdParam((L"n" + std::to_wstring(i)).c_str(), L"v");
  EXPECT_EQ(info.sdParams.size(), ExifInfo::kMaxSdParams);
  EXPECT_EQ(info.sdParams.back().first, L"n46");
}

TEST(MetaTextTest, SetSdResultNeedsAPromptOrASetting) {
  ExifInfo info;
  // A refused result leaves the record untouched, the tool's name included. A negative prompt
  // alone is enough to be accepted, and so is a setting, provided it was added before this call.
  EXPECT_FALSE(info.SetSdResult(L"A1111", L"", L""));
  EXPECT_FALSE(info.hasSd);
  EXPECT_TRUE(info.sdTool.empty());
  EXPECT_TRUE(info.SetSdResult(L"A1111", L"", L"blurry"));
  EXPECT_TRUE(info.hasSd);
  EXPECT_EQ(info.sdTool, L"A1111");
  EXPECT_EQ(info.sdNegative, L"blurry");
  ExifInfo settings;
  settings.AddSdParam(L"Seed", L"1");
  EXPECT_TRUE(settings.SetSdResult(L"ComfyUI", L"", L""));
  EXPECT_EQ(settings.sdTool, L"ComfyUI");
}

}  // namespace
