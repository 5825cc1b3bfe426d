/*
 * Builds the surroundings the registration tests run in, with small helpers for files and shell
 * commands. SetUp assembles a program folder, points the integration code at it and clears the
 * user's data, lists and settings before it loads the English texts. The data and config folders
 * come from the environment rather than from a new directory, so what an earlier test left there
 * has to be removed. TearDown lets the database refresh finish and then resets the module path and
 * the language.
 */
#include "tests/integration/registration_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/base/regsettings.h"
#include "platform/registry/registry.h"
#include "platform/shellreg/db_tools.h"
#include "platform/text/text.h"
#include "tests/support/test_env.h"
#include "viewer/foundation/lang.h"
#include "viewer/integration/assoc_types.h"

using integration::SetModulePathForTesting;

namespace regtest {

std::string Read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void Write(const std::string& path, const std::string& bytes, unsigned mode) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
  }
  // Set after the stream has closed; chmod gives the exact mode, which the umask does not reduce.
  chmod(path.c_str(), mode);
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Returns -1 both when the pipe cannot be opened and when the shell did not exit normally, for
// example by a signal.
int Shell(const std::string& command, std::string* out) {
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return -1;
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, n);
  const int rc = pclose(p);
  if (out) *out = text;
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

void Registration::SetUp() {
  program = testenv::MakeTempDir("program");
  Write(program + "/Pellavo", "#!/bin/sh\nexit 0\n", 0755);
  // The real host and open command, with the English language file beside them for the
  // title pellavo-open prints.
  namespace fs = std::filesystem;
  for (const char* name : {"pellavo-thumbnailer", "pellavo-open"})
    fs::copy_file(fs::path(testenv::BinDir()) / name, fs::path(program) / name, fs::copy_options::overwrite_existing);
  fs::create_directories(fs::path(program) / "Language");
  fs::copy_file(fs::path(PELLAVO_SOURCE_DIR) / "resources/Language/en.ini", fs::path(program) / "Language/en.ini",
                fs::copy_options::overwrite_existing);
  SetModulePathForTesting(plat::Utf8ToWide(program + "/Pellavo"));
  // The process's own data folder (the diagnostic log lives there too), emptied of what the
  // registration writes.
  const char* d = std::getenv("XDG_DATA_HOME");
  data = d ? d : "";
  for (const char* sub : {"applications", "mime", "thumbnailers", "nautilus", "nemo", "kio"})
    std::filesystem::remove_all(data + "/" + sub);
  // A test may have set this to bring in a desktop-specific list, which would change the defaults
  // seen by the next one.
  unsetenv("XDG_CURRENT_DESKTOP");
  const char* c = std::getenv("XDG_CONFIG_HOME");
  config = c ? c : "";
  std::remove((config + "/mimeapps.list").c_str());
  // The registration stamps go with this key, so each test starts as a never registered user.
  RegDeleteTreeW(HKEY_CURRENT_USER, regsettings::kProductKey);
  UseLanguage(L"en");
}

void Registration::TearDown() {
  // Comes first, so the refresh is over before the path and the files change under it.
  shellreg::WaitForDatabaseRefresh();
  SetModulePathForTesting(L"");
  std::remove((config + "/mimeapps.list").c_str());
  foundation::ResetForTesting(L"");
}

void Registration::UseLanguage(const wchar_t* id) {
  namespace fs = std::filesystem;
  // Made once per process and shared by later calls. It holds en.ini alone.
  static const std::string folder = [] {
    const std::string f = testenv::MakeTempDir("lang");
    fs::copy_file(fs::path(PELLAVO_SOURCE_DIR) / "resources/Language/en.ini", fs::path(f) / "en.ini");
    return f;
  }();
  regsettings::WriteString(L"Language", id);
  foundation::ResetForTesting(plat::Utf8ToWide(folder));
  foundation::Initialize();
}

}  // namespace regtest
