// The editor's start-up through the real program: the command line's rules read from its log,
// the exit codes and the boxes a person would see (answered by the test hooks).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/editor/editor_files.h"

namespace {

using editortest::HasMessage;
using editortest::MessageStartingWith;
using editortest::RunEditor;

struct ParseCase {
  const char* name;
  std::vector<std::string> args;
  const char* startLine;  // the "[Host] 시작 …" line
  const char* alsoLogged;  // another line the parse logs, or null
  const char* pepLine;     // the "[Host] PEP/…" line, or null
};

const ParseCase kCases[] = {
    {"empty equals takes the next argument", {"--lang=", "ko"}, "[Host] 시작 in-file= out-file= lang=ko theme=2", nullptr,
     nullptr},
    {"a value after equals consumes nothing", {"--lang=ko", "x.png"},
     "[Host] 시작 in-file=x.png out-file= lang=ko theme=2", nullptr, nullptr},
    {"theme last", {"--theme"}, "[Host] 시작 in-file= out-file= lang= theme=2", "[Host] 인자 --theme 에 값이 없다 — 무시",
     nullptr},
    {"theme unknown keeps dark", {"--theme", "blue"}, "[Host] 시작 in-file= out-file= lang= theme=2",
     "[Host] --theme 값 'blue' 모름 — dark 유지", nullptr},
    {"theme names in any case", {"--THEME=Light"}, "[Host] 시작 in-file= out-file= lang= theme=1", nullptr, nullptr},
    {"switch names in any case", {"--IN-FILE", "a.png", "--Out-File=b.png"},
     "[Host] 시작 in-file=a.png out-file=b.png lang= theme=2", nullptr, nullptr},
    {"topmost takes no value", {"--pep", "1", "--Topmost=1"}, "[Host] 시작 in-file= out-file= lang= theme=2", nullptr,
     "[Host] PEP/1 세션 (무효) 섹션=0x0 회신=0x0 pid=0 topmost=1"},
    {"blanks, quotes and backslashes survive", {"my \"odd\" \\dir\\ file.png\\"},
     "[Host] 시작 in-file=my \"odd\" \\dir\\ file.png\\ out-file= lang= theme=2", nullptr, nullptr},
    {"an empty argument is an empty path", {"", "b.png"}, "[Host] 시작 in-file=b.png out-file= lang= theme=2", nullptr,
     nullptr},
    {"one dash is a path", {"-x"}, "[Host] 시작 in-file=-x out-file= lang= theme=2", nullptr, nullptr},
    {"a second positional is logged", {"a.png", "b.png"}, "[Host] 시작 in-file=a.png out-file= lang= theme=2",
     "[Host] 두 번째 위치 인자 b.png — 무시 (이미지 하나 = 프로세스 하나)", nullptr},
    {"in-file replaces the positional", {"a.png", "--in-file", "c.png"},
     "[Host] 시작 in-file=c.png out-file= lang= theme=2", nullptr, nullptr},
    {"unknown switches are logged", {"--frobnicate=3"}, "[Host] 시작 in-file= out-file= lang= theme=2",
     "[Host] 모르는 인자 --frobnicate=3 — 무시", nullptr},
    {"a value may look like a switch", {"--lang", "--theme"}, "[Host] 시작 in-file= out-file= lang=--theme theme=2",
     nullptr, nullptr},
    {"a session id of 32 digits", {"--pep=1", "--session", "00112233445566778899AABBCCDDEEFF", "--section=0x1F"},
     "[Host] 시작 in-file= out-file= lang= theme=2", nullptr,
     "[Host] PEP/1 세션 00112233445566778899aabbccddeeff 섹션=0x1F 회신=0x0 pid=0 topmost=0"},
    {"31 digits is no id", {"--pep=1", "--session", "00112233445566778899AABBCCDDEEF"},
     "[Host] 시작 in-file= out-file= lang= theme=2", nullptr,
     "[Host] PEP/1 세션 (무효) 섹션=0x0 회신=0x0 pid=0 topmost=0"},
    {"a g is no hex digit", {"--pep=1", "--session=g0112233445566778899aabbccddeeff"},
     "[Host] 시작 in-file= out-file= lang= theme=2", nullptr,
     "[Host] PEP/1 세션 (무효) 섹션=0x0 회신=0x0 pid=0 topmost=0"},
    {"overflowing numbers read as the largest", {"--pep=99999999999", "--section=0x123456789ABCDEF01", "--reply-pid=1x"},
     "[Host] 시작 in-file= out-file= lang= theme=2", nullptr,
     "[Host] PEP/4294967295 세션 (무효) 섹션=0xFFFFFFFFFFFFFFFF 회신=0x0 pid=1 topmost=0"},
    {"no digits read as 0", {"--pep", "x", "--reply-hwnd=zz"}, "[Host] 시작 in-file= out-file= lang= theme=2", nullptr,
     "[Host] PEP/0 세션 (무효) 섹션=0x0 회신=0x0 pid=0 topmost=0"},
};

class EditorCommandLine : public ::testing::TestWithParam<ParseCase> {};

TEST_P(EditorCommandLine, ParsesAsTheLogSays) {
  const ParseCase& c = GetParam();
  editortest::ClearLogFolder();
  RunEditor(c.args);
  EXPECT_EQ(MessageStartingWith("[Host] 시작 "), c.startLine);
  if (c.alsoLogged) EXPECT_TRUE(HasMessage(c.alsoLogged)) << c.alsoLogged;
  EXPECT_EQ(MessageStartingWith("[Host] PEP/"), c.pepLine ? c.pepLine : "");
}

INSTANTIATE_TEST_SUITE_P(Cases, EditorCommandLine, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ParseCase>& info) {
                           std::string n;
                           for (const char* p = info.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return n;
                         });

TEST(EditorStart, SessionWithAnInFileIsRefusedWithCode2AndOneBox) {
  editortest::ClearLogFolder();
  const editortest::Outcome o = RunEditor({"--pep", "1", "--in-file", "a.png"});
  EXPECT_EQ(o.exitCode, 2);
  EXPECT_TRUE(HasMessage("[Host] PEP 거부 — --in-file/--out-file 과 함께 (코드 2)"));
  EXPECT_TRUE(HasMessage("[Host] 종료 코드=2"));
  // One box: the editor's failure text under its caption (English is the system's language here).
  const std::string box = "[msgbox] caption=\"Pellavo Editor\" text=\"The image could not be opened.\" type=0x10";
  EXPECT_NE(o.output.find(box), std::string::npos) << o.output;
  EXPECT_EQ(o.output.find("[msgbox]"), o.output.rfind("[msgbox]")) << o.output;
}

TEST(EditorStart, SessionWithAPositionalPathIsRefusedToo) {
  editortest::ClearLogFolder();
  EXPECT_EQ(RunEditor({"--pep", "1", "a.png"}).exitCode, 2);
  EXPECT_TRUE(HasMessage("[Host] PEP 거부 — --in-file/--out-file 과 함께 (코드 2)"));
}

TEST(EditorStart, AMissingImageEndsWith2AndShowsItsPath) {
  editortest::ClearLogFolder();
  const editortest::Outcome o = RunEditor({"missing.png"});
  EXPECT_EQ(o.exitCode, 2);
  EXPECT_NE(o.output.find("text=\"The image could not be opened.\nmissing.png\""), std::string::npos) << o.output;
  EXPECT_TRUE(HasMessage("[Host] 종료 코드=2"));
}

TEST(EditorStart, NoArgumentAndTheNewImageDialogCancelledEndsWith0) {
  editortest::ClearLogFolder();
  const editortest::Outcome o = RunEditor({});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_TRUE(HasMessage("[Host] 인자 없음 — [새로 작성] 취소·실패로 종료"));
  EXPECT_EQ(o.output.find("[msgbox]"), std::string::npos) << o.output;
  // The log runs from its opening line to its closing one, the exit code before it.
  const std::vector<std::string> m = editortest::LogMessages();
  ASSERT_GE(m.size(), 3u);
  EXPECT_EQ(m.front(), "===== PellavoEditor 시작 =====");
  EXPECT_EQ(m[m.size() - 2], "[Host] 종료 코드=0");
  EXPECT_EQ(m.back(), "===== PellavoEditor 종료 =====");
}

TEST(EditorStart, KoreanChosenOnTheCommandLineShowsTheKoreanTexts) {
  editortest::ClearLogFolder();
  const editortest::Outcome o = RunEditor({"--lang", "ko", "missing.png"});
  EXPECT_EQ(o.exitCode, 2);
  EXPECT_NE(o.output.find("caption=\"펠라보 편집기\" text=\"이미지를 열 수 없습니다.\nmissing.png\""), std::string::npos)
      << o.output;
}

}  // namespace
