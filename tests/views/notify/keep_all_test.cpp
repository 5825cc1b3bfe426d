// The keep-all rule (where word joiners go), how line ends are counted, and the layout that
// lays Korean out again when a word was split, with its cached decision.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfx/text_layout.h"
#include "platform/text/text.h"
#include "tests/support/qt_app.h"
#include "viewer/foundation/lang.h"
#include "viewer/views/keep_all_layout.h"

using views::CountLineBreakKinds;
using views::CreateKeepAllTextLayout;
using views::InsertWordJoiners;
using views::IsFreeBreakChar;
using views::KeepAllLayoutInfo;
using views::LineBreakStats;
using views::NeedsWordJoiner;
using views::TextLayoutCache;

namespace {

using namespace plat::gfx;

// The rule is asked about one ordered pair of neighbours at a time, so every case stands for a
// single gap in a text, and swapping the two characters may change the answer.
TEST(KeepAllRule, WhereAJoinerGoes) {
  struct Case {
    wchar_t prev, next;
    bool joins;
  };
  // A combining mark such as 0x0301 joins to a syllable after it but gets no joiner in front,
  // which would part it from its base letter. 0xAC00 and 0xD7A3 are the first and last Hangul
  // syllables, and 0xD7A4 lies just past them. The entries above 0xFFFF need a wchar_t of 32 bits.
  const Case cases[] = {
      {L'가', L'나', true},       {L'ㄱ', L'ㄴ', true},      {L'A', L'가', true},      {L'가', L'.', true},
      {0x00B7, L'A', true},       {L'A', L'B', false},       {L'가', L' ', false},     {L' ', L'가', false},
      {L'가', 0x3000, false},     {L'가', 0x2060, false},    {0x00AD, L'가', false},   {L'가', L'\n', false},
      {L'가', L'中', false},      {L'中', L'가', false},     {L'가', L'あ', false},    {L'가', 0x0E01, false},
      {L'가', 0xD800, false},     {L'가', 0x0301, false},    {L'가', 0x1161, false},   {L'가', 0xFE0F, false},
      {0x0301, L'가', true},      {0x1100, L'가', false},    {0xA960, L'가', false},   {0x200D, L'가', false},
      {0x200C, L'가', false},     {L'가', 0x200D, false},    {0xD7A3, 0xAC00, true},   {0xD7A4, L'A', false},
      {L'가', 0x1F600, false},    {0x1F600, L'가', false},   {0x20000, L'가', false},
  };
  for (const Case& c : cases) {
    // The characters are printed as hex numbers because many of them are invisible or combining
    // and could not be told apart in a failure message.
    EXPECT_EQ(NeedsWordJoiner(c.prev, c.next), c.joins) << std::hex << int(c.prev) << " " << int(c.next);
  }
  // Ideographs, half-width kana and emoji may be parted from their neighbours at a line end.
  // Hangul and Latin letters may not, although Hangul is the script the joiners are for.
  EXPECT_TRUE(IsFreeBreakChar(L'日'));
  EXPECT_TRUE(IsFreeBreakChar(0xFF70));
  EXPECT_TRUE(IsFreeBreakChar(0x1F600));  // a surrogate pair in UTF-16
  EXPECT_FALSE(IsFreeBreakChar(L'가'));
  EXPECT_FALSE(IsFreeBreakChar(L'A'));
}

TEST(KeepAllRule, JoinersGoBetweenTheLettersOfKoreanWordsOnly) {
  struct Case {
    const wchar_t* text;
    int count;
    const wchar_t* joined;  // null: out untouched
  };
  // In "사진A." the gaps 사-진 and 진-A get joiners, but A-. has no Korean side and stays, so the count
  // is 2. In "가 나" the only gaps touch the space, so the count is 0.
  const Case cases[] = {
      {L"안녕 세계", 2, L"안\u2060녕 세\u2060계"},
      {L"가나다", 2, L"가\u2060나\u2060다"},
      {L"ㄱㄴ", 1, L"ㄱ\u2060ㄴ"},
      {L"사진A.", 2, L"사\u2060진\u2060A."},
      {L"사진\U0001F600", 1, L"사\u2060진\U0001F600"},
      {L"Hello world", 0, nullptr},
      {L"日本語のテキスト", 0, nullptr},
      {L"中文 가", 0, nullptr},
      {L"가", 0, nullptr},
      {L"가 나", 0, nullptr},
  };
  for (const Case& c : cases) {
    // The marker text shows whether the output was written: with a count of 0 it must survive, so
    // callers have to look at the count before they use the output.
    std::wstring out = L"untouched";
    EXPECT_EQ(InsertWordJoiners(c.text, std::wcslen(c.text), out), c.count) << c.text;
    EXPECT_EQ(out, c.joined ? c.joined : L"untouched");
  }
  std::wstring out = L"untouched";
  // A null text with a non-zero length must be turned away before the length is used to read
  // anything.
  EXPECT_EQ(InsertWordJoiners(nullptr, 4, out), 0);
  EXPECT_EQ(out, L"untouched");
}

// A layout with line metrics made up by the test.
class FakeLayout : public TextLayout {
 public:
  std::vector<TextLineMetrics> lines;
  // Makes GetLineMetrics fail before it writes anything, while GetMetrics goes on reporting the
  // line count.
  bool fail = false;
  HRESULT GetMetrics(TextMetrics* out) const override {
    *out = {};
    out->lineCount = static_cast<uint32_t>(lines.size());
    return S_OK;
  }
  // Keeps the contract of the real layout: the needed count is stored before the size check, so a
  // caller whose buffer is too small learns how large it must be.
  HRESULT GetLineMetrics(TextLineMetrics* out, uint32_t maxCount, uint32_t* actual) const override {
    if (fail) return E_FAIL;
    *actual = static_cast<uint32_t>(lines.size());
    if (maxCount < lines.size()) return kInsufficientBuffer;
    for (size_t i = 0; i < lines.size(); ++i) out[i] = lines[i];
    return S_OK;
  }
  void Draw(DeviceContext&, float, float, const SolidColorBrush&) const override {}
};

// Builds a line of five visible characters plus ws trailing ones. A newline is part of the
// trailing white space and is not added to the length again, so Line(1, 1) is 6 long and nl must
// not exceed ws.
TextLineMetrics Line(uint32_t ws, uint32_t nl) {
  TextLineMetrics m;
  m.length = 5 + ws;
  m.trailingWhitespaceLength = ws;
  m.newlineLength = nl;
  return m;
}

// The braced values compared with it below read in this order: lines, breaks at white space,
// breaks inside a word, breaks at a newline.
bool Equal(const LineBreakStats& a, const LineBreakStats& b) {
  return a.lineCount == b.lineCount && a.atWhitespace == b.atWhitespace && a.insideWord == b.insideWord &&
         a.atNewline == b.atNewline;
}

TEST(LineBreakKinds, EachLineButTheLastCountsOnce) {
  FakeLayout mixed;
  // The first line has both trailing white space and a newline and must count as a newline only.
  // The last line ends the text, so four lines give three breaks.
  mixed.lines = {Line(1, 1), Line(1, 0), Line(0, 0), Line(0, 0)};  // newline, space, inside, last
  EXPECT_TRUE(Equal(CountLineBreakKinds(&mixed, 4), {4, 1, 1, 1}));
  // A single line has no break, whatever the metrics hold, so all three counters stay zero.
  EXPECT_TRUE(Equal(CountLineBreakKinds(&mixed, 1), {1, 0, 0, 0}));
  EXPECT_TRUE(Equal(CountLineBreakKinds(nullptr, 3), {3, 0, 0, 0}));
  // More lines than the stack buffer holds.
  FakeLayout many;
  many.lines.assign(20, Line(1, 0));
  EXPECT_TRUE(Equal(CountLineBreakKinds(&many, 20), {20, 19, 0, 0}));
  // Unreadable line metrics count as a break inside a word: failure, no lines, a layout
  // with more lines than asked for.
  FakeLayout failing = mixed;
  // The failure is one break inside a word in total, not one for each line: four lines give {4, 0,
  // 1, 0}.
  failing.fail = true;
  EXPECT_TRUE(Equal(CountLineBreakKinds(&failing, 4), {4, 0, 1, 0}));
  FakeLayout empty;
  EXPECT_TRUE(Equal(CountLineBreakKinds(&empty, 2), {2, 0, 1, 0}));
  EXPECT_TRUE(Equal(CountLineBreakKinds(&many, 3), {3, 0, 1, 0}));
}

class KeepAllLayout : public ::testing::Test {
 protected:
  // Qt needs its application object before fonts can be measured, so it is set up once ahead of
  // all the layouts of this suite.
  static void SetUpTestSuite() { testenv::EnsureQtApp(); }
  void SetUp() override {
    // A fatal failure here keeps the test body from running with a null factory. The box widths in
    // the tests are chosen for the size of 16 px set below.
    ASSERT_EQ(TextFactory::Create(factory), S_OK);
    format.family = foundation::UiFontName();
    format.sizePx = 16;
  }
  std::shared_ptr<TextFactory> factory;
  TextFormat format;
};

// The text of every line of a layout of `text` (UTF-16 positions), trailing white space cut.
std::vector<std::u16string> LinesOf(const TextLayout& layout, const std::wstring& text) {
  // Line lengths count UTF-16 units, while a wstring may hold whole code points, so the text is
  // converted before it is cut. It must be the very text the layout was made from, joiners
  // included.
  const std::u16string u = plat::WideToUtf16(text);
  TextMetrics m;
  layout.GetMetrics(&m);
  std::vector<TextLineMetrics> lines(m.lineCount);
  uint32_t n = 0;
  EXPECT_EQ(layout.GetLineMetrics(lines.data(), m.lineCount, &n), S_OK);
  std::vector<std::u16string> out;
  size_t at = 0;
  for (const TextLineMetrics& l : lines) {
    out.push_back(u.substr(at, l.length - l.trailingWhitespaceLength));
    // The step covers the trailing white space that was cut from the output. The lengths must
    // therefore add up to the whole text, which is checked after the loop.
    at += l.length;
  }
  EXPECT_EQ(at, u.size());
  return out;
}

TEST_F(KeepAllLayout, KoreanSplitInsideAWordIsLaidOutAgainAndWrapsAtSpaces) {
  // The layout engine may end a line after the slash inside "사진/영상"; the box is just
  // wide enough for that word, so with joiners it moves to a line of its own.
  TextLayoutPtr probe;
  TextMetrics pm;
  // With wrapping off the probe gives the natural width of the word on one line. Wrapping has to
  // be on again before the real layout is made from the same format.
  format.wrap = false;
  ASSERT_EQ(CreateTextLayout(factory.get(), L"사진/영상", format, 1000, 100, probe), S_OK);
  probe->GetMetrics(&pm);
  format.wrap = true;
  const std::wstring text = L"새 사진/영상 모두 저장 완료";
  const float width = pm.width + 4;
  TextLayoutCache cache;
  TextLayoutPtr layout;
  TextMetrics m;
  KeepAllLayoutInfo info;
  CreateKeepAllTextLayout(factory.get(), &format, text.c_str(), width, 200, foundation::UiFontName(), 96, cache,
                          &layout, &m, &info);
  ASSERT_TRUE(layout);
  EXPECT_TRUE(info.laidFresh);
  EXPECT_EQ(info.breaks.insideWord, 1u) << "the plain layout splits a word";
  // "사진/영상" has four gaps and "모두", "저장" and "완료" one each, 7 together; "새" is a single letter and
  // has none.
  EXPECT_EQ(info.joins, 7);  // every adjacent pair of letters inside the words
  ASSERT_TRUE(info.joined);
  EXPECT_TRUE(cache.joined);
  EXPECT_EQ(cache.joinedText, L"새 사\u2060진\u2060/\u2060영\u2060상 모\u2060두 저\u2060장 완\u2060료");
  // The metrics now describe the layout with joiners, not the plain one that was tried first, so
  // every break left must be at a space.
  const LineBreakStats after = CountLineBreakKinds(layout.get(), m.lineCount);
  EXPECT_EQ(after.insideWord, 0u);
  EXPECT_EQ(after.atWhitespace, m.lineCount - 1);
  const std::vector<std::u16string> lines = LinesOf(*layout, cache.joinedText);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], u"새");
  EXPECT_EQ(lines[1], u"사\u2060진\u2060/\u2060영\u2060상");
  std::u16string words;
  // Each line lost its trailing space, so one is put back. Without the joiners the result must be
  // the original text plus one final space, which shows that no character was lost or moved.
  for (const std::u16string& line : lines) words += line + u' ';
  std::u16string plain;
  for (char16_t c : words)
    if (c != 0x2060) plain += c;
  EXPECT_EQ(plain, plat::WideToUtf16(text) + u' ');

  // The same box again repeats the decision without laying the plain text out first.
  KeepAllLayoutInfo again;
  TextLayoutPtr second;
  CreateKeepAllTextLayout(factory.get(), &format, text.c_str(), width, 200, foundation::UiFontName(), 96, cache,
                          &second, &m, &again);
  ASSERT_TRUE(second);
  EXPECT_FALSE(again.laidFresh);
  EXPECT_TRUE(again.joined);
  // The joined text comes from the cache, so no joiners are counted this time and the value stays
  // at -1.
  EXPECT_EQ(again.joins, -1);
  EXPECT_EQ(CountLineBreakKinds(second.get(), m.lineCount).insideWord, 0u);
  // Another width, dpi or font (by identity) decides anew.
  const std::wstring sameFont = foundation::UiFontName();
  const struct {
    float width;
    int dpi;
    const wchar_t* font;
  } changes[] = {
      {width + 1, 96, foundation::UiFontName()}, {width, 120, foundation::UiFontName()}, {width, 96, sameFont.c_str()}};
  for (const auto& c : changes) {
    KeepAllLayoutInfo fresh;
    CreateKeepAllTextLayout(factory.get(), &format, text.c_str(), c.width, 200, c.font, c.dpi, cache, &second, &m,
                            &fresh);
    EXPECT_TRUE(fresh.laidFresh);
  }
}

