// Every test process runs with its own HOME and XDG folders, so no test reads or
// writes the real user's configuration, data, cache or runtime folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace testenv {
void SetRoot(const std::string& root);
}

int main(int argc, char** argv) {
  char templ[] = "/tmp/pellavo-test-XXXXXX";
  const char* root = mkdtemp(templ);
  if (!root) return 2;
  std::string r = root;
  for (const char* sub : {"/home", "/config", "/data", "/cache", "/runtime"}) {
    std::filesystem::create_directories(r + sub);
  }
  chmod((r + "/runtime").c_str(), 0700);
  setenv("HOME", (r + "/home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (r + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (r + "/data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (r + "/cache").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (r + "/runtime").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  unsetenv("PELLAVO_PERFLOG");
  // No test starts an outside program, a default handler or a new viewer unless it asks to.
  setenv("PELLAVO_TEST_SHELL_RECORD", "1", 1);
  testenv::SetRoot(r);

  ::testing::InitGoogleTest(&argc, argv);
  int rc = RUN_ALL_TESTS();
  std::error_code ec;
  if (!std::getenv("PELLAVO_KEEP_TEST_DIR")) std::filesystem::remove_all(r, ec);
  return rc;
}
