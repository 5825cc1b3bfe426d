// The pellavo-listops tool over a generated folder: each step's line names the current
// entry, the count, the shown path and the order.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "tests/engine/engine_fixtures.h"
#include "tests/support/test_env.h"

namespace {

std::string RunCommand(const std::string& cmd, int& rc) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) out += buf;
  rc = pclose(p);
  return out;
}

// The tool lands in <build>/bin, beside the tests' <build>/tests.
std::string ToolPath() {
  std::string dir = testenv::BinDir();
  if (dir.empty()) {
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
      std::string self(exe, size_t(n));
      self = self.substr(0, self.rfind('/'));
      dir = self.substr(0, self.rfind('/')) + "/bin";
    }
  }
  return dir + "/pellavo-listops";
}

TEST(ListopsTool, PrintsTheListAfterEachStep) {
  const std::string dir = testenv::MakeTempDir("listops");
  for (const char* n : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg"})
    enginetest::WriteFile(dir, n, enginetest::MakeJpeg(40, 30));
  int rc = -1;
  const std::string out =
      RunCommand(ToolPath() + " " + dir + "/f.jpg remove:1,3 reverse 'mv:f.jpg>g.jpg' rm:g.jpg close close", rc);
  EXPECT_EQ(rc, 0) << out;
  const std::string want = "open cur=5 count=6 path=" + dir + "/f.jpg order=a.jpg|b.jpg|c.jpg|d.jpg|e.jpg|f.jpg\n" +
                           "remove:1,3 cur=3 count=4 path=" + dir + "/f.jpg order=a.jpg|c.jpg|e.jpg|f.jpg\n" +
                           "reverse cur=0 count=4 path=" + dir + "/f.jpg order=f.jpg|e.jpg|c.jpg|a.jpg\n" +
                           // The disk still has b.jpg and d.jpg: the folder is listed again.
                           "mv:f.jpg>g.jpg cur=0 count=6 path=" + dir + "/g.jpg order=g.jpg|e.jpg|d.jpg|c.jpg|b.jpg|a.jpg\n" +
                           "rm:g.jpg cur=0 count=5 path=" + dir + "/e.jpg order=e.jpg|d.jpg|c.jpg|b.jpg|a.jpg\n" +
                           "close cur=-1 count=0 path= order=\n" + "close window closed\n";
  EXPECT_EQ(out, want);
}

}  // namespace
