#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/decode/fixtures.h"
#include "tests/support/test_env.h"

namespace {

std::string RunCommand(const std::string& cmd, int& rc) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[256];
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
  return dir + "/pellavo-decode";
}

}  // namespace

TEST(PellavoDecodeTool, ReportsTheDecodeAndWritesTheOrientedPicture) {
  const std::string dir = testenv::MakeTempDir("tool");
  const auto jpeg =
      fixtures::InsertSegment(fixtures::MakeJpeg(400, 200), 0xE1, fixtures::ExifPayload(false, 6));
  const std::string in = fixtures::WriteFile(dir, "in.jpg", jpeg);
  const std::string png = dir + "/out.png";
  int rc = -1;
  const std::string out =
      RunCommand(ToolPath() + " " + in + " --box 100x200 --mode fit -o " + png, rc);
  EXPECT_EQ(rc, 0) << out;
  EXPECT_NE(out.find("route turbojpeg"), std::string::npos) << out;
  EXPECT_NE(out.find("decoded 200x100"), std::string::npos) << out;  // box swapped for orientation 6
  EXPECT_NE(out.find("source 400x200"), std::string::npos);
  EXPECT_NE(out.find("orientation 6"), std::string::npos);
  EXPECT_NE(out.find("hdr none"), std::string::npos);
  std::ifstream f(png, std::ios::binary);
  std::string head(24, '\0');
  f.read(&head[0], 24);
  ASSERT_EQ(head.substr(12, 4), "IHDR");
  auto be = [&](int at) {
    return (uint32_t(uint8_t(head[at])) << 24) | (uint32_t(uint8_t(head[at + 1])) << 16) |
           (uint32_t(uint8_t(head[at + 2])) << 8) | uint8_t(head[at + 3]);
  };
  EXPECT_EQ(be(16), 100u);  // shown upright: 100 wide, 200 tall
  EXPECT_EQ(be(20), 200u);

  const std::string junk = fixtures::WriteFile(dir, "junk.bin", fixtures::Bytes(5, 1));
  const std::string bad = RunCommand(ToolPath() + " " + junk, rc);
  EXPECT_NE(rc, 0);
  EXPECT_NE(bad.find("ok 0"), std::string::npos);
}

TEST(PellavoDecodeTool, FifoIsRefusedAsNotARegularFile) {
  const std::string dir = testenv::MakeTempDir("tool");
  const std::string fifo = dir + "/pipe.jpg";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int rc = -1;
  // timeout(1) ends a tool that would wait for a writer forever.
  const std::string out = RunCommand("timeout -s KILL 20 " + ToolPath() + " " + fifo + " 2>&1", rc);
  ASSERT_TRUE(WIFEXITED(rc)) << out;
  EXPECT_EQ(WEXITSTATUS(rc), 1) << out;
  EXPECT_NE(out.find("cannot read " + fifo + " (not a regular file)"), std::string::npos) << out;
}
