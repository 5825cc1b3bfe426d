// The notices file the build puts beside the program: every Debian package that gives the
// program a library, its heading and its copyright file's text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/test_env.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string PackageVersion(const std::string& pkg, const std::string& dir) {
  const std::string out = dir + "/version.txt";
  const std::string cmd = "dpkg-query -W -f='${Version}' " + pkg + " > " + out;
  if (std::system(cmd.c_str()) != 0) return {};
  return ReadAll(out);
}

TEST(ThirdPartyNotices, EveryLinkedAndLoadedPackageIsHeadedAndCopied) {
  const std::string dir = testenv::MakeTempDir("notices");
  const std::string out = dir + "/bin/licenses/THIRD-PARTY-NOTICES-FULL.txt";
  // This test program links the libraries of the viewer's options layer.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string cmd =
      std::string("python3 ") + PELLAVO_SOURCE_DIR + "/scripts/third_party_notices.py " + out + " " + self;
  ASSERT_EQ(std::system(cmd.c_str()), 0) << "python3 (Debian package python3) must run the script";
  const std::string notices = ReadAll(out);
  ASSERT_FALSE(notices.empty());
  EXPECT_EQ(notices.find('\r'), std::string::npos);
  // libc6 and libssl3 are linked; p7zip-full's 7z.so and libx11-6 are loaded at run time.
  for (const char* pkg : {"libc6", "libssl3", "p7zip-full", "libx11-6"}) {
    const std::string version = PackageVersion(pkg, dir);
    ASSERT_FALSE(version.empty()) << pkg << " is installed (scripts/deps.sh)";
    const std::string heading = "\n" + std::string(pkg) + " (" + version + ")\n";
    const size_t at = ("\n" + notices).find(heading);
    ASSERT_NE(at, std::string::npos) << pkg;
    std::string copyright = ReadAll("/usr/share/doc/" + std::string(pkg) + "/copyright");
    ASSERT_FALSE(copyright.empty()) << pkg;
    EXPECT_NE(notices.find(copyright.substr(0, 400), at), std::string::npos) << pkg;
  }
  // A second run over the same programs leaves the file as it was.
  const auto before = std::filesystem::last_write_time(out);
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(std::filesystem::last_write_time(out), before);
}

}  // namespace
