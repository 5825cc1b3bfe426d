#pragma once
// The registry records of the shell registration (under HKCU\Software\Pellavo): small
// helpers over the registry layer for one key's values and subkeys.
#include <string>
#include <vector>

#include "platform/win/types.h"

namespace shellkeys {

struct Value {
  std::wstring name;
  DWORD type = 0;
  std::wstring text;  // REG_SZ data; empty for other types
  DWORD dword = 0;    // REG_DWORD data
};

// Values and subkey names of `subKey` (relative to HKEY_CURRENT_USER); empty when it is missing.
std::vector<Value> Values(const std::wstring& subKey);
std::vector<std::wstring> Subkeys(const std::wstring& subKey);
bool ReadString(const std::wstring& subKey, const wchar_t* name, std::wstring& text);
bool ReadDword(const std::wstring& subKey, const wchar_t* name, DWORD& value);
bool WriteString(const std::wstring& subKey, const wchar_t* name, const std::wstring& text, DWORD type = 1);
bool WriteDword(const std::wstring& subKey, const wchar_t* name, DWORD value);
bool DeleteValue(const std::wstring& subKey, const wchar_t* name);
bool DeleteTree(const std::wstring& subKey);

}  // namespace shellkeys
