/*
 * Each helper opens the product key for the current user, acts on one named value and closes the
 * key again, so no handle is held between calls.
 */
#pragma once
// Direct access to the values under HKCU\Software\Pellavo for the tests' set-up and checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/regsettings.h"
#include "platform/registry/registry.h"

namespace testreg {

// A missing key or value passes silently, so tests can call this before anything was written.
inline void Delete(const wchar_t* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, regsettings::kProductKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
    RegDeleteValueW(key, name);
    RegCloseKey(key);
  }
}

inline void SetString(const wchar_t* name, const std::wstring& value) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  // Creates the key if absent, otherwise opens it; a failed ASSERT_EQ returns from this void
  // helper only, and the calling test runs on.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, regsettings::kProductKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_WRITE, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  const std::vector<BYTE> bytes = plat::RegStringBytes(value);
  RegSetValueExW(key, name, 0, REG_SZ, bytes.data(), static_cast<DWORD>(bytes.size()));
  RegCloseKey(key);
}

// False when the value is absent.
inline bool GetString(const wchar_t* name, std::wstring& value) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, regsettings::kProductKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  // Kept in a local so the key is closed on failure too.
  const bool ok = plat::RegGetString(key, name, value) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}

}  // namespace testreg
