// The pellavo-listops tool over a generated folder: each step's line names the current
// entry, the count, the shown path and the order.
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/engine_fixtures.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"

namespace {

std::string ToolPath() { return testtool::Program("pellavo-listops"); }

TEST(ListopsTool, PrintsTheListAfterEachStep) {
  const std::string dir = testenv::MakeTempDir("listops");
  for (const char* n : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg"})
    enginetest::WriteFile(dir, n, enginetest::MakeJpeg(40, 30));
  int rc = -1;
  const std::string out =
      testtool::Run(ToolPath() + " " + dir + "/f.jpg remove:1,3 reverse 'mv:f.jpg>g.jpg' rm:g.jpg close close", &rc);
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
