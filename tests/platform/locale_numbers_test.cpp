// Numbers under the user's locale: the toolkit's start takes every locale category from the
// environment, and the program's number texts and parses must keep their point all the same.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/platform/child_process.h"
#include "tests/support/locale_fixture.h"

namespace {

TEST(LocaleNumbers, TheToolkitsStartLeavesNumbersWithAPointAndTextInTheUsersLocale) {
  const std::string locales = testenv::GermanLocaleDir();
  ASSERT_FALSE(locales.empty());
  const std::map<std::string, std::string> german = {
      {"LOCPATH", locales}, {"LC_ALL", "de_DE.UTF-8"}, {"QT_QPA_PLATFORM", "offscreen"}};
  // Printed, printed wide, parsed, scanned wide: each with the point, in a process whose
  // environment asks for the decimal comma. The text category stays the user's.
  testproc::Child child({"numbers"}, german);
  EXPECT_EQ(child.ReadLine(), "2.5 2.5 1500 250 de_DE.UTF-8");
}

}  // namespace
