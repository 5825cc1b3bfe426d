#pragma once
// The per-user registry: a typed key/value tree under HKEY_CURRENT_USER, with the
// Win32 calls the rest of Pellavo makes. The tree lives in one SQLite store under
// plat::ConfigDir(), so every write is atomic and visible to other processes at once.
//
// Key paths and value names compare without regard to ASCII case and keep the
// spelling they were created with. String data (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ)
// is UTF-16LE bytes, exactly as the callers size it; use the helpers at the end of this
// header to go between those bytes and std::wstring.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/win/types.h"

using REGSAM = DWORD;

// Predefined root. Only the current user's tree exists.
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001u)))

// Value types.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

// Access rights of a key handle.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// Options and dispositions of RegCreateKeyExW.
constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_OPTION_VOLATILE = 1;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Store failures (beside the common codes of types.h).
constexpr DWORD ERROR_BADKEY = 1010;
constexpr DWORD ERROR_REGISTRY_CORRUPT = 1015;
constexpr DWORD ERROR_REGISTRY_IO_FAILED = 1016;
constexpr DWORD ERROR_KEY_DELETED = 1018;

// Sizes are in bytes for data, in characters (wchar_t) for names; a name buffer's
// size counts its terminating NUL on input and excludes it on output.
LSTATUS RegOpenKeyExW(HKEY key, const wchar_t* subKey, DWORD options, REGSAM access, HKEY* result);
LSTATUS RegCreateKeyExW(HKEY key, const wchar_t* subKey, DWORD reserved, wchar_t* keyClass,
                        DWORD options, REGSAM access, void* securityAttributes, HKEY* result,
                        DWORD* disposition);
LSTATUS RegCloseKey(HKEY key);

LSTATUS RegQueryValueExW(HKEY key, const wchar_t* valueName, DWORD* reserved, DWORD* type,
                         BYTE* data, DWORD* dataSize);
LSTATUS RegSetValueExW(HKEY key, const wchar_t* valueName, DWORD reserved, DWORD type,
                       const BYTE* data, DWORD dataSize);
LSTATUS RegDeleteValueW(HKEY key, const wchar_t* valueName);

// Fails with ERROR_ACCESS_DENIED when the key still has subkeys.
LSTATUS RegDeleteKeyW(HKEY key, const wchar_t* subKey);
// Deletes subKey with everything below it; with a null subKey, empties `key` itself.
LSTATUS RegDeleteTreeW(HKEY key, const wchar_t* subKey);

// Values enumerate in the order they were first created, subkeys by name.
LSTATUS RegEnumValueW(HKEY key, DWORD index, wchar_t* name, DWORD* nameChars, DWORD* reserved,
                      DWORD* type, BYTE* data, DWORD* dataSize);
LSTATUS RegEnumKeyExW(HKEY key, DWORD index, wchar_t* name, DWORD* nameChars, DWORD* reserved,
                      wchar_t* keyClass, DWORD* classChars, void* lastWriteTime);
LSTATUS RegQueryInfoKeyW(HKEY key, wchar_t* keyClass, DWORD* classChars, DWORD* reserved,
                         DWORD* subKeys, DWORD* maxSubKeyChars, DWORD* maxClassChars,
                         DWORD* values, DWORD* maxValueNameChars, DWORD* maxValueBytes,
                         DWORD* securityDescriptorBytes, void* lastWriteTime);

namespace plat {

// The UTF-16LE bytes of a registry string, with its terminating NUL ("a" -> 4 bytes).
std::vector<BYTE> RegStringBytes(std::wstring_view text);
// REG_MULTI_SZ bytes: each string with its NUL, then one more NUL.
std::vector<BYTE> RegMultiStringBytes(const std::vector<std::wstring>& items);
// Text of registry string bytes: cut at the first NUL; an odd last byte is dropped.
std::wstring RegBytesToString(const BYTE* data, size_t size);
std::vector<std::wstring> RegBytesToMultiString(const BYTE* data, size_t size);

// Convenience wrappers over the calls above.
LSTATUS RegSetString(HKEY key, const wchar_t* name, std::wstring_view text, DWORD type = REG_SZ);
LSTATUS RegSetDword(HKEY key, const wchar_t* name, DWORD value);
LSTATUS RegSetQword(HKEY key, const wchar_t* name, QWORD value);
// Sets several string values (name, text) of one key in one write of the store: all of them or,
// on a failure, none. ERROR_INVALID_PARAMETER for a type other than REG_SZ or REG_EXPAND_SZ or an
// over-long name, before anything is written.
LSTATUS RegSetStrings(HKEY key, const std::vector<std::pair<std::wstring, std::wstring>>& values,
                      DWORD type = REG_SZ);
// Reads a REG_SZ or REG_EXPAND_SZ value (type in *type when given); ERROR_INVALID_DATA
// for another type.
LSTATUS RegGetString(HKEY key, const wchar_t* name, std::wstring& text, DWORD* type = nullptr);
// Reads any value's type and bytes.
LSTATUS RegGetValue(HKEY key, const wchar_t* name, DWORD& type, std::vector<BYTE>& data);

// Where the store lives: <plat::ConfigDir()>/registry.db.
std::wstring RegistryStorePath();

}  // namespace plat
