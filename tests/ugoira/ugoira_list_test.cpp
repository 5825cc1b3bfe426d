// The frame list of an ugoira: the order and delays from "animation.json", the ordinal
// name order without a usable one, and the limits on entries, names and sizes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ugoira/ugoira_archive.h"
#include "core/ugoira/ugoira_names.h"
#include "tests/support/log_capture.h"
#include "tests/ugoira/ugoira_fixtures.h"
#include "core/base/extensions.h"

using namespace vrellcore;
using ugoirafix::Entry;
using ugoirafix::Text;

namespace {

Entry Dummy(const std::string& name) { return {name, Text("x")}; }
Entry Json(const std::string& json) { return {"animation.json", Text(json)}; }

struct Listed {
  bool opened = false;
  std::vector<std::wstring> names;
  std::vector<uint32_t> delays;
};

// Builds the archive, opens it and copies out what the tests compare. Names and delays are copied
// even when Open fails, so a test can check that a refused archive leaves none.
Listed List(const std::vector<Entry>& entries) {
  const ugoirafix::Bytes zip = ugoirafix::Zip(entries);
  UgoiraArchive u;
  Listed l;
  l.opened = u.Open(zip.data(), zip.size(), nullptr);
  l.names = u.names;
  for (const UgoiraFrameEntry& e : u.frames) l.delays.push_back(e.delayMs);
  return l;
}

using W = std::vector<std::wstring>;
using D = std::vector<uint32_t>;

}  // namespace

TEST(UgoiraNames, OrdinalOrderCountsUtf16UnitsAndPrefixesSortFirst) {
  EXPECT_TRUE(Utf16OrdinalLess(L"ab", L"abc"));
  EXPECT_FALSE(Utf16OrdinalLess(L"abc", L"ab"));
  EXPECT_FALSE(Utf16OrdinalLess(L"ab", L"ab"));
  // Upper case comes first because unit values are compared: B is 0x42, a is 0x61.
  EXPECT_TRUE(Utf16OrdinalLess(L"B", L"a"));
  // U+1F600 is D83D DE00 in UTF-16, below U+FF21 (the order of code points is the reverse).
  EXPECT_TRUE(Utf16OrdinalLess(L"\U0001F600", L"\uFF21"));
  EXPECT_FALSE(Utf16OrdinalLess(L"\uFF21", L"\U0001F600"));
  EXPECT_TRUE(Utf16OrdinalLess(L"\U0001F600", L"\U0001F600x"));
  // Lowering reaches beyond ASCII, while the surrogate pair passes through unchanged.
  EXPECT_EQ(LowerUtf16Units(L"AB\u00C9\U0001F600"), L"ab\u00E9\U0001F600");
}

