#pragma once
// The title of the file managers' entry: the language file's [Shell] text of ViewVerb (an
// archive) or OpenVerb (anything else), from the user's chosen language, else the locale's
// (de-DE, then de), else English, else the built-in text.
#include <string>
#include <string_view>

namespace vrellmenu {

std::wstring VerbTitle(bool archive);
// The [Shell] text of `key` found the same way; `builtIn` when no language file has it.
std::wstring ShellText(const std::wstring& key, const std::wstring& builtIn);

// 1 to 16 characters, each a-z, A-Z, 0-9 or '-'.
bool IsValidLanguageId(std::wstring_view id);
// The [Shell] value of `key` in <folder>/Language/<id>.ini (exact case; an empty value is
// missing); false when there is none.
bool LookupShellText(const std::wstring& folder, const std::wstring& languageId, const std::wstring& key,
                     std::wstring& out);
// A file of 1 byte to 4 MiB as text, its UTF-8 mark skipped; false when it gives no text.
bool ReadUtf8File(const std::wstring& path, std::wstring& out);
std::wstring TrimWhitespace(std::wstring_view text);
// The locale's name in the form "de-DE" (LC_ALL, LC_MESSAGES, LANG; codeset and modifier
// dropped); empty when none is set.
std::wstring LocaleName();

}  // namespace vrellmenu
