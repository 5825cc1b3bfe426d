#include "archive/common/password_buffer.h"

#include <cwchar>
#include <vector>

namespace VrellZip {

bool PasswordFromCallback(const std::function<int32_t(wchar_t* buffer, size_t capacity)>& ask, std::wstring& out) {
  std::vector<wchar_t> buffer(kPasswordBufferChars, 0);
  try {
    if (ask(buffer.data(), buffer.size()) != 0) return false;
  } catch (...) {
    return false;
  }
  // A password that fills the buffer has no NUL: it is taken whole.
  out.assign(buffer.data(), wcsnlen(buffer.data(), buffer.size()));
  return true;
}

}  // namespace VrellZip
