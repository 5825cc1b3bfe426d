// Discovery of the installed languages, the choice at start and the lookup.
#include "editor/base/editor_lang.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "editor/base/editor_log.h"
#include "platform/folders/folders.h"
#include "platform/fs/read_open.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"

namespace editorlang {
namespace {

// The object is never deleted, so code that runs during static destruction can still look up
// texts.
State& Global() {
  static auto* state = new State();
  return *state;
}

// The whole of a regular file of 1..kMaxFileBytes bytes.
bool ReadWhole(const std::wstring& path, std::vector<std::uint8_t>& out) {
  out.clear();
  int fd = -1;
  struct stat st;
  if (plat::OpenRegularForRead(plat::PathToOs(path), &fd, &st) != plat::ReadOpen::Ok) return false;
  // The size is checked before the buffer is sized from it, so an oversized file costs no memory.
  if (st.st_size < 1 || static_cast<std::uint64_t>(st.st_size) > kMaxFileBytes) {
    close(fd);
    return false;
  }
  out.resize(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  while (got < out.size()) {
    const ssize_t n = read(fd, out.data() + got, out.size() - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  close(fd);
  // The file may have shrunk since its size was taken or a read may have failed; the bytes that
  // did arrive are kept, and only an empty result counts as failure.
  out.resize(got);
  return !out.empty();
}

// The registry value Language under HKCU\Software\Pellavo, as its 126-byte buffer holds it.
std::wstring ViewerLanguage() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Pellavo", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return {};
  DWORD type = 0;
  std::vector<BYTE> data;
  const LSTATUS rc = plat::RegGetValue(key, L"Language", type, data);
  RegCloseKey(key);
  // A value of another type or above 126 bytes reads as empty, which InitializeState treats as no
  // choice made.
  if (rc != ERROR_SUCCESS || type != REG_SZ || data.size() > 126) return {};
  return plat::RegBytesToString(data.data(), data.size());
}

// Only A to Z change, so the result does not depend on the process locale, unlike towlower.
std::wstring LowerAscii(std::wstring s) {
  for (wchar_t& c : s) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return s;
}

}  // namespace

// Reduces the first non-empty locale variable to one of the editor's ids. "ko_KR.UTF-8" gives code
// "ko"; "C" or an unlisted language gives "en".
std::wstring SystemLanguageId() {
  std::wstring value;
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (plat::GetEnv(name, value) && !value.empty()) break;
    value.clear();
  }
  // LANGUAGE is a list; its first entry counts. The code ends at the territory, code set or modifier.
  value = value.substr(0, value.find(L':'));
  const std::wstring code = LowerAscii(value.substr(0, value.find_first_of(L"_-.@")));
  const std::size_t sep = value.find_first_of(L"_-");
  // For "zh_TW.UTF-8" the separator is at 2 and the dot at 5, so 5 - 2 - 1 = 2 characters remain,
  // "tw", and the id becomes zh-TW. Without a dot or modifier the count is huge and substr takes
  // the rest.
  const std::wstring territory =
      sep == std::wstring::npos ? std::wstring() : LowerAscii(value.substr(sep + 1, value.find_first_of(L".@", sep) - sep - 1));
  if (code == L"zh") return territory == L"tw" || territory == L"hk" ? L"zh-TW" : L"zh-CN";
  if (code == L"pt") return L"pt-BR";
  static const wchar_t* const kKnown[] = {L"ar", L"de", L"es", L"fr", L"it", L"ja", L"ko", L"nl", L"pl",
                                          L"ru", L"th", L"tr", L"id", L"vi", L"hi", L"bn"};
  for (const wchar_t* k : kKnown) {
    if (code == k) return k;
  }
  return L"en";
}

std::wstring LanguageFolder() { return plat::ProgramFolder() + L"/Language"; }

void DiscoverLanguages(State& state, const std::wstring& folder) {
  state.languages.clear();
  // Korean is built in, so it is listed even with no language folder. Its empty path tells
  // LoadTable there is no file, and its place at index 0 is relied on by the sort below.
  state.languages.push_back(LanguageInfo{L"ko", L"한국어", L""});
  int counted = 0;
  std::vector<std::string> names;
  const std::string dir = plat::PathToOs(folder);
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".ini") == 0) names.push_back(name);
    }
    closedir(d);
  }
  // Enumerated by name, so which of two files with one id wins does not depend on the folder's order.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = dir + "/" + name;
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || static_cast<std::uint64_t>(st.st_size) > kMaxFileBytes) continue;
    std::vector<std::uint8_t> head;
    // Only the head of each file is read, enough for its id and display name; the table is parsed
    // later for the chosen language alone.
    if (!plat::ReadRegularFileHead(path, kHeaderBytes, head)) continue;
    std::wstring id, display;
    if (!ReadLanguageHeader(reinterpret_cast<const char*>(head.data()), head.size(), id, display)) continue;
    ++counted;
    const std::wstring widePath = plat::PathFromOs(path);
    auto known = std::find_if(state.languages.begin(), state.languages.end(),
                              [&](const LanguageInfo& l) { return l.id == id; });
    if (known != state.languages.end()) {
      // For a repeated id the later file name wins, but the first display name stays: if a.ini and
      // b.ini both say "de", the path is b.ini and the name is from a.ini. A file with id "ko"
      // replaces the built-in text in the same way.
      known->path = widePath;
    } else {
      state.languages.push_back(LanguageInfo{id, display, widePath});
    }
  }
  // Starting at the second entry keeps Korean first; the others follow by id.
  std::sort(state.languages.begin() + 1, state.languages.end(),
            [](const LanguageInfo& a, const LanguageInfo& b) { return a.id < b.id; });
  std::wstring shown = folder;
  if (shown.empty() || shown.back() != L'/') shown += L'/';
  editorlog::Log(L"[Lang] 언어 파일 %d개 (%s)", counted, shown.c_str());
}

