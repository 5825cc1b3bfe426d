#pragma once
// Single values directly under HKCU\Software\Pellavo, the process-wide write
// suppression, and the resets of the stored configuration.
#include <cstddef>
#include <string>

#include "platform/win/types.h"

namespace regsettings {

// "Software\Pellavo", relative to HKEY_CURRENT_USER.
extern const wchar_t* const kProductKey;

bool ReadDword(const wchar_t* name, DWORD& out);
bool WriteDword(const wchar_t* name, DWORD value);
bool ReadString(const wchar_t* name, std::wstring& out);
bool WriteString(const wchar_t* name, const std::wstring& value);

void SuppressWrites();
bool WritesSuppressed();

bool DeleteMatchingValues(const wchar_t* subKey, const wchar_t* const* names, size_t nameCount,
                          const wchar_t* const* prefixes, size_t prefixCount, bool* remains);
bool ResetEditorSettings(const wchar_t* productKey);
bool ResetExplorerSettings(const wchar_t* productKey, bool keepWindowPlacement);
bool ResetAllSettings();

}  // namespace regsettings
