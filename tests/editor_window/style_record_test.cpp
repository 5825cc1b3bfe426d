// The EditorStyles record of a tool: its text form and the all-or-nothing parse.
#include <gtest/gtest.h>

#include "editor/ui/tool_style.h"

namespace {

// The tests turn a tool's style into one line of text and back, and feed the parser damaged lines.
// A record has 15 fields split by |: tool name, version, colour, thickness, text size, strength,
// opacity, fill colour, fill opacity, fill switch, emoji index, font name, font switches,
// alignment and text background. The caller also passes a tool number, and the name in the record
// has to match it. A refused record must leave the caller's style as it was, so callers can parse
// straight into a style holding defaults.
const std::wstring kPen = L"Pen|v1|2433EB|4|16|1|255|FFFFFF|0|0|0|Segoe UI|0|0|0";

TEST(StyleRecord, TheDefaultPenRecordReadsAsWritten) {
  EXPECT_EQ(ToolStyle::Format(1, ToolStyle::Defaults(1)), kPen);
  // The style is valid here, so the empty text comes from the tool number alone: 14 is one past
  // Crop.
  EXPECT_EQ(ToolStyle::Format(14, ToolStyle::Defaults(1)), L"");
  EXPECT_EQ(ToolStyle::Format(-1, ToolStyle::Defaults(1)), L"");
}

TEST(StyleRecord, AFontNameWithSeparatorsIsWrittenWithSlashes) {
  ToolStyle s = ToolStyle::Defaults(8);
  // Left as it is, the | would split the name into two fields and shift those behind it. The
  // replacement is one-way: parsing gives A/B/C, not the name set here.
  s.fontName = L"A|B;C";
  const std::wstring record = ToolStyle::Format(8, s);
  EXPECT_NE(record.find(L"|A/B/C|"), std::wstring::npos) << record;
  ToolStyle back;
  ASSERT_TRUE(ToolStyle::Parse(8, record, back));
  EXPECT_EQ(back.fontName, L"A/B/C");
}

TEST(StyleRecord, EveryFieldRoundTrips) {
  ToolStyle s = ToolStyle::Defaults(5);
  s.color = RGB(1, 2, 3);
  s.thickness = 24;
  s.textSize = 200;
  s.strength = 2;
  s.opacity = 0;
  s.fillColor = RGB(9, 8, 7);
  s.fillOpacity = 128;
  s.fillSwitch = true;
  s.emojiIndex = 129;
  s.fontName = L"Noto Sans";
  s.bold = s.underline = true;
  s.align = 2;
  s.textBackground = true;
  ToolStyle back;
  ASSERT_TRUE(ToolStyle::Parse(5, ToolStyle::Format(5, s), back));
  EXPECT_EQ(ToolStyle::Format(5, back), ToolStyle::Format(5, s));
  // The four font switches share one number from 0 to 15, so they are checked one by one,
  // including the two that must stay off.
  EXPECT_TRUE(back.bold && back.underline && !back.italic && !back.strikeout && back.fillSwitch);
}

struct ParseCase {
  int tool;
  const wchar_t* record;
  bool ok;
};

class StyleParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(StyleParse, TakesTheRecordWholeOrNotAtAll) {
  const ParseCase& c = GetParam();
  ToolStyle out = ToolStyle::Defaults(c.tool);
  // No record in the table has thickness 7, so finding it afterwards shows that the parser did not
  // store the thickness before refusing a later field.
  out.thickness = 7;  // a mark that only a successful parse overwrites
  const bool ok = ToolStyle::Parse(c.tool, c.record, out);
  EXPECT_EQ(ok, c.ok) << std::wstring(c.record).size();
  if (!c.ok) EXPECT_EQ(out.thickness, 7);
}

// The refused pen records each differ from the first in one place. Case is ignored in the tool
// name but not in the version, and a sixteenth field is tolerated while a missing one is not.
// Numbers must be whole and unsigned, so 4x and -4 fail. The thickness range depends on the tool:
// 21 passes and 22 fails for the highlighter, 0 passes for the number tool, and the emoji tool
// refuses 15 but takes 256.
INSTANTIATE_TEST_SUITE_P(
    Cases, StyleParse,
    ::testing::Values(ParseCase{1, L"Pen|v1|2433EB|4|16|1|255|FFFFFF|0|0|0|Segoe UI|0|0|0", true},
                      ParseCase{1, L"pen|v1|2433EB|4|16|1|255|FFFFFF|0|0|0|Segoe UI|0|0|0", true},
                      ParseCase{1, L"Pen|V1|2433EB|4|16|1|255|FFFFFF|0|0|0|Segoe UI|0|0|0", false},
                      ParseCase{1, L"Line|v1|2433EB|4|16|1|255|FFFFFF|0|0|0|Segoe UI|0|0|0", false},
                      ParseCase{1, L"Pen|v1|2433EB|4|16|1|255|FFFFFF|0|0|0|Segoe UI|0|0|0|extra", true},
                      ParseCase{1, L"Pen|v1|2433EB|4|16|1|255|FFFFFF|0|0|0|Segoe UI|0|0", false},
                      ParseCase{1, L"Pen|v1|2433EB|4|16|1|255|FFFFFF|0|0|0||0|0|0", false},
                      ParseCase{1, L"Pen|v1|12433EB|4|16|1|255|FFFFFF|0|0|0|Segoe UI|0|0|0", false},
                      ParseCase{1, L"Pen|v1|2433EB|4x|16|1|255|FFFFFF|0|0|0|Segoe UI|0|0|0", false},
                      ParseCase{1, L"Pen|v1|2433EB|-4|16|1|255|FFFFFF|0|0|0|Segoe UI|0|0|0", false},
                      ParseCase{1, L"Pen|v1|2433EB|25|16|1|255|FFFFFF|0|0|0|Segoe UI|0|0|0", false},
                      ParseCase{1, L"Pen|v1|2433EB|4|3|1|255|FFFFFF|0|0|0|Segoe UI|0|0|0", false},
                      ParseCase{1, L"Pen|v1|2433EB|4|16|3|255|FFFFFF|0|0|0|Segoe UI|0|0|0", false},
                      ParseCase{1, L"Pen|v1|2433EB|4|16|1|256|FFFFFF|0|0|0|Segoe UI|0|0|0", false},
                      ParseCase{1, L"Pen|v1|2433EB|4|16|1|255|FFFFFF|0|2|0|Segoe UI|0|0|0", false},
                      ParseCase{1, L"Pen|v1|2433EB|4|16|1|255|FFFFFF|0|0|130|Segoe UI|0|0|0", false},
                      ParseCase{1, L"Pen|v1|2433EB|4|16|1|255|FFFFFF|0|0|0|Segoe UI|16|0|0", false},
                      ParseCase{1, L"Pen|v1|2433EB|4|16|1|255|FFFFFF|0|0|0|Segoe UI|0|3|0", false},
                      ParseCase{1, L"Pen|v1|2433EB|4|16|1|255|FFFFFF|0|0|0|Segoe UI|0|0|2", false},
                      ParseCase{1, L"Pen|v1||4|16|1|255|FFFFFF|0|0|0|Segoe UI|0|0|0", false},
                      ParseCase{2, L"Highlighter|v1|3CDCA0|3|16|1|255|FFFFFF|0|0|0|Segoe UI|0|0|0", false},
                      ParseCase{2, L"Highlighter|v1|3CDCA0|22|16|1|255|FFFFFF|0|0|0|Segoe UI|0|0|0", false},
                      ParseCase{2, L"Highlighter|v1|3CDCA0|21|16|1|255|FFFFFF|0|0|0|Segoe UI|0|0|0", true},
                      ParseCase{7, L"Number|v1|2433EB|0|16|1|255|FFFFFF|0|0|0|Segoe UI|0|0|0", true},
                      ParseCase{10, L"Emoji|v1|2433EB|15|16|1|255|FFFFFF|0|0|0|Segoe UI|0|0|0", false},
                      ParseCase{10, L"Emoji|v1|2433EB|256|16|1|255|FFFFFF|0|0|0|Segoe UI|0|0|0", true},
                      ParseCase{14, L"Pen|v1|2433EB|4|16|1|255|FFFFFF|0|0|0|Segoe UI|0|0|0", false}));

TEST(StyleRecord, ARefusedHighlighterKeepsItsDefaults) {
  ToolStyle s = ToolStyle::Defaults(2);
  EXPECT_FALSE(ToolStyle::Parse(2, L"Highlighter|v1|3CDCA0|3|16|1|255|FFFFFF|0|0|0|Segoe UI|0|0|0", s));
  EXPECT_EQ(s.color, RGB(160, 220, 60));
  // The record's 3 is below the highlighter's range; 8 shows that it was not stored, nor clamped
  // to the nearest limit.
  EXPECT_EQ(s.thickness, 8);
}

TEST(StyleRecord, SplitFieldsKeepsEmptyPieces) {
  std::vector<std::wstring> f;
  editorstyle::SplitFields(L"a||b|", f);
  // Three separators give four pieces, the last one empty, so an empty field keeps its position
  // and those after it do not move up.
  EXPECT_EQ(f, (std::vector<std::wstring>{L"a", L"", L"b", L""}));
}

TEST(StyleRecord, ToolNamesAreFoundIgnoringCase) {
  EXPECT_EQ(ToolFromName(L"bLuR"), 12);
  EXPECT_EQ(ToolFromName(L"Crop"), 13);
  // An unknown name gives -1, a number that Format answers with an empty text.
  EXPECT_EQ(ToolFromName(L"Brush"), -1);
  EXPECT_STREQ(ToolName(4), L"Arrow");
}

}  // namespace
