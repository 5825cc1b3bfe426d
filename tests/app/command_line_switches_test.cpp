/*
 * Checks how the viewer reads its command line: which words are paths, which switches count, and
 * whether a line built from argv splits back into the same arguments.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewer/foundation/command_line.h"

using foundation::FirstPathArgument;
using foundation::HasNewInstanceSwitch;
using foundation::PathArguments;
using foundation::RawCommandLineFromArgv;
using foundation::UiModeFlag;
using foundation::UiModeFromCommandLine;

namespace {

// Unix paths start with a slash as some switches do, so only known slash words are skipped, while
// unknown dash words such as -verbose go too. -pos also takes the word after it: "-pos 7 c.png"
// leaves c.png. A -pos at the end has no value to take.
TEST(ViewerCommandLine, PathsSkipSwitchesAndPositions) {
  struct Case {
    const wchar_t* line;
    std::vector<std::wstring> paths;
  };
  const Case cases[] = {
      {L"-pos 5 /mode:viewer /d/x.png /e/y.webp", {L"/d/x.png", L"/e/y.webp"}},
      {L"/mode:tablet", {L"/mode:tablet"}},             // names neither mode: a path
      {L"/MODE:Explorer a.jpg", {L"a.jpg"}},
      {L"/NewInstance \"/tmp/with space.jpg\"", {L"/tmp/with space.jpg"}},
      {L"-x -pos", {}},
      {L"", {}},
      {L"-verbose b.png -pos 7 c.png", {L"b.png", L"c.png"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PathArguments(c.line), c.paths);
    EXPECT_EQ(FirstPathArgument(c.line), c.paths.empty() ? L"" : c.paths.front());
  }
}

TEST(ViewerCommandLine, NewInstanceAndModeSwitches) {
  EXPECT_TRUE(HasNewInstanceSwitch(L"a.jpg /NEWINSTANCE"));
  EXPECT_TRUE(HasNewInstanceSwitch(L"/newinstance"));
  // The switch must match as a whole word, not as a prefix.
  EXPECT_FALSE(HasNewInstanceSwitch(L"/newinstancex a.jpg"));
  EXPECT_EQ(UiModeFromCommandLine(L"/mode:viewer /mode:explorer"), UiModeFlag::Explorer);  // last wins
  EXPECT_EQ(UiModeFromCommandLine(L"/mode:explorer /mode:viewer"), UiModeFlag::Viewer);
  EXPECT_EQ(UiModeFromCommandLine(L"/mode:tablet"), UiModeFlag::None);
}

// The arguments are the hard ones for quoting: a space, a trailing backslash that could escape a
// closing quote, and a quote inside a word. The program's name in argv[0] does not come back as a
// path.
TEST(ViewerCommandLine, RawLineFromArgvSplitsBack) {
  char a0[] = "Pellavo";
  char a1[] = "/tmp/a b.jpg";
  char a2[] = "trail\\";
  char a3[] = "q\"x";
  char* argv[] = {a0, a1, a2, a3, nullptr};
  const std::wstring raw = RawCommandLineFromArgv(4, argv);
  EXPECT_EQ(PathArguments(raw.c_str()), (std::vector<std::wstring>{L"/tmp/a b.jpg", L"trail\\", L"q\"x"}));
}

}  // namespace