// Ids must match exactly, case included. The pointer refers into state.languages and is void once
// that vector changes.
const LanguageInfo* FindLanguage(const State& state, const std::wstring& id) {
  for (const LanguageInfo& l : state.languages) {
    if (l.id == id) return &l;
  }
  return nullptr;
}

// Tries the installed file, then for "ko" the built-in text, and returns which one filled the
// table. With "none" the table is empty, and lookups go on to the fallback or the key.
std::wstring LoadTable(const State& state, const std::wstring& id, StringTable& table) {
  table.clear();
  const LanguageInfo* info = FindLanguage(state, id);
  if (info && !info->path.empty()) {
    std::vector<std::uint8_t> bytes;
    if (ReadWhole(info->path, bytes) &&
        ParseLanguageFile(reinterpret_cast<const char*>(bytes.data()), bytes.size(), table))
      return L"file:" + info->path;
    // A parse that failed may have left entries behind; they must not mix with the next source.
    table.clear();
  }
  if (id == L"ko") {
    const std::string_view builtin = BuiltinKoreanText();
    if (ParseLanguageFile(builtin.data(), builtin.size(), table)) return L"resource";
    table.clear();
  }
  return L"none";
}

void LoadTables(State& state) {
  state.rtl = state.id == L"ar" || state.id == L"he" || state.id == L"fa" || state.id == L"ur";
  state.source = LoadTable(state, state.id, state.current);
  state.fallback.clear();
  // English needs no second copy of itself as fallback, so for "en" that table stays empty.
  if (state.id != L"en") LoadTable(state, L"en", state.fallback);
}

void InitializeState(State& state, const std::wstring& folder, const wchar_t* langArg, std::wstring* decision) {
  state.initialised = true;
  DiscoverLanguages(state, folder);
  const std::wstring viewer = ViewerLanguage();
  const std::wstring system = SystemLanguageId();
  std::wstring why;
  // The null test must come first, because FindLanguage builds a string from the pointer. Each
  // candidate counts only if it was discovered: with --lang=sv and no such file, the choice passes
  // on to the viewer's language, then the system's.
  if (langArg && *langArg && FindLanguage(state, langArg)) {
    state.id = langArg;
    why = L"--lang";
  } else if (!viewer.empty() && FindLanguage(state, viewer)) {
    state.id = viewer;
    why = L"pellavo";
  } else if (FindLanguage(state, system)) {
    state.id = system;
    why = L"os";
  } else {
    // "ko" needs no check, since DiscoverLanguages always lists it.
    state.id = FindLanguage(state, L"en") ? L"en" : L"ko";
    why = L"fallback";
  }
  LoadTables(state);
  if (decision) *decision = why;
}

void Initialize(const wchar_t* langArg) {
  State& state = Global();
  // Later calls change nothing, even with another langArg.
  if (state.initialised) return;
  std::wstring decision;
  InitializeState(state, LanguageFolder(), langArg, &decision);
  editorlog::Log(L"[Lang] 언어=%s 결정=%s 출처=%s 키=%u 폴백키=%u 목록=%u rtl=%d", state.id.c_str(), decision.c_str(),
                 state.source.c_str(), static_cast<unsigned>(state.current.size()),
                 static_cast<unsigned>(state.fallback.size()), static_cast<unsigned>(state.languages.size()),
                 state.rtl ? 1 : 0);
}

// A key missing from both tables comes back as the caller's own pointer, so that result lives only
// as long as the key does. An entry found in the current table is used even if its text is empty.
const wchar_t* LookupIn(const State& state, const wchar_t* key) {
  if (!key || !*key) return L"";
  const std::wstring k(key);
  auto it = state.current.find(k);
  if (it != state.current.end()) return it->second;
  it = state.fallback.find(k);
  if (it != state.fallback.end()) return it->second;
  return key;
}

const wchar_t* Lang(const wchar_t* key) { return LookupIn(Global(), key); }

const State& Current() { return Global(); }

bool IsRtl() { return Global().rtl; }

}  // namespace editorlang
