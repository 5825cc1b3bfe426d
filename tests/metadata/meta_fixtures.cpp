/*
 * Puts test bytes on disk in binary mode and converts between UTF-8 and wide text; the vector
 * overload copies into a string and ends in the string one.
 */
#include "tests/metadata/meta_fixtures.h"

#include <fstream>

#include "platform/text/text.h"
#include "tests/support/test_env.h"

namespace metafix {

std::string WriteTemp(const std::string& name, const std::string& bytes) {
  const std::string path = testenv::MakeTempDir("meta") + "/" + name;
  // The unnamed stream dies with this statement, so the file is closed before its path is
  // returned.
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::string WriteTemp(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  return WriteTemp(name, std::string(bytes.begin(), bytes.end()));
}

std::wstring W(const std::string& utf8) { return plat::Utf8ToWide(utf8); }
std::string Narrow(const std::wstring& text) { return plat::WideToUtf8(text); }

}  // namespace metafix
