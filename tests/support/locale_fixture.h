#pragma once
// A German locale ("de_DE.UTF-8", decimal comma) compiled into a private folder, for the
// tests that show a number text or parse that must not follow LC_NUMERIC.
#include <string>

namespace testenv {

// The folder holding the compiled locale (for LOCPATH); empty, with a failure naming the
// package, when it cannot be made. Compiled once per process.
std::string GermanLocaleDir();

}  // namespace testenv
