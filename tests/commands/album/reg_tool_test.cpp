// bench/pellavo-reg sets what the viewer's settings read.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "core/base/settings.h"
#include "tests/commands/album/album_fixture.h"
#include "tests/support/test_env.h"

using namespace albumtest;

namespace {

// Runs the pellavo-reg tool as a child process and compares its results with what
// vrellcore::Settings loads. Reg sends the tool's output to a file in a new temporary folder,
// discards its error text and returns the exit status, or -1 when the child did not exit normally.
// The arguments pass through a shell, so values with spaces or backslashes need quotes. The tests
// expect 0 for success, 1 for a value that isn't there and 2 for a malformed command line.
int Reg(const std::string& args, std::string* out = nullptr) {
  const std::string file = testenv::MakeTempDir("reg-out") + "/out.txt";
  const int rc = std::system((testenv::BinDir() + "/pellavo-reg " + args + " > " + file + " 2>/dev/null").c_str());
  if (out) *out = Read(file);
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

TEST(RegTool, SetValuesAreWhatTheSettingsLoad) {
  ASSERT_EQ(Reg("set AlbumMode dword 1"), 0);
  ASSERT_EQ(Reg("set AlbumFolder1 sz '/tmp/al bum'"), 0);
  vrellcore::Settings s;
  s.Load();
  EXPECT_EQ(s.values.AlbumMode, 1);
  EXPECT_EQ(s.values.AlbumFolder1, L"/tmp/al bum");
  std::string out;
  EXPECT_EQ(Reg("get AlbumFolder1", &out), 0);
  EXPECT_EQ(out, "sz /tmp/al bum\n");
  EXPECT_EQ(Reg("get AlbumMode", &out), 0);
  EXPECT_EQ(out, "dword 1\n");
  EXPECT_EQ(Reg("del AlbumMode"), 0);
  EXPECT_EQ(Reg("get AlbumMode"), 1);
  // 4294967296 is 2^32, one more than a dword can hold, and 12x has a digit prefix that must not
  // be accepted as 12.
  const char* bad[] = {"", "get", "set AlbumMode dword", "set AlbumMode dword 12x", "set AlbumMode qword 1",
                       "set AlbumMode dword 4294967296", "frob AlbumMode"};
  for (const char* b : bad) EXPECT_EQ(Reg(b), 2) << b;
}

TEST(RegTool, AKeyIsASubkeyOfTheProductOrAPathUnderTheUser) {
  ASSERT_EQ(Reg("-k Explorer set GridCellSize dword 112"), 0);
  std::string out;
  // The short name and the full path, in either letter case, must all reach the one value set
  // above.
  for (const char* key : {"Explorer", "'Software\\Pellavo\\Explorer'", "'software\\pellavo\\explorer'"}) {
    EXPECT_EQ(Reg(std::string("-k ") + key + " get GridCellSize", &out), 0) << key;
    EXPECT_EQ(out, "dword 112\n") << key;
  }
  EXPECT_EQ(Reg("-k 'Software\\Pellavo' get GridCellSize"), 1) << "not under the product key itself";
  EXPECT_EQ(Reg("-k 'Software\\Pellavo\\Software' get GridCellSize"), 1);
  EXPECT_EQ(Reg("-k Explorer del GridCellSize"), 0);
}

}  // namespace
