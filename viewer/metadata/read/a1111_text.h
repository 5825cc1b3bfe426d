#pragma once
// The plain-text form of generation parameters ("A1111"): a prompt, a "Negative prompt:" line
// and a "Steps:" settings line of comma-separated "key: value" pairs, sometimes followed by
// one pair a line.
#include <cstddef>
#include <string>
#include <vector>

namespace metadata {

struct ExifInfo;

// Splits `text` into sdPrompt, sdNegative and the rows of sdParams and sets hasSd; false,
// changing nothing, when the text has neither a settings line nor a negative-prompt line.
// sdTool is the caller's to set.
bool ParseA1111Text(const std::wstring& text, ExifInfo& out);

// The rows of one settings line: pieces cut at commas outside double quotes.
void ParseA1111SettingsLine(const std::wstring& line, ExifInfo& out);

// Lines [first, last) trimmed and joined by LF, with LF removed from both ends.
std::wstring JoinPromptLines(const std::vector<std::wstring>& lines, std::size_t first, std::size_t last);

}  // namespace metadata
