#pragma once
// The explorer's REG_DWORD values under HKCU\Software\Pellavo\Explorer, and the frame's saved
// placement among them.
#include <string>
#include <utility>
#include <vector>

#include "platform/win/types.h"

namespace explorer {

// A value under the Explorer key; false when the key or a REG_DWORD of that name is missing.
bool ReadExplorerDword(const wchar_t* valueName, DWORD& out);

// A REG_SZ under the Explorer key with its terminating NUL, the key made when missing; nothing
// while writes are suppressed.
void WriteExplorerString(const wchar_t* valueName, const std::wstring& text);
// Several REG_SZ values (name, text) under the Explorer key in one write of the store, the key
// made when missing; nothing while writes are suppressed.
void WriteExplorerStrings(const std::vector<std::pair<std::wstring, std::wstring>>& values);

// The frame's rectangle as saved, in workspace coordinates (relative to the primary monitor's
// work area). `positioned` is clear when WindowX or WindowY is missing: the frame is then
// centred. `maximized` is WindowMaximized != 0.
struct SavedPlacement {
  LONG x = 0, y = 0, width = 0, height = 0;
  bool positioned = false;
  bool maximized = false;
};
// False when WindowW or WindowH is missing or below 400 × 300 (compared as unsigned values).
bool ReadSavedPlacementValues(SavedPlacement& out);
// Writes the five values; nothing while writes are suppressed.
void WriteSavedPlacementValues(const SavedPlacement& placement);

// A REG_DWORD under HKCU\Software\Pellavo\Explorer, the key made when missing; nothing while
// writes are suppressed.
void WriteExplorerDword(const wchar_t* valueName, int value);
// The REG_SZ value under the Explorer key; empty when missing or of another type.
std::wstring ReadExplorerString(const wchar_t* valueName);
// The REG_SZ values of these names under the Explorer key, in their order, read through one
// opening of the key; each empty when missing or of another type.
std::vector<std::wstring> ReadExplorerStrings(const std::vector<std::wstring>& valueNames);
}  // namespace explorer
