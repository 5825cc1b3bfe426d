#pragma once
// The date (resource 211) and location (resource 212) dialogs of the metadata edits: they show,
// parse and check the values; the caller performs the edit.
#include <string>

#include "platform/win/types.h"

namespace metadata {

// Registers templates 211 and 212 once per process.
void EnsureEditDialogTemplates();
// The coordinate in the edit `editId`: a decimal number in the C locale, blanks (U+0020) after
// it, and -limit <= value <= limit; false otherwise.
bool ReadCoordinate(HWND dialog, int editId, double limit, double& out);
// The same check of a text (at most its first 63 characters count).
bool ParseCoordinate(const std::wstring& text, double limit, double& out);
// A pasted "LAT, LON" or "LAT LON" pair (white space after the second number only).
bool SplitCoordinatePair(const std::wstring& text, double& first, double& second);
// "%.6f" in the C locale.
std::wstring FormatCoordinate(double value);
// The removal question: the file name in single quotes on its own line, the question and the
// backup remark; true only for Yes.
bool ConfirmRemoveGps(HWND dialog, const std::wstring& fileName);
std::wstring RemoveGpsQuestion(const std::wstring& fileName);

}  // namespace metadata
