#pragma once
// The buffer a caller's password callback writes into: 512 zeroed characters; the
// password is its text up to the first NUL, all 512 characters when there is none.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace VrellZip {

constexpr size_t kPasswordBufferChars = 512;

// Calls ask with the buffer and its capacity; a return of 0 means it wrote a password,
// which lands in out. Any other return, or an exception, gives false.
bool PasswordFromCallback(const std::function<int32_t(wchar_t* buffer, size_t capacity)>& ask, std::wstring& out);

}  // namespace VrellZip
