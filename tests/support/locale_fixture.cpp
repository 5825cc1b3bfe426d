#include "tests/support/locale_fixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"

namespace testenv {

std::string GermanLocaleDir() {
  static std::string dir;
  static bool tried = false;
  if (tried) {
    if (dir.empty()) ADD_FAILURE() << "no German locale could be compiled";
    return dir;
  }
  tried = true;
  if (!testtool::RequireTool("localedef")) {
    ADD_FAILURE() << testtool::RequireTool("localedef").message();
    return dir;
  }
  struct stat st {};
  if (::stat("/usr/share/i18n/locales/de_DE", &st) != 0) {
    ADD_FAILURE() << "the locale source de_DE is missing: install the Debian package locales";
    return dir;
  }
  const std::string out = MakeTempDir("locale");
  const std::string cmd = "localedef -i de_DE -f UTF-8 '" + out + "/de_DE.UTF-8' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0 && ::stat((out + "/de_DE.UTF-8/LC_NUMERIC").c_str(), &st) != 0) {
    ADD_FAILURE() << "localedef could not compile de_DE.UTF-8";
    return dir;
  }
  dir = out;
  return dir;
}

}  // namespace testenv
