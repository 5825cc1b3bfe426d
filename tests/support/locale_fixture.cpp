/*
 * Compiles locale sources with localedef on demand and remembers each outcome for the rest of the
 * process. All successes return the same folder; every failure adds a test failure and returns an
 * empty string.
 */
#include "tests/support/locale_fixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>

#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"

namespace testenv {

std::string CompiledLocaleDir(const std::string& name) {
  static std::string folder;
  static std::map<std::string, bool> made;  // by locale source: compiled or failed
  const auto known = made.find(name);
  // A locale that failed is not tried again, yet each later test asking for it fails as well.
  if (known != made.end()) {
    if (!known->second) ADD_FAILURE() << "no " << name << " locale could be compiled";
    return known->second ? folder : std::string();
  }
  // Noted as failed up front, so every early return below leaves that outcome behind.
  made[name] = false;
  if (!testtool::RequireTool("localedef")) {
    ADD_FAILURE() << testtool::RequireTool("localedef").message();
    return {};
  }
  struct stat st {};
  if (::stat(("/usr/share/i18n/locales/" + name).c_str(), &st) != 0) {
    ADD_FAILURE() << "the locale source " << name << " is missing: install the Debian package locales";
    return {};
  }
  if (folder.empty()) folder = MakeTempDir("locale");
  const std::string out = folder + "/" + name + ".UTF-8";
  const std::string cmd = "localedef -i " + name + " -f UTF-8 '" + out + "' >/dev/null 2>&1";
  // A non-zero exit alone is not a failure: localedef can report warnings that way and still write
  // the locale, so LC_CTYPE decides.
  if (std::system(cmd.c_str()) != 0 && ::stat((out + "/LC_CTYPE").c_str(), &st) != 0) {
    ADD_FAILURE() << "localedef could not compile " << name << ".UTF-8";
    return {};
  }
  made[name] = true;
  return folder;
}

std::string GermanLocaleDir() { return CompiledLocaleDir("de_DE"); }

}  // namespace testenv
