#pragma once
// The freedesktop key files (desktop entries, mimeapps.list, thumbnailers, file-manager
// actions) kept as their raw lines, so that an edit changes only the lines it means to and
// every foreign group, line, comment, byte-order mark, line end and byte stays as it was.
#include <map>
#include <string>
#include <vector>

namespace shellreg {

struct KeyLine {
  std::string text;  // the line without its end
  std::string end;   // "\n", "\r\n" or "" (a last line without an end)
};

std::vector<KeyLine> SplitLines(const std::string& bytes);
std::string JoinLines(const std::vector<KeyLine>& lines);

// The group a line opens ("[Default Applications]" → "Default Applications"), a byte-order
// mark and blanks around it ignored; false for any other line.
bool GroupHeader(const std::string& text, std::string& group);
// "key = value" → key and value, blanks around both dropped; false for comments, blank lines,
// group headers and lines without '='.
bool SplitEntry(const std::string& text, std::string& key, std::string& value);

// Every group's entries (a group seen twice is one group; a key seen twice keeps its last value).
using KeyGroups = std::map<std::string, std::map<std::string, std::string>>;
KeyGroups ParseGroups(const std::string& bytes);

// A value's escapes ("\s", "\n", "\t", "\r", "\\") undone, and done for writing.
std::string UnescapeValue(const std::string& value);
std::string EscapeValue(const std::string& value);
// The ';'-separated items of a list value (the empty ones dropped).
std::vector<std::string> SplitList(const std::string& value);
// One argument of an Exec line, '%' doubled, and quoted as the desktop-entry rules ask only
// when it holds a reserved character (a blank, a quote, '$' …); the result is a value still
// to be escaped with EscapeValue.
std::string QuoteExecArgument(const std::string& argument);

}  // namespace shellreg
