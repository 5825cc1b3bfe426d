#pragma once
// The editor's texts by "Section.Key": the chosen language's file from the Language folder
// beside the programs (shared with the viewer), then English, then the key itself. The
// built-in Korean file serves only when Korean is the chosen language.
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace editorlang {

struct LanguageInfo {
  std::wstring id;
  std::wstring name;
  std::wstring path;  // empty for the built-in entry
};

// Full key to its text; the texts live in a store that only grows, for the process's life.
using StringTable = std::unordered_map<std::wstring, const wchar_t*>;

struct State {
  std::vector<LanguageInfo> languages;
  StringTable current;
  StringTable fallback;
  std::wstring id = L"ko";
  std::wstring source = L"none";
  bool initialised = false;
  bool rtl = false;
};

// Files larger than this are refused.
constexpr std::size_t kMaxFileBytes = 4194304;
// The header is looked for in at most this many bytes of a file.
constexpr std::size_t kHeaderBytes = 65536;

// Once per process (later calls return at once): discovers the languages, chooses one
// (langArg, the viewer's Language setting, the system's language, English, Korean) and loads
// its table and the English one.
void Initialize(const wchar_t* langArg);
// The text of key: "" for a null or empty key, the key itself when no table has it. Valid for
// the life of the process.
const wchar_t* Lang(const wchar_t* key);
// The process's state (read-only after Initialize).
const State& Current();
// The chosen language is written right to left.
bool IsRtl();

// --- The parts, over a State of the caller's ---
// plat::ProgramFolder() + "/Language".
std::wstring LanguageFolder();
// The built-in entry, then every *.ini of folder with a valid header, sorted by id after the
// first; a file with an id already known gives that entry its path. Logs the count.
void DiscoverLanguages(State& state, const std::wstring& folder);
const LanguageInfo* FindLanguage(const State& state, const std::wstring& id);
std::size_t HeaderLength(const char* bytes, std::size_t length);
bool ReadLanguageHeader(const char* bytes, std::size_t length, std::wstring& id, std::wstring& name);
bool ParseLanguageFile(const char* bytes, std::size_t length, StringTable& table);
std::wstring Unescape(const std::wstring& text);
// "file:" + path, "resource" or "none".
std::wstring LoadTable(const State& state, const std::wstring& id, StringTable& table);
void LoadTables(State& state);
// Discovery, choice and loading; decision receives "--lang", "pellavo", "os" or "fallback".
void InitializeState(State& state, const std::wstring& folder, const wchar_t* langArg, std::wstring* decision);
const wchar_t* LookupIn(const State& state, const wchar_t* key);
// The system's language as a language id: the first of LANGUAGE, LC_ALL, LC_MESSAGES, LANG
// that is set (zh_TW and zh_HK zh-TW, other zh zh-CN, pt pt-BR, the other known languages
// their code, anything else en).
std::wstring SystemLanguageId();
// UTF-8 to wide text, each invalid sequence as U+FFFD.
std::wstring DecodeUtf8(const char* bytes, std::size_t length);

// The built-in Korean language file (resources/Language/ko.ini).
std::string_view BuiltinKoreanText();

}  // namespace editorlang
