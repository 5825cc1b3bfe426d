// The registry access of the editor's settings.
#include "editor/base/editor_settings.h"
#include "platform/folders/folders.h"
#include "platform/registry/registry.h"

namespace editorsettings {
namespace {

// Opens the key for one read and closes it on every way out of the reading function. A null key
// means it couldn't be opened, for instance before anything was ever written.
struct ReadKey {
  HKEY key = nullptr;
  ReadKey() {
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kEditorKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) key = nullptr;
  }
  ~ReadKey() {
    if (key) RegCloseKey(key);
  }
};

}  // namespace

// Creates the key when it doesn't exist yet. The caller must close the returned handle; null means
// failure.
HKEY OpenKeyForWrite() {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kEditorKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE | KEY_QUERY_VALUE,
                      nullptr, &key, nullptr) != ERROR_SUCCESS)
    return nullptr;
  return key;
}

// The output is written only after the type and size are checked, so a default the caller put
// there survives a failed read.
bool ReadDword(const wchar_t* name, DWORD& out) {
  ReadKey k;
  if (!k.key) return false;
  DWORD type = 0, value = 0, size = sizeof value;
  if (RegQueryValueExW(k.key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS) return false;
  if (type != REG_DWORD || size != sizeof value) return false;
  out = value;
  return true;
}

bool ReadString(const wchar_t* name, std::wstring& out) {
  ReadKey k;
  return k.key && ReadStringFrom(k.key, name, out);
}

bool ReadStringFrom(HKEY key, const wchar_t* name, std::wstring& out) {
  DWORD type = 0;
  std::vector<BYTE> data;
  if (plat::RegGetValue(key, name, type, data) != ERROR_SUCCESS) return false;
  if ((type != REG_SZ && type != REG_EXPAND_SZ) || data.size() < 2 || data.size() > 65536) return false;
  std::wstring text = plat::RegBytesToString(data.data(), data.size());
  // An empty stored text counts as missing, which leaves the caller's value untouched.
  if (text.empty()) return false;
  out = std::move(text);
  return true;
}

// A failure is not reported; the old value simply stays when the key can't be opened.
void WriteString(const wchar_t* name, const std::wstring& value) {
  HKEY key = OpenKeyForWrite();
  if (!key) return;
  plat::RegSetString(key, name, value, REG_SZ);
  RegCloseKey(key);
}

void WriteDword(const wchar_t* name, DWORD value) {
  HKEY key = OpenKeyForWrite();
  if (!key) return;
  plat::RegSetDword(key, name, value);
  RegCloseKey(key);
}

// Only composes a path and creates nothing. "/home/u/Pictures" gives "/home/u/Pictures/Pellavo",
// without doubling a slash already at the end; the data folder is the second choice, and empty
// means neither is known.
std::wstring DefaultSaveFolder() {
  const std::wstring pictures = plat::PicturesDir();
  if (!pictures.empty()) return pictures + (pictures.back() == L'/' ? L"" : L"/") + L"Pellavo";
  const std::wstring data = plat::LocalAppDataBase();
  if (!data.empty()) return data + (data.back() == L'/' ? L"" : L"/") + L"Pellavo/editor";
  return std::wstring();
}

}  // namespace editorsettings
