#pragma once
// The numbers typed into the print dialog's edits.
#include <string>

namespace output::printmgr {

// The leading decimal number of the text's first 63 characters (after white space, with an
// optional sign; what follows it is ignored), clamped to [min, max]; the previous value, also
// clamped, when the text holds no number. A number of any length saturates instead of
// overflowing.
int ParseDialogInt(const std::wstring& text, int previous, int min, int max);

}  // namespace output::printmgr