TEST_F(KeepAllLayout, TextsThatNeedNoJoinersAreLeftAlone) {
  struct Case {
    const wchar_t* text;
    float width;
    int joins;  // -1: the plain layout broke nowhere inside a word
  };
  const Case cases[] = {
      {L"사진 열기 완료", 3.5f * 16, -1},                     // Korean already ending its lines at spaces
      {L"Supercalifragilistic expialidocious", 60, 0},        // Latin words broken where they must
      {L"日本語のテキストを表示しています", 80, 0},          // Japanese breaks between letters anyway
      {L"短い", 400, -1},                                     // one line
  };
  for (const Case& c : cases) {
    // A new cache for each case, so that no decision made for an earlier text can answer for this
    // one.
    TextLayoutCache cache;
    TextLayoutPtr layout;
    TextMetrics m;
    KeepAllLayoutInfo info;
    CreateKeepAllTextLayout(factory.get(), &format, c.text, c.width, 200, foundation::UiFontName(), 96, cache, &layout,
                            &m, &info);
    ASSERT_TRUE(layout) << plat::WideToUtf8(c.text);
    EXPECT_EQ(info.joins, c.joins) << plat::WideToUtf8(c.text);
    EXPECT_FALSE(info.joined);
    EXPECT_FALSE(cache.joined);
    // Keeping the plain layout is a decision too and is stored as one: the cache is valid while
    // its joined flag stays false.
    EXPECT_TRUE(cache.valid);
  }
}

