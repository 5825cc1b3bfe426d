// Numbers and case under the user's locale: the toolkit's start takes every locale category
// from the environment, and the program's number texts, parses and case mappings must be the
// same in every language all the same.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/platform/child_process.h"
#include "tests/support/locale_fixture.h"

namespace {

TEST(LocaleNumbers, TheToolkitsStartLeavesNumbersWithAPointAndCaseAsInEveryLanguage) {
  // Printed, printed wide, parsed, scanned wide, then towlower('I') and towupper('i'), in a
  // process whose environment asks for a decimal comma (German) or the dotless i (Turkish).
  for (const char* name : {"de_DE", "tr_TR"}) {
    const std::string locales = testenv::CompiledLocaleDir(name);
    ASSERT_FALSE(locales.empty());
    const std::map<std::string, std::string> env = {
        {"LOCPATH", locales}, {"LC_ALL", std::string(name) + ".UTF-8"}, {"QT_QPA_PLATFORM", "offscreen"}};
    testproc::Child child({"numbers"}, env);
    EXPECT_EQ(child.ReadLine(), "2.5 2.5 1500 250 69 49 C.UTF-8") << name;
  }
}

}  // namespace
