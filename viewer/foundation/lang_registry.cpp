/*
 * Asks the registry for a value's type and size first and for its data second, so data over the
 * limit is never fetched, and closes the key before converting the text.
 */
#include "viewer/foundation/lang_registry.h"

#include <vector>

#include "core/base/regsettings.h"
#include "platform/registry/registry.h"

namespace foundation {

bool ReadBoundedString(const wchar_t* name, size_t maxBytes, std::wstring& out) {
  out.clear();
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, regsettings::kProductKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD type = REG_NONE;
  DWORD size = 0;
  bool ok = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ &&
            size <= maxBytes;
  std::vector<BYTE> data;
  if (ok && size > 0) {
    data.assign(size, 0);
    DWORD got = size;
    // A value that grew since the size query no longer fits the buffer, so this call fails and the
    // value counts as unreadable.
    ok = RegQueryValueExW(key, name, nullptr, &type, data.data(), &got) == ERROR_SUCCESS && got <= maxBytes;
    data.resize(ok ? got : 0);
  }
  RegCloseKey(key);
  if (!ok) return false;
  out = plat::RegBytesToString(data.data(), data.size());
  const size_t nul = out.find(L'\0');
  if (nul != std::wstring::npos) out.resize(nul);
  return true;
}

}  // namespace foundation
