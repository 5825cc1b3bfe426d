// The program folder: beside the program in the build tree, <prefix>/share/pellavo for a
// program installed in <prefix>/bin.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/platform/child_process.h"
#include "tests/support/test_env.h"

namespace {

// Runs a copy of the helper at `program` and returns the folder it reports.
std::string FolderReportedBy(const std::string& program) {
  FILE* p = popen(("'" + program + "' program-folder").c_str(), "r");
  if (!p) return "?";
  char line[4096] = {};
  const bool read = std::fgets(line, sizeof line, p) != nullptr;
  pclose(p);
  std::string s = read ? line : "?";
  if (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

TEST(ProgramFolder, BesideTheProgramUnlessInstalledUnderBinWithItsShareFolder) {
  namespace fs = std::filesystem;
  const std::string prefix = testenv::MakeTempDir("prefix");
  struct Case {
    const char* why;
    const char* programDir;  // below the prefix
    bool shareFolder;        // <prefix>/share/pellavo exists
    const char* expected;    // below the prefix
  };
  const Case cases[] = {
      {"installed", "/a/bin", true, "/a/share/pellavo"},
      {"a bin folder without the share folder", "/b/bin", false, "/b/bin"},
      {"a folder not called bin", "/c/tool", true, "/c/tool"},
      {"a folder whose name only ends in bin", "/d/xbin", true, "/d/xbin"},
  };
  for (const Case& c : cases) {
    const fs::path dir = prefix + c.programDir;
    fs::create_directories(dir);
    if (c.shareFolder) fs::create_directories(dir.parent_path() / "share/pellavo");
    const std::string program = (dir / "helper").string();
    fs::copy_file(testproc::HelperPath(), program);
    EXPECT_EQ(FolderReportedBy(program), prefix + c.expected) << c.why;
  }
  // A file, not a folder, at the share folder's name is not the program folder.
  fs::create_directories(prefix + "/e/bin");
  fs::create_directories(prefix + "/e/share");
  std::FILE* f = std::fopen((prefix + "/e/share/pellavo").c_str(), "w");
  ASSERT_TRUE(f);
  std::fclose(f);
  fs::copy_file(testproc::HelperPath(), prefix + "/e/bin/helper");
  EXPECT_EQ(FolderReportedBy(prefix + "/e/bin/helper"), prefix + "/e/bin");
}

}  // namespace
