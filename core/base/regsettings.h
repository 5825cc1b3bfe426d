#pragma once
// Single values directly under HKCU\Software\Pellavo, the process-wide write
// suppression, and the resets of the stored configuration.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/types.h"

namespace regsettings {

// "Software\Pellavo", relative to HKEY_CURRENT_USER.
extern const wchar_t* const kProductKey;

bool ReadDword(const wchar_t* name, DWORD& out);
bool WriteDword(const wchar_t* name, DWORD value);
bool ReadString(const wchar_t* name, std::wstring& out);
bool WriteString(const wchar_t* name, const std::wstring& value);

// REG_BINARY values of up to 65536 bytes; WriteBinary is suppressed like the others.
bool ReadBinary(const wchar_t* name, std::vector<std::uint8_t>& out);
bool WriteBinary(const wchar_t* name, const void* data, size_t size);
// Secrets at rest: the UTF-16 text (no NUL) protected for the current user, as REG_BINARY.
// With acceptClearText a REG_SZ of that name (a key stored in clear by older versions) is
// taken as it is. False, with `out` unchanged, when nothing acceptable is stored.
bool ReadProtectedString(const wchar_t* name, std::wstring& out, bool acceptClearText);
bool WriteProtectedString(const wchar_t* name, const std::wstring& value);

void SuppressWrites();
bool WritesSuppressed();

bool DeleteMatchingValues(const wchar_t* subKey, const wchar_t* const* names, size_t nameCount,
                          const wchar_t* const* prefixes, size_t prefixCount, bool* remains);
bool ResetEditorSettings(const wchar_t* productKey);
bool ResetExplorerSettings(const wchar_t* productKey, bool keepWindowPlacement);
bool ResetAllSettings();

// Owns a named mutex for a scope: releases it when owned, then closes the handle.
struct ScopedMutex {
  HANDLE handle = nullptr;
  bool owned = false;
  ScopedMutex() = default;
  ScopedMutex(const ScopedMutex&) = delete;
  ScopedMutex& operator=(const ScopedMutex&) = delete;
  ~ScopedMutex();
};

}  // namespace regsettings
