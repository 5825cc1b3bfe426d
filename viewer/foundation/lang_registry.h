#pragma once
// Reading a REG_SZ under HKCU\Software\Pellavo into a buffer of fixed size, as the
// language choice and the key bindings do: a value that does not fit counts as absent.
#include <cstddef>
#include <string>

namespace foundation {

// True when `name` is a REG_SZ whose data (UTF-16 units with its NUL) fits in `maxBytes`;
// `out` receives the text up to its first NUL.
bool ReadBoundedString(const wchar_t* name, size_t maxBytes, std::wstring& out);

}  // namespace foundation
