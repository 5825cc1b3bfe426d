#pragma once
// The rules of the Text tool's font and size boxes that need no window: the font list's order,
// where a missing face goes into it, and the size typed into the size box.
#include <string>
#include <vector>

namespace edtoolbar {

// Equal names ignoring case, compared whole.
bool SameNoCaseName(const std::wstring& a, const std::wstring& b);
// Sorted in the user's case-blind order, neighbours equal but for case dropped (the first kept).
void SortFontNames(std::vector<std::wstring>& names);
// The index before which name goes in the sorted list (its size when nothing sorts after it).
std::size_t FontInsertPosition(const std::vector<std::wstring>& names, const std::wstring& name);
// The size of the text: leading spaces skipped, a decimal number clamped to 4..200; false when
// no digit was read.
bool ParseSizeText(const std::wstring& text, int& size);

}  // namespace edtoolbar
