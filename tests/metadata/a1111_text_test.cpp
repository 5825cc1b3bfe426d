// The plain-text generation form: prompt, negative prompt and settings rows, the row limit,
// repeated and keyless pieces, quoted values, and the comment post-step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/metadata/meta_fixtures.h"
#include "tests/support/tool_run.h"
#include "viewer/metadata/exif_info.h"
#include "viewer/metadata/read/a1111_text.h"

using metadata::ExifInfo;

namespace {

using Rows = std::vector<std::pair<std::wstring, std::wstring>>;

// Builds a settings line of n pairs, with Steps counted as the first: Pairs(3) is "Steps: 1, K1:
// 1, K2: 2". An n below 2 still gives the Steps pair.
std::wstring Pairs(int n) {
  std::wstring line = L"Steps: 1";
  for (int i = 1; i < n; ++i) line += L", K" + std::to_wstring(i) + L": " + std::to_wstring(i);
  return line;
}

// The rows expected from the first n pairs of such a line, so it has to change together with
// Pairs. FirstRows(48) ends with K47, not K48.
Rows FirstRows(int n) {
  Rows r = {{L"Steps", L"1"}};
  for (int i = 1; i < n; ++i) r.push_back({L"K" + std::to_wstring(i), std::to_wstring(i)});
  return r;
}

// The ok field is expected both as the result of the parser and as hasSd. A refused text must
// leave the prompts and the rows empty.
struct TextCase {
  const char* what;
  std::wstring text;
  bool ok;
  std::wstring prompt, negative;
  Rows rows;
};

TEST(A1111TextTest, TextsSplitIntoPromptsAndRows) {
  // A settings line or a line starting with "Negative prompt:" is enough for a text to be
  // accepted. The last line that starts with "Steps:" opens the settings, so an earlier one stays
  // part of the prompt, and a negative line after it becomes an ordinary row. Only one piece
  // without a key is kept, under an empty key: of "lonely" and "other" the first enters. Repeated
  // keys are not merged.
  const TextCase cases[] = {
      {"three lines",
       L"a cat\nNegative prompt: blurry\nSteps: 20, Sampler: Euler a, CFG scale: 7, Seed: 1234, Size: 512x768, Model: base",
       true, L"a cat", L"blurry",
       {{L"Steps", L"20"}, {L"Sampler", L"Euler a"}, {L"CFG scale", L"7"}, {L"Seed", L"1234"}, {L"Size", L"512x768"},
        {L"Model", L"base"}}},
      {"only a settings line", L"Steps: 30, Seed: 5", true, L"", L"", {{L"Steps", L"30"}, {L"Seed", L"5"}}},
      {"negative line and no settings", L"p\nNegative prompt:  bad  hands\nmore\n\nlast", true, L"p", L"bad  hands\nmore\n\nlast",
       {}},
      {"two settings lines: the last counts", L"Steps: 1 in the prompt\nSteps: 2", true, L"Steps: 1 in the prompt", L"",
       {{L"Steps", L"2"}}},
      {"negative line after the settings", L"p\nSteps: 3\nNegative prompt: late", true, L"p", L"",
       {{L"Steps", L"3"}, {L"Negative prompt", L"late"}}},
      {"quoted value with commas and colons", L"Steps: 4, Lora hashes: \"a: 1, b: 2\", Seed: 9", true, L"", L"",
       {{L"Steps", L"4"}, {L"Lora hashes", L"\"a: 1, b: 2\""}, {L"Seed", L"9"}}},
      {"two keyless pieces: the first enters", L"Steps: 5, lonely, other", true, L"", L"",
       {{L"Steps", L"5"}, {L"", L"lonely"}}},
      {"60 pairs keep 48", Pairs(60), true, L"", L"", FirstRows(48)},
      {"a repeated key gives two rows", L"Steps: 6, Seed: 1, Seed: 2", true, L"", L"",
       {{L"Steps", L"6"}, {L"Seed", L"1"}, {L"Seed", L"2"}}},
      {"blank lines inside the prompt stay, at its ends they go", L"\n\n  one \n\n two\n\nSteps: 7", true, L"one\n\ntwo", L"",
       {{L"Steps", L"7"}}},
      {"a leading space before Negative prompt does not count", L"x\n Negative prompt: no", false, L"", L"", {}},
      {"CRLF lines", L"a dog\r\nNegative prompt: cat\r\nSteps: 8, Seed: 2\r\n", true, L"a dog", L"cat",
       {{L"Steps", L"8"}, {L"Seed", L"2"}}},
      {"later lines of one pair each", L"p\nSteps: 9\nHires upscale: 2\n\nplain words", true, L"p", L"",
       {{L"Steps", L"9"}, {L"Hires upscale", L"2"}, {L"", L"plain words"}}},
      {"plain text", L"just a caption", false, L"", L"", {}},
  };
  for (const TextCase& c : cases) {
    ExifInfo info;
    info.sdParametersText = c.text;
    EXPECT_EQ(metadata::ParseA1111Text(c.text, info), c.ok) << c.what;
    EXPECT_EQ(info.hasSd, c.ok) << c.what;
    EXPECT_EQ(info.sdPrompt, c.prompt) << c.what;
    EXPECT_EQ(info.sdNegative, c.negative) << c.what;
    EXPECT_EQ(info.sdParams, c.rows) << c.what;
    // The parser does not name the tool; ResolveSdComment does that further down. The source text
    // must also come through unchanged, even from a refused parse.
    EXPECT_TRUE(info.sdTool.empty()) << c.what;
    EXPECT_EQ(info.sdParametersText, c.text) << c.what;
  }
}

TEST(A1111TextTest, LaterLinesStopAtTheRowLimit) {
  // The first line fills 47 rows and the limit is 48, so "A: 1" takes the last place and B and C
  // are dropped. The limit covers the later lines too and does not start afresh on each.
  std::wstring text = Pairs(47) + L"\nA: 1\nB: 2\nC: 3";
  ExifInfo info;
  ASSERT_TRUE(metadata::ParseA1111Text(text, info));
  // An assertion and not an expectation, because back() on an empty vector is undefined.
  ASSERT_EQ(info.sdParams.size(), ExifInfo::kMaxSdParams);
  EXPECT_EQ(info.sdParams.back(), std::make_pair(std::wstring(L"A"), std::wstring(L"1")));
}

TEST(A1111TextTest, JoinPromptLinesTrimsEachLine) {
  const std::vector<std::wstring> lines = {L"", L" a\t", L"", L"b \r", L""};
  // The range is half open, from the first index up to but not including the last. Blank lines at
  // its ends go and those between texts stay, so the five lines give "a", an empty line and "b".
  EXPECT_EQ(metadata::JoinPromptLines(lines, 0, lines.size()), L"a\n\nb");
  EXPECT_EQ(metadata::JoinPromptLines(lines, 2, 3), L"");
}

// comment and parameters are what the reader found; the other fields are the state after
// ResolveSdComment. movedText is the final parameters text, whether it came from the comment or
// was there before.
struct CommentCase {
  const char* what;
  std::wstring comment, parameters;
  std::wstring keptComment, movedText, tool;
  bool hasSd;
};

TEST(A1111TextTest, CommentPostStep) {
  // A comment moves only when no parameters text exists, and the test for moving is looser than
  // the parser. "Next Steps: none" contains "Steps:" and is moved, but no line starts with it, so
  // the parse fails and the tool stays empty. The text is not moved back to the comment.
  const CommentCase cases[] = {
      {"a settings line comment", L"Steps: 20, Seed: 1", L"", L"", L"Steps: 20, Seed: 1", L"A1111", true},
      {"a negative prompt inside a comment", L"x\nNegative prompt: y", L"", L"", L"x\nNegative prompt: y", L"A1111", true},
      {"an ordinary comment stays", L"Holiday 2024", L"", L"Holiday 2024", L"", L"", false},
      {"parameters already there keep the comment", L"Steps: 1", L"Steps: 2", L"Steps: 1", L"Steps: 2", L"A1111", true},
      {"Steps: inside but not a line start", L"Next Steps: none", L"", L"", L"Next Steps: none", L"", false},
  };
  for (const CommentCase& c : cases) {
    ExifInfo info;
    info.userComment = c.comment;
    info.sdParametersText = c.parameters;
    info.ResolveSdComment();
    EXPECT_EQ(info.userComment, c.keptComment) << c.what;
    EXPECT_EQ(info.sdParametersText, c.movedText) << c.what;
    EXPECT_EQ(info.sdTool, c.tool) << c.what;
    EXPECT_EQ(info.hasSd, c.hasSd) << c.what;
  }
  // Generation data found earlier wins: with hasSd already set, the step must not rename the tool
  // to A1111, although the text would parse.
  ExifInfo done;
  done.sdParametersText = L"Steps: 1";
  done.hasSd = true;
  done.sdTool = L"ComfyUI";
  done.ResolveSdComment();
  EXPECT_EQ(done.sdTool, L"ComfyUI");
}

TEST(A1111TextTest, ToolCommentModeGivesA1111) {
  // The seed is 2^64 - 1, the largest unsigned 64-bit value. It comes out digit for digit only if
  // it stays text, since a signed integer or a double could not hold it.
  const std::string path = metafix::WriteTemp(
      "comment.txt", std::string("a cat\nNegative prompt: blurry\nSteps: 20, Sampler: Euler a, Seed: 18446744073709551615\n"));
  int status = 0;
  const std::string out = testtool::Run("LC_ALL=C '" + testtool::Program("pellavo-meta") + "' --comment '" + path + "'", &status);
  EXPECT_EQ(status, 0);
  // Line breaks inside a value are printed as a backslash and an n, which keeps one output line
  // per field, and the final line break of the input is gone. A tab parts the key of a row from
  // its value.
  EXPECT_EQ(out,
            "info.sdParametersText=a cat\\nNegative prompt: blurry\\nSteps: 20, Sampler: Euler a, Seed: 18446744073709551615\n"
            "info.sdTool=A1111\ninfo.sdPrompt=a cat\ninfo.sdNegative=blurry\ninfo.sdParam=Steps\t20\n"
            "info.sdParam=Sampler\tEuler a\ninfo.sdParam=Seed\t18446744073709551615\ninfo.hasSd=1\n");
  // A comment without generation data ends in a nonzero status, so a script can tell the two apart
  // without reading the output.
  const std::string plain = metafix::WriteTemp("plain.txt", std::string("Holiday"));
  testtool::Run("'" + testtool::Program("pellavo-meta") + "' --comment '" + plain + "'", &status);
  EXPECT_NE(status, 0);
}

}  // namespace