TEST_F(KeepAllLayout, NoFactoryOrTextNoLayout) {
  TextLayoutCache cache;
  // The outputs start with leftovers, a layout, a width of 5 and 3 joins, so the checks below
  // prove that a call without a factory resets them.
  TextLayoutPtr layout = std::make_shared<FakeLayout>();
  TextMetrics m;
  m.width = 5;
  KeepAllLayoutInfo info;
  info.joins = 3;
  CreateKeepAllTextLayout(nullptr, &format, L"가나", 100, 100, nullptr, 96, cache, &layout, &m, &info);
  EXPECT_FALSE(layout);
  EXPECT_EQ(m.width, 0);
  EXPECT_EQ(info.joins, -1);
  CreateKeepAllTextLayout(factory.get(), &format, nullptr, 100, 100, nullptr, 96, cache, &layout, &m, &info);
  EXPECT_FALSE(layout);
  EXPECT_FALSE(cache.valid);
}

TEST_F(KeepAllLayout, NewlinesEndLinesAndAreCounted) {
  TextLayoutPtr layout;
  ASSERT_EQ(CreateTextLayout(factory.get(), L"첫 줄\n둘째 줄\r\n셋", format, 400, 100, layout), S_OK);
  TextMetrics m;
  layout->GetMetrics(&m);
  ASSERT_EQ(m.lineCount, 3u);
  TextLineMetrics lines[3];
  uint32_t n = 0;
  ASSERT_EQ(layout->GetLineMetrics(lines, 3, &n), S_OK);
  // "첫 줄" has three characters and the newline makes 4. The second line has four and a two-unit CR
  // LF, which makes 6.
  EXPECT_EQ(lines[0].length, 4u);
  EXPECT_EQ(lines[0].newlineLength, 1u);
  EXPECT_EQ(lines[1].length, 6u);
  EXPECT_EQ(lines[1].newlineLength, 2u);
  EXPECT_EQ(lines[2].newlineLength, 0u);
  EXPECT_TRUE(Equal(CountLineBreakKinds(layout.get(), 3), {3, 0, 0, 2}));
  // Room for two of three lines is refused, yet the count of 3 still comes back for a second try.
  EXPECT_EQ(layout->GetLineMetrics(lines, 2, &n), kInsufficientBuffer);
  EXPECT_EQ(n, 3u);
}

}  // namespace
