#pragma once
// Text lookup by "Section.Key" from the INI-like language files beside the program,
// with the Korean file built into the program as the always-complete language.
//
// Every pointer Lang returns stays valid for the rest of the process, also after a
// language switch: texts live in a list that is never freed, tables only point into it.
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace foundation {

// The text of `key` in the current language, else in the fallback language, else the key
// itself (the very pointer given). "" for a null or empty key. Allocates nothing.
const wchar_t* Lang(const wchar_t* key);
// The same for a narrow (ASCII) key literal. A missing key yields a wide copy of the key,
// made once per distinct key and kept for the process.
const wchar_t* Lang(const char* key);
inline const wchar_t* Lang(std::nullptr_t) { return L""; }

struct LanguageInfo {
  std::wstring id;
  std::wstring displayName;
  std::wstring filePath;
};

// Hashes and compares keys by their code points, so narrow and wide keys find the same entry.
struct KeyHash {
  using is_transparent = void;
  size_t operator()(std::wstring_view key) const noexcept;
  size_t operator()(std::string_view key) const noexcept;
};
struct KeyEqual {
  using is_transparent = void;
  bool operator()(std::wstring_view a, std::wstring_view b) const noexcept { return a == b; }
  bool operator()(std::string_view a, std::wstring_view b) const noexcept;
  bool operator()(std::wstring_view a, std::string_view b) const noexcept { return (*this)(b, a); }
};
using TextTable = std::unordered_map<std::wstring, const wchar_t*, KeyHash, KeyEqual>;

// Once per process: builds the language list, picks the language, loads the tables.
void Initialize();
// False when no listed language has this id or it is already current; otherwise switches,
// stores `Language` (unless settings writes are suppressed) and reloads the tables.
bool SetLanguage(const std::wstring& id);
// "App.FontName" of the current language; "맑은 고딕" when missing or empty.
const wchar_t* UiFontName();
const std::vector<LanguageInfo>& Languages();
const std::wstring& CurrentId();
// The program's folder followed by "\icons".
std::wstring ProgramIconsFolder();

// The pieces of the file format, usable on their own.
std::wstring_view TrimSpace(std::wstring_view text);
std::wstring Unescape(std::wstring_view value);
bool ParseLanguageText(const char* bytes, size_t length, TextTable& table);
bool LoadLanguageFile(const std::wstring& path, TextTable& table);
bool ReadLanguageHeader(const std::wstring& path, std::wstring& id, std::wstring& name);
const LanguageInfo* FindLanguage(const std::wstring& id);

// UTF-8 to wide text; every invalid sequence becomes U+FFFD.
std::wstring DecodeUtf8Replacing(std::string_view bytes);
// The language id of the user's UI language (LC_ALL, LC_MESSAGES, LANG): "de", "zh-TW"...
std::wstring UiLanguageId();
// The built-in Korean file (UTF-8 with byte-order mark).
std::string_view BuiltinKoreanText();

// Largest accepted language file, in bytes after the byte-order mark.
constexpr size_t kMaxLanguageFileBytes = 4u * 1024u * 1024u;

// Tests: forget the chosen language and look for language files in `folder` from now on
// (empty: the program's own Language folder). The text list is kept, as in a real run.
void ResetForTesting(const std::wstring& folder);

}  // namespace foundation