TEST(UgoiraNames, Utf8IsDecodedStrictly) {
  std::wstring w;
  EXPECT_TRUE(DecodeUtf8("a\xC3\xA9\xF0\x9F\x98\x80", w));
  EXPECT_EQ(w, L"a\u00E9\U0001F600");
  // In turn: an overlong slash, an encoded surrogate, a value above U+10FFFF, a sequence cut
  // short, a lone continuation byte, and a byte UTF-8 does not use.
  for (const char* bad : {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\x80", "\xFF"})
    EXPECT_FALSE(DecodeUtf8(bad, w)) << bad;
}

TEST(UgoiraList, WithoutJsonTheFramesPlayInOrdinalNameOrderAt100Ms) {
  LogCapture log;
  const Listed l = List({Dummy("0002.jpg"), Dummy("0001.jpg"), Dummy("10.jpg")});
  EXPECT_TRUE(l.opened);
  EXPECT_EQ(l.names, (W{L"0001.jpg", L"0002.jpg", L"10.jpg"}));
  EXPECT_EQ(l.delays, (D{100, 100, 100}));
  EXPECT_TRUE(log.Has("ugoira json 부재 — 이름순 폴백 frames=3 delay=100ms"));
}

TEST(UgoiraList, NameOrderIsCaseSensitiveAndCountsUtf16Units) {
  EXPECT_EQ(List({Dummy("a.png"), Dummy("B.png")}).names, (W{L"B.png", L"a.png"}));
  // Digits are compared as characters, not as numbers, so 10 comes before 2.
  EXPECT_EQ(List({Dummy("2.jpg"), Dummy("10.jpg"), Dummy("1.jpg")}).names, (W{L"1.jpg", L"10.jpg", L"2.jpg"}));
  // As UTF-8 bytes the order would be the reverse, EF before F0; as UTF-16 the lead unit D83D is
  // below FF21, so the emoji comes first.
  EXPECT_EQ(List({Dummy("\xEF\xBC\xA1.jpg"), Dummy("\xF0\x9F\x98\x80.jpg")}).names,
            (W{L"\U0001F600.jpg", L"\uFF21.jpg"}));
}

TEST(UgoiraList, OnlyImageEntriesAreCandidates) {
  const Listed l = List({Dummy("b.jpg"), Dummy("readme.txt"), Dummy("inner.zip"), Dummy("x.ugoira"),
                         Dummy("a.webp"), Dummy("noext")});
  EXPECT_EQ(l.names, (W{L"a.webp", L"b.jpg"}));
}

TEST(UgoiraList, TheUsersExcludedExtensionsAreSkipped) {
  SetCustomExtensions(L"", L"png");
  const Listed l = List({Dummy("1.png"), Dummy("2.jpg"), Dummy("3.jpg")});
  // The setting outlives the call that made it, so it is cleared before the expectation to keep it
  // out of later tests.
  SetCustomExtensions(L"", L"");
  EXPECT_EQ(l.names, (W{L"2.jpg", L"3.jpg"}));
}

TEST(UgoiraList, JsonNamesAreFoundByFullPathThenByLeafWithCaseAsStored) {
  // No entry has the full path 1.jpg, so it is found by its leaf in other. DEEP\z.jpg matches
  // whatever its case and separator, yet the result keeps the stored spelling. The missing file is
  // dropped without spoiling the rest.
  const Listed l = List({Dummy("frames/0.jpg"), Dummy("other/1.jpg"), Dummy("Deep/Z.JPG"),
                         Json(R"({"frames":[{"file":"1.jpg","delay":40},{"file":"frames/0.jpg","delay":50},
                                  {"file":"DEEP\\z.jpg","delay":60},{"file":"missing.jpg"}]})")});
  EXPECT_EQ(l.names, (W{L"other\\1.jpg", L"frames\\0.jpg", L"Deep\\Z.JPG"}));
  EXPECT_EQ(l.delays, (D{40, 50, 60}));
}

TEST(UgoiraList, UnsafeJsonNamesAreSkipped) {
  // x.jpg is in the archive, so a lookup by leaf would find it for ../x.jpg; its absence shows
  // that such names are refused, not just unmatched. The two left are listed b before a, which
  // tells the JSON order from the name order.
  const Listed l = List({Dummy("x.jpg"), Dummy("a.jpg"), Dummy("b.jpg"),
                         Json(R"({"frames":[{"file":"../x.jpg"},{"file":"C:x.jpg"},{"file":"/x.jpg"},
                                  {"file":"\\x.jpg"},{"file":"sub/..x.jpg"},{"file":"b.jpg"},{"file":"a.jpg"}]})")});
  EXPECT_EQ(l.names, (W{L"b.jpg", L"a.jpg"}));
}

TEST(UgoiraList, JsonDelaysFollowTheDelayRule) {
  // Fractions round to the nearest millisecond: 33.4 gives 33, 33.5 gives 34. Values such as 5 and
  // 60000 become 100, as do strings and null, while 59999 is kept.
  const struct {
    const char* delay;
    uint32_t ms;
  } cases[] = {{"0", 100},    {"-5", 100},  {"60000", 100}, {"33.4", 33}, {"33.5", 34},
               {"5", 100},    {"10.6", 11}, {"59999", 59999}, {"\"50\"", 100}, {"null", 100}};
  for (const auto& c : cases) {
    const std::string json =
        std::string(R"({"frames":[{"file":"a.jpg","delay":)") + c.delay + R"(},{"file":"b.jpg"}]})";
    // The second frame keeps the JSON usable, since one usable element alone falls back to the
    // name order, where the delay would be 100 in any case.
    const Listed l = List({Dummy("a.jpg"), Dummy("b.jpg"), Json(json)});
    EXPECT_EQ(l.delays, (D{c.ms, 100})) << c.delay;
  }
}

TEST(UgoiraList, AFileNamedTwicePlaysTwice) {
  // The second listing of a.jpg has a delay of its own, the default 100, and does not inherit the
  // 20 of the first.
  const Listed l = List({Dummy("a.jpg"), Dummy("b.jpg"),
                         Json(R"({"frames":[{"file":"a.jpg","delay":20},{"file":"b.jpg"},{"file":"a.jpg"}]})")});
  EXPECT_EQ(l.names, (W{L"a.jpg", L"b.jpg", L"a.jpg"}));
  EXPECT_EQ(l.delays, (D{20, 100, 100}));
}

TEST(UgoiraList, AnUnusableJsonGivesTheNameOrder) {
  // The JSON order is b, a and the name order is a, b, so the result tells which one was used.
  const std::string big = R"({"frames":[{"file":"b.jpg"},{"file":"a.jpg"}]})";
  std::string many = R"({"frames":[)";
  // 4097 valid elements, one more than the 4096 frames allowed.
  for (int i = 0; i < 4097; ++i) many += std::string(i ? "," : "") + R"({"file":"b.jpg"})";
  many += "]}";
  // 200000 nested arrays closed inside one element, then 300000 left open: a parser that recurses
  // once per level could run out of stack here.
  std::string deep = R"({"frames":[{"file":"b.jpg","x":)" + std::string(200000, '[') + std::string(200000, ']') +
                     R"(},{"file":"a.jpg"},)" + std::string(300000, '[');
  const std::string cases[] = {
      "{\"frames\":[{\"file\":\"b.jpg\"},{\"file\":\"a.jpg\"}",                 // syntax error
      R"({"frames":[{"file":"b.jpg"},{"file":"nothing.jpg"}]})",               // one usable element
      R"({"frames":[]})", R"({"other":1})", R"([{"file":"b.jpg"},{"file":"a.jpg"}])",
      R"({"frames":[{"file":1},"b.jpg",{"file":"\xff.jpg"},{"file":"a.jpg"}]})",  // one usable element
      big + std::string(4194304 - big.size() + 1, ' '),                          // over 4 MiB
      many, deep};
  for (const std::string& json : cases) {
    const Listed l = List({Dummy("b.jpg"), Dummy("a.jpg"), Json(json)});
    // Only the first 60 characters are printed, as some cases run to megabytes.
    EXPECT_EQ(l.names, (W{L"a.jpg", L"b.jpg"})) << json.substr(0, 60);
  }
  // Exactly 4 MiB is still read.
  const Listed l = List({Dummy("b.jpg"), Dummy("a.jpg"), Json(big + std::string(4194304 - big.size(), ' '))});
  EXPECT_EQ(l.names, (W{L"b.jpg", L"a.jpg"}));
}

TEST(UgoiraList, TheFirstJsonEntryCountsAndAnyFolderHoldsIt) {
  // The three possible outcomes differ: the first JSON gives b, a, the second would give a, b, a,
  // and the name order a, b. The first one's name also differs in case and lies in a folder.
  const Listed l = List({Dummy("a.jpg"), Dummy("b.jpg"), {"meta/Animation.JSON", Text(R"({"frames":[
                         {"file":"b.jpg"},{"file":"a.jpg"}]})")},
                         Json(R"({"frames":[{"file":"a.jpg"},{"file":"b.jpg"},{"file":"a.jpg"}]})")});
  EXPECT_EQ(l.names, (W{L"b.jpg", L"a.jpg"}));
}

TEST(UgoiraList, FrameAndItemCountsAreBounded) {
  std::vector<Entry> entries;
  // Starting at 10000 keeps the names equally long, so ordinal and numeric order agree.
  for (int i = 0; i < 4096; ++i) entries.push_back(Dummy(std::to_string(10000 + i) + ".jpg"));
  EXPECT_EQ(List(entries).names.size(), 4096u);
  entries.push_back(Dummy("20000.jpg"));
  // One candidate too many empties the list; it is not cut to the first 4096.
  EXPECT_TRUE(List(entries).names.empty());
  // A JSON may pick 4096 of more candidates.
  entries.push_back(Json(R"({"frames":[{"file":"10000.jpg"},{"file":"10001.jpg"}]})"));
  EXPECT_EQ(List(entries).names.size(), 2u);
  while (entries.size() <= 8192) entries.push_back(Dummy("pad" + std::to_string(entries.size()) + ".txt"));
  // The loop stops at 8193 entries. The padding is not images, so it is the total item count that
  // empties the list here, although the JSON picks only two frames.
  const Listed over = List(entries);
  EXPECT_TRUE(over.opened);
  EXPECT_TRUE(over.names.empty());
}

TEST(UgoiraList, ItemsListedOver256MiBAreSkipped) {
  // Only the listed size is large; the data is four bytes. The limit is inclusive: 268435456 is
  // kept and one byte more is skipped.
  Entry huge{"0.jpg", Text("tiny"), 256ull * 1048576 + 1};
  Entry edge{"1.jpg", Text("tiny"), 256ull * 1048576};
  const Listed l = List({huge, edge, Dummy("2.jpg")});
  EXPECT_EQ(l.names, (W{L"1.jpg", L"2.jpg"}));
  // Had this JSON been read, 2.jpg would come first; the name order shows that the size limit
  // holds for it too.
  Entry hugeJson{"animation.json", Text(R"({"frames":[{"file":"2.jpg"},{"file":"1.jpg"}]})"), 300ull * 1048576};
  EXPECT_EQ(List({edge, Dummy("2.jpg"), hugeJson}).names, (W{L"1.jpg", L"2.jpg"}));
}

TEST(UgoiraList, EncryptedOrForeignBytesGiveNoFrames) {
  Entry a{"a.jpg", Text("x"), 0, true};
  Entry b{"b.jpg", Text("y"), 0, true};
  const Listed enc = List({a, b});
  EXPECT_FALSE(enc.opened);
  EXPECT_TRUE(enc.names.empty());

  UgoiraArchive u;
  // Begins with a local header signature, but no directory or end record follows.
  const ugoirafix::Bytes junk = Text("PK\x03\x04 not an archive at all");
  EXPECT_FALSE(u.Open(junk.data(), junk.size(), nullptr));
  const ugoirafix::Bytes gif = Text("GIF89a");
  EXPECT_FALSE(u.Open(gif.data(), gif.size(), nullptr));
  // Passes just three bytes, fewer than a ZIP signature has.
  EXPECT_FALSE(u.Open(gif.data(), 3, nullptr));
  EXPECT_TRUE(u.frames.empty());
}
