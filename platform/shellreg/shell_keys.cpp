#include "platform/shellreg/shell_keys.h"

#include "platform/registry/registry.h"

namespace shellkeys {
namespace {

struct Key {
  HKEY key = nullptr;
  Key(const std::wstring& subKey, bool create) {
    if (create) {
      if (RegCreateKeyExW(HKEY_CURRENT_USER, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                          nullptr, &key, nullptr) != 0)
        key = nullptr;
    } else if (RegOpenKeyExW(HKEY_CURRENT_USER, subKey.c_str(), 0, KEY_ALL_ACCESS, &key) != 0) {
      key = nullptr;
    }
  }
  ~Key() {
    if (key) RegCloseKey(key);
  }
};

}  // namespace

std::vector<Value> Values(const std::wstring& subKey) {
  std::vector<Value> out;
  Key k(subKey, false);
  if (!k.key) return out;
  for (DWORD i = 0;; ++i) {
    wchar_t name[512];
    DWORD nameChars = 512, type = 0, size = 0;
    if (RegEnumValueW(k.key, i, name, &nameChars, nullptr, &type, nullptr, &size) != 0) break;
    Value v;
    v.name.assign(name, nameChars);
    std::vector<BYTE> data;
    DWORD t = 0;
    if (plat::RegGetValue(k.key, v.name.c_str(), t, data) != 0) continue;
    v.type = t;
    if (t == REG_SZ) v.text = plat::RegBytesToString(data.data(), data.size());
    if (t == REG_DWORD && data.size() == 4) v.dword = data[0] | (data[1] << 8) | (data[2] << 16) | (DWORD(data[3]) << 24);
    out.push_back(std::move(v));
  }
  return out;
}

std::vector<std::wstring> Subkeys(const std::wstring& subKey) {
  std::vector<std::wstring> out;
  Key k(subKey, false);
  if (!k.key) return out;
  for (DWORD i = 0;; ++i) {
    wchar_t name[512];
    DWORD nameChars = 512;
    if (RegEnumKeyExW(k.key, i, name, &nameChars, nullptr, nullptr, nullptr, nullptr) != 0) break;
    out.emplace_back(name, nameChars);
  }
  return out;
}

bool ReadString(const std::wstring& subKey, const wchar_t* name, std::wstring& text) {
  Key k(subKey, false);
  DWORD type = 0;
  return k.key && plat::RegGetString(k.key, name, text, &type) == 0 && type == REG_SZ;
}

bool ReadDword(const std::wstring& subKey, const wchar_t* name, DWORD& value) {
  Key k(subKey, false);
  if (!k.key) return false;
  std::vector<BYTE> data;
  DWORD type = 0;
  if (plat::RegGetValue(k.key, name, type, data) != 0 || type != REG_DWORD || data.size() != 4) return false;
  value = data[0] | (data[1] << 8) | (data[2] << 16) | (DWORD(data[3]) << 24);
  return true;
}

bool WriteString(const std::wstring& subKey, const wchar_t* name, const std::wstring& text, DWORD type) {
  Key k(subKey, true);
  if (!k.key) return false;
  if (type == REG_NONE) return RegSetValueExW(k.key, name, 0, REG_NONE, nullptr, 0) == 0;
  return plat::RegSetString(k.key, name, text, type) == 0;
}

bool WriteDword(const std::wstring& subKey, const wchar_t* name, DWORD value) {
  Key k(subKey, true);
  return k.key && plat::RegSetDword(k.key, name, value) == 0;
}

bool DeleteValue(const std::wstring& subKey, const wchar_t* name) {
  Key k(subKey, false);
  return k.key && RegDeleteValueW(k.key, name) == 0;
}

bool DeleteTree(const std::wstring& subKey) { return RegDeleteTreeW(HKEY_CURRENT_USER, subKey.c_str()) == 0; }

}  // namespace shellkeys
