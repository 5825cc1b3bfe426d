#pragma once
// Locales compiled into a private folder, for the tests of number texts, parses and case
// mappings that must not follow the user's locale: "de_DE.UTF-8" (decimal comma) and
// "tr_TR.UTF-8" (the dotless i).
#include <string>

namespace testenv {

// The folder holding "<name>.UTF-8" compiled from the locale source `name` (for LOCPATH);
// empty, with a failure naming the package, when it cannot be made. Each locale is compiled
// once per process, all into one folder.
std::string CompiledLocaleDir(const std::string& name);

// CompiledLocaleDir("de_DE").
std::string GermanLocaleDir();

}  // namespace testenv
