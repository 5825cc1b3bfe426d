#pragma once
// Shared helpers of the metadata suites: files written below the test's root and the
// pellavo-meta tool's output.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/locale_fixture.h"

namespace metafix {

using testenv::GermanLocaleDir;

// Writes `bytes` to a new file below the test root and answers its path.
std::string WriteTemp(const std::string& name, const std::vector<std::uint8_t>& bytes);
std::string WriteTemp(const std::string& name, const std::string& bytes);

// A UTF-8 wide-text helper for expectations.
std::wstring W(const std::string& utf8);
std::string Narrow(const std::wstring& text);

}  // namespace metafix
