/*
 * Reads and writes the explorer's per-user registry values, DWORDs and strings, under one key.
 * Readers treat a missing key, a missing value and a wrong type alike, as absent, and writers drop
 * the write while regsettings::WritesSuppressed() holds. A key handle lives only within one call,
 * so nothing is shared between calls. The placement functions are built on the DWORD pair, and the
 * single-string functions on the list forms.
 */
#include "viewer/explorer/explorer_settings.h"

#include "core/base/regsettings.h"
#include "platform/registry/registry.h"
#include "viewer/explorer/explorer_frame.h"

namespace explorer {

constexpr const wchar_t* kExplorerKey = L"Software\\Pellavo\\Explorer";

// `out` is assigned only on success, so a caller's preset default survives a missing value,
// another type or a size other than four bytes.
bool ReadExplorerDword(const wchar_t* valueName, DWORD& out) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kExplorerKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  DWORD type = 0, value = 0, size = sizeof value;
  const bool ok = RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
                      ERROR_SUCCESS &&
                  type == REG_DWORD && size == sizeof value;
  RegCloseKey(key);
  if (ok) out = value;
  return ok;
}

void WriteExplorerDword(const wchar_t* valueName, int value) {
  if (regsettings::WritesSuppressed()) return;
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kExplorerKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr,
                      &key, nullptr) != ERROR_SUCCESS)
    return;
  // A negative coordinate survives the round trip: -8 is stored as 0xFFFFFFF8, and
  // ReadSavedPlacementValues casts it back to a LONG of -8.
  const DWORD v = static_cast<DWORD>(value);
  RegSetValueExW(key, valueName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
  RegCloseKey(key);
}

void WriteExplorerString(const wchar_t* valueName, const std::wstring& text) {
  WriteExplorerStrings({{valueName, text}});
}

void WriteExplorerStrings(const std::vector<std::pair<std::wstring, std::wstring>>& values) {
  if (regsettings::WritesSuppressed() || values.empty()) return;
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kExplorerKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr,
                      &key, nullptr) != ERROR_SUCCESS)
    return;
  plat::RegSetStrings(key, values, REG_SZ);
  RegCloseKey(key);
}

// `maximized` is filled in even when the result is false; the other fields then keep what they
// held.
bool ReadSavedPlacementValues(SavedPlacement& out) {
  DWORD maximized = 0, w = 0, h = 0, x = 0, y = 0;
  out.maximized = ReadExplorerDword(L"WindowMaximized", maximized) && maximized != 0;
  if (!ReadExplorerDword(L"WindowW", w) || !ReadExplorerDword(L"WindowH", h)) return false;
  // Widths and heights past what a screen can hold read as invalid, like the small ones.
  if (w < 400 || h < 300 || w > 0x7FFFFFFF || h > 0x7FFFFFFF) return false;
  out.width = static_cast<LONG>(w);
  out.height = static_cast<LONG>(h);
  // A position needs both coordinates: with only one stored, `positioned` is false and both x and
  // y become 0.
  out.positioned = ReadExplorerDword(L"WindowX", x) && ReadExplorerDword(L"WindowY", y);
  out.x = out.positioned ? static_cast<LONG>(x) : 0;
  out.y = out.positioned ? static_cast<LONG>(y) : 0;
  return true;
}

void WriteSavedPlacementValues(const SavedPlacement& p) {
  WriteExplorerDword(L"WindowX", static_cast<int>(p.x));
  WriteExplorerDword(L"WindowY", static_cast<int>(p.y));
  WriteExplorerDword(L"WindowW", static_cast<int>(p.width));
  WriteExplorerDword(L"WindowH", static_cast<int>(p.height));
  WriteExplorerDword(L"WindowMaximized", p.maximized ? 1 : 0);
}

std::wstring ReadExplorerString(const wchar_t* valueName) {
  // front() is valid even when the key cannot be opened, because the list form returns one entry
  // per name in every case.
  return std::move(ReadExplorerStrings({valueName}).front());
}

std::vector<std::wstring> ReadExplorerStrings(const std::vector<std::wstring>& valueNames) {
  std::vector<std::wstring> out(valueNames.size());
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, explorer::kExplorerKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return out;
  for (size_t i = 0; i < valueNames.size(); ++i) {
    std::wstring text;
    DWORD type = REG_NONE;
    if (plat::RegGetString(key, valueNames[i].c_str(), text, &type) == ERROR_SUCCESS && type == REG_SZ)
      out[i] = std::move(text);
  }
  RegCloseKey(key);
  return out;
}

}  // namespace explorer
