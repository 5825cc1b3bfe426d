/*
 * Builds the table of interface texts for the chosen language and answers key lookups from it.
 * Initialize lists the languages, picks one and loads its texts; until it has run, the tables are
 * empty and a lookup hands back the key itself. A lookup tries the current language, then English,
 * then falls back to the key. SetLanguage repeats only the loading step, on the list built
 * earlier. The tables hold bare pointers to strings that are kept for the life of the process, so
 * text handed out before a switch stays readable, though still in the old language.
 */
#include "viewer/foundation/lang.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <forward_list>
#include <mutex>

#include "core/base/fnv1a.h"
#include "core/base/perf_log.h"
#include "core/base/regsettings.h"
#include "platform/folders/folders.h"
#include "platform/fs/read_open.h"
#include "platform/text/ini_value.h"
#include "platform/text/text.h"
#include "viewer/foundation/lang_registry.h"

namespace foundation {
namespace {

constexpr const wchar_t* kDefaultFontName = L"맑은 고딕";
constexpr const wchar_t* kKoreanName = L"한국어";
// REG_SZ `Language` is read into a buffer of this many bytes (NUL included).
constexpr size_t kLanguageValueMaxBytes = 126;
// Limits only the search for Id and Name: a language file whose [Language] entries lie beyond this
// point is not listed.
constexpr size_t kHeaderScanBytes = 65536;

// Every text any table ever pointed at; never freed, so returned pointers never dangle.
std::forward_list<std::wstring>& TextList() {
  // Allocated and never deleted, so the texts outlive static destruction at exit. The list must
  // keep its nodes in place: a container that moves its strings could invalidate c_str() pointers,
  // above all for short strings stored inside the object.
  static auto* list = new std::forward_list<std::wstring>();
  return *list;
}

// The starting id "ko" matches the entry BuildLanguageList always adds. No lock guards this state;
// the mutexes in this code cover only the kept strings, so loading or switching must not overlap
// with lookups.
struct State {
  std::vector<LanguageInfo> languages;
  std::wstring currentId = L"ko";
  TextTable current;
  TextTable fallback;
  bool initialised = false;
  std::wstring folderOverride;
};

State& S() {
  static auto* state = new State();
  return *state;
}

std::mutex& TextListMutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}

// Takes ownership of the text and returns a pointer valid until the process ends. Each call adds a
// string, even for equal text, so every reload of a language adds its texts again.
const wchar_t* Keep(std::wstring text) {
  std::lock_guard<std::mutex> lock(TextListMutex());
  TextList().push_front(std::move(text));
  return TextList().front().c_str();
}

bool IsTrimChar(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

std::wstring LanguageFolder() {
  const State& s = S();
  if (!s.folderOverride.empty()) return s.folderOverride;
  return plat::ProgramFolder() + L"/Language";
}

// With truncate, a longer file is cut to maxBytes and an empty one succeeds with empty output, so
// the caller must check for that. Without it, an empty or oversized file fails.
bool ReadWholeFile(const std::wstring& path, size_t maxBytes, std::string& out, bool truncate) {
  out.clear();
  const std::string os = plat::PathToOs(path);
  // A FIFO or a device named like a language file is refused without waiting on it.
  int fd = -1;
  struct stat st {};
  if (plat::OpenRegularForRead(os, &fd, &st) != plat::ReadOpen::Ok) return false;
  // On success the stream owns the descriptor and fclose closes both; only when fdopen fails must
  // the descriptor be closed by hand.
  FILE* f = fdopen(fd, "rb");
  if (!f) {
    close(fd);
    return false;
  }
  const auto size = static_cast<unsigned long long>(st.st_size);
  if (!truncate && (size == 0 || size > maxBytes)) {
    std::fclose(f);
    return false;
  }
  const size_t want = static_cast<size_t>(std::min<unsigned long long>(size, maxBytes));
  out.resize(want);
  const size_t got = want ? std::fread(out.data(), 1, want, f) : 0;
  std::fclose(f);
  // A read may deliver less than the size reported earlier, so the buffer shrinks to what arrived
  // and holds no padding zeros.
  out.resize(got);
  return true;
}

std::string_view SkipBom(std::string_view bytes) {
  if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
      static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF) {
    bytes.remove_prefix(3);
  }
  return bytes;
}

// Needs the language list and currentId to be set. If the file of a language other than "ko"
// cannot be loaded, its table stays empty and lookups are answered from English.
void ReloadTables() {
  State& s = S();
  s.current.clear();
  const LanguageInfo* cur = FindLanguage(s.currentId);
  bool loaded = cur && !cur->filePath.empty() && LoadLanguageFile(cur->filePath, s.current);
  // Only Korean has built-in texts. They replace the file as a whole when it is absent or fails to
  // load; they do not fill in keys that a loaded file lacks.
  if (!loaded && s.currentId == L"ko") {
    s.current.clear();
    const std::string_view builtin = BuiltinKoreanText();
    ParseLanguageText(builtin.data(), builtin.size(), s.current);
  }
  s.fallback.clear();
  // With English as the current language the fallback stays empty, since it would repeat the same
  // file.
  if (s.currentId != L"en") {
    const LanguageInfo* en = FindLanguage(L"en");
    if (en && !en->filePath.empty()) LoadLanguageFile(en->filePath, s.fallback);
  }
}

void BuildLanguageList() {
  State& s = S();
  s.languages.clear();
  // Korean goes first and without a path, so it can be chosen even when the folder cannot be
  // opened. The loop below relies on it being front().
  s.languages.push_back({L"ko", kKoreanName, L""});
  const std::wstring folder = LanguageFolder();
  DIR* dir = opendir(plat::PathToOs(folder).c_str());
  if (!dir) return;
  std::vector<std::string> names;
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    // The name needs something before the extension: "de.ini" passes, a bare ".ini" does not.
    if (name.size() <= 4) continue;
    std::string ext = name.substr(name.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == ".ini") names.push_back(name);
  }
  closedir(dir);
  // A stable order, so a duplicate Id always loses to the same file.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::wstring path = folder + L"/" + plat::PathFromOs(name);
    struct stat st {};
    if (stat(plat::PathToOs(path).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    std::wstring id, display;
    if (!ReadLanguageHeader(path, id, display)) continue;
    // A Korean file only lends its path to the existing entry, whose display name stays. Among
    // several such files the last in sorted order is used, while for other ids the first one is.
    if (id == L"ko") {
      s.languages.front().filePath = path;
    } else if (!FindLanguage(id)) {
      s.languages.push_back({id, display, path});
    }
  }
}

// Leaves currentId naming a listed language: the stored choice if it is still listed, then the
// system's language, then English, then Korean, which is always there.
void ChooseLanguage() {
  State& s = S();
  std::wstring stored;
  if (ReadBoundedString(L"Language", kLanguageValueMaxBytes, stored) && !stored.empty() && FindLanguage(stored)) {
    s.currentId = stored;
    return;
  }
  const std::wstring ui = UiLanguageId();
  if (FindLanguage(ui)) {
    s.currentId = ui;
  } else if (FindLanguage(L"en")) {
    s.currentId = L"en";
  } else {
    s.currentId = L"ko";
  }
}

// A key present with an empty text counts as found, so it hides the English text. Null means
// neither table has the key.
const wchar_t* LookupWide(std::wstring_view key) {
  const State& s = S();
  if (auto it = s.current.find(key); it != s.current.end()) return it->second;
  if (auto it = s.fallback.find(key); it != s.fallback.end()) return it->second;
  return nullptr;
}

}  // namespace

// The narrow and the wide spelling of an ASCII key hash alike.
size_t KeyHash::operator()(std::wstring_view key) const noexcept { return static_cast<size_t>(vrellcore::Fnv1a64(key)); }

size_t KeyHash::operator()(std::string_view key) const noexcept { return static_cast<size_t>(vrellcore::Fnv1a64(key)); }

// Compares one byte with one wide character, which is right for ASCII keys only. The byte goes
// through unsigned char first, so that a value of 0x80 or more is not sign-extended.
bool KeyEqual::operator()(std::string_view a, std::wstring_view b) const noexcept {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (static_cast<std::uint32_t>(static_cast<unsigned char>(a[i])) != static_cast<std::uint32_t>(b[i])) return false;
  }
  return true;
}

// Never fails: malformed input turns into U+FFFD. For example, E2 82 AC gives 2, then 130, then
// 8364, which is U+20AC.
std::wstring DecodeUtf8Replacing(std::string_view bytes) {
  std::wstring out;
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      out.push_back(static_cast<wchar_t>(b));
      ++i;
      continue;
    }
    size_t len = 0;
    std::uint32_t cp = 0, min = 0;
    // min is the smallest code point that needs this length, so an overlong form such as E0 80 80
    // is rejected below. Lead bytes outside the three ranges leave len at 0.
    if (b >= 0xC2 && b <= 0xDF) { len = 2; cp = b & 0x1F; min = 0x80; }
    else if (b >= 0xE0 && b <= 0xEF) { len = 3; cp = b & 0x0F; min = 0x800; }
    else if (b >= 0xF0 && b <= 0xF4) { len = 4; cp = b & 0x07; min = 0x10000; }
    size_t k = 1;
    if (len) {
      for (; k < len && i + k < n && (p[i + k] & 0xC0) == 0x80; ++k) cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    if (len == 0 || k < len || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      // One replacement per maximal invalid prefix; continue after it.
      out.push_back(static_cast<wchar_t>(0xFFFD));
      // For E2 82 41, k stops at 2: both bytes give one replacement and 41 is then read as "A".
      // Skipping the full len would swallow that letter.
      i += (len == 0) ? 1 : std::max<size_t>(1, k);
      continue;
    }
    out.push_back(static_cast<wchar_t>(cp));
    i += len;
  }
  return out;
}

std::wstring_view TrimSpace(std::wstring_view text) {
  while (!text.empty() && IsTrimChar(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsTrimChar(text.back())) text.remove_suffix(1);
  return text;
}

// Translates only \n and \t. Any other backslash, also one at the very end, is copied unchanged.
std::wstring Unescape(std::wstring_view value) {
  std::wstring out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == L'\\' && i + 1 < value.size()) {
      if (value[i + 1] == L'n') { out.push_back(L'\n'); ++i; continue; }
      if (value[i + 1] == L't') { out.push_back(L'\t'); ++i; continue; }
    }
    out.push_back(value[i]);
  }
  return out;
}

// Adds to the table without clearing it, so callers empty it first. A repeated key takes the later
// value. True means the text was usable, not that it held any entry.
bool ParseLanguageText(const char* bytes, size_t length, TextTable& table) {
  if (!bytes) return false;
  std::string_view data(bytes, length);
  if (data.size() > 2) data = SkipBom(data);
  if (data.empty() || data.size() > kMaxLanguageFileBytes) return false;
  const std::wstring text = DecodeUtf8Replacing(data);
  if (text.empty()) return false;
  std::wstring section;
  bool inSection = false;
  size_t pos = 0;
  while (pos <= text.size()) {
    // Splitting at either character makes CRLF yield an extra empty line, which is skipped.
    size_t end = text.find_first_of(L"\r\n", pos);
    if (end == std::wstring::npos) end = text.size();
    const std::wstring_view line = TrimSpace(std::wstring_view(text).substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line.front() == L';' || line.front() == L'#') continue;
    if (line.front() == L'[') {
      // A heading without its closing bracket, or "[]", is ignored, and the keys after it still go
      // to the previous section.
      if (line.back() == L']' && line.size() > 2) {
        section = std::wstring(TrimSpace(line.substr(1, line.size() - 2)));
        inSection = true;
      }
      continue;
    }
    const size_t eq = line.find(L'=');
    if (eq == std::wstring_view::npos) continue;
    const std::wstring_view key = TrimSpace(line.substr(0, eq));
    if (key.empty() || !inSection) continue;
    const std::wstring_view value = plat::UnquotedIniValue(TrimSpace(line.substr(eq + 1)));
    // Under [App], the line "FontName = X" is stored as "App.FontName", the form lookups use.
    std::wstring full = section;
    full.push_back(L'.');
    full.append(key);
    table[std::move(full)] = Keep(Unescape(value));
  }
  return true;
}

bool LoadLanguageFile(const std::wstring& path, TextTable& table) {
  if (path.empty()) return false;
  std::string bytes;
  if (!ReadWholeFile(path, kMaxLanguageFileBytes, bytes, false)) return false;
  return ParseLanguageText(bytes.data(), bytes.size(), table);
}

// Both Id and Name must be found, or the file is not listed. The values are taken as written,
// without the unquoting and escape handling that ParseLanguageText applies.
bool ReadLanguageHeader(const std::wstring& path, std::wstring& id, std::wstring& name) {
  id.clear();
  name.clear();
  std::string bytes;
  if (!ReadWholeFile(path, kHeaderScanBytes, bytes, true) || bytes.empty()) return false;
  const std::wstring text = DecodeUtf8Replacing(SkipBom(bytes));
  bool inHeader = false;
  size_t pos = 0;
  // Ends as soon as both values are known, so the rest of the text is not scanned. Lines are split
  // at LF only; trimming removes the CR.
  while (pos <= text.size() && (id.empty() || name.empty())) {
    size_t end = text.find(L'\n', pos);
    if (end == std::wstring::npos) end = text.size();
    const std::wstring_view line = TrimSpace(std::wstring_view(text).substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line.front() == L';' || line.front() == L'#') continue;
    if (!inHeader) {
      if (line == L"[Language]") inHeader = true;
      continue;
    }
    // The next section ends the header, so an Id or Name key further down cannot be mistaken for
    // the language's own.
    if (line.front() == L'[') break;
    const size_t eq = line.find(L'=');
    if (eq == std::wstring_view::npos) continue;
    const std::wstring_view key = TrimSpace(line.substr(0, eq));
    const std::wstring_view value = TrimSpace(line.substr(eq + 1));
    if (value.empty()) continue;
    if (key == L"Id") id = value;
    else if (key == L"Name") name = value;
  }
  return !id.empty() && !name.empty();
}

// The pointer goes into the languages vector and is valid only until the list is next changed.
const LanguageInfo* FindLanguage(const std::wstring& id) {
  for (const LanguageInfo& info : S().languages) {
    if (info.id == id) return &info;
  }
  return nullptr;
}

// The first non-empty variable wins. The result need not be an installed language; ChooseLanguage
// checks that. "pt_PT.UTF-8" gives "pt-BR", "zh_HK" gives "zh-TW", and "C" or no setting gives
// "en".
std::wstring UiLanguageId() {
  std::wstring locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (plat::GetEnv(name, locale) && !locale.empty()) break;
    locale.clear();
  }
  // "de_DE.UTF-8@euro" -> language "de", territory "DE".
  const size_t cut = locale.find_first_of(L".@");
  if (cut != std::wstring::npos) locale.resize(cut);
  std::wstring language = locale, territory;
  const size_t sep = locale.find_first_of(L"_-");
  if (sep != std::wstring::npos) {
    language = locale.substr(0, sep);
    territory = locale.substr(sep + 1);
  }
  for (auto& c : language) c = static_cast<wchar_t>(std::towlower(c));
  for (auto& c : territory) c = static_cast<wchar_t>(std::towupper(c));
  if (language == L"zh") return (territory == L"TW" || territory == L"HK") ? L"zh-TW" : L"zh-CN";
  if (language == L"pt") return L"pt-BR";
  static const wchar_t* const kPlain[] = {L"ar", L"de", L"es", L"fr", L"it", L"ja", L"ko", L"nl", L"pl",
                                          L"ru", L"th", L"tr", L"id", L"vi", L"hi", L"bn"};
  for (const wchar_t* id : kPlain) {
    if (language == id) return id;
  }
  return L"en";
}

void Initialize() {
  State& s = S();
  if (s.initialised) return;
  s.initialised = true;
  BuildLanguageList();
  ChooseLanguage();
  ReloadTables();
  perf::Log("lang", "language=%ls languages=%zu keys=%zu fallback=%zu", s.currentId.c_str(), s.languages.size(),
            s.current.size(), s.fallback.size());
}

// False means either an unknown id or the one already in use; nothing is stored or reloaded then.
// Before Initialize the list is empty, so every id is refused.
bool SetLanguage(const std::wstring& id) {
  State& s = S();
  if (!FindLanguage(id) || id == s.currentId) return false;
  s.currentId = id;
  // Goes through the settings writes, which a reset-all suppresses for the rest of the run.
  regsettings::WriteString(L"Language", id);
  ReloadTables();
  perf::Log("lang", "switch language=%ls keys=%zu", id.c_str(), s.current.size());
  return true;
}

// The face name is itself a language text, so each language file can set its own; the English
// file's is used when the current one has none. An empty name counts as missing.
const wchar_t* UiFontName() {
  const wchar_t* face = LookupWide(L"App.FontName");
  return (face && *face) ? face : kDefaultFontName;
}

const std::vector<LanguageInfo>& Languages() { return S().languages; }
const std::wstring& CurrentId() { return S().currentId; }

std::wstring ProgramIconsFolder() {
  // The program's folder never ends in a separator, so the icons folder is joined with one.
  const std::wstring folder = plat::ProgramFolder();
  return folder + L"/icons";
}

// Only empties the state; Initialize must run again to load from the given folder. An empty folder
// selects the program's own. Kept strings survive, so pointers to texts remain valid.
void ResetForTesting(const std::wstring& folder) {
  State& s = S();
  s.initialised = false;
  s.folderOverride = folder;
  s.languages.clear();
  s.current.clear();
  s.fallback.clear();
  s.currentId = L"ko";
}

// When no text exists, the caller's own pointer comes back, so the result then lives only as long
// as the key. A null or empty key gives an empty string.
const wchar_t* Lang(const wchar_t* key) {
  if (!key || !*key) return L"";
  const wchar_t* text = foundation::LookupWide(std::wstring_view(key));
  return text ? text : key;
}

const wchar_t* Lang(const char* key) {
  if (!key || !*key) return L"";
  const std::string_view k(key);
  const bool ascii = std::all_of(k.begin(), k.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // ASCII keys are looked up without building a wide copy. Other keys must be decoded first,
  // because one character then takes several bytes and would never match its wide form.
  if (ascii) {
    const auto& s = foundation::S();
    if (auto it = s.current.find(k); it != s.current.end()) return it->second;
    if (auto it = s.fallback.find(k); it != s.fallback.end()) return it->second;
  } else {
    const std::wstring wide = foundation::DecodeUtf8Replacing(k);
    if (const wchar_t* text = foundation::LookupWide(wide)) return text;
  }
  // The key itself as wide text, interned once per key.
  static std::mutex mutex;
  static auto* interned = new std::unordered_map<std::string, const wchar_t*, foundation::KeyHash, std::equal_to<>>();
  // Held across the search and the insert, so two threads missing the same key cannot both intern
  // it. Keep takes its own mutex inside this one; code holding that mutex must not wait for this
  // one.
  std::lock_guard<std::mutex> lock(mutex);
  auto it = interned->find(k);
  if (it != interned->end()) return it->second;
  const wchar_t* copy = foundation::Keep(foundation::DecodeUtf8Replacing(k));
  interned->emplace(std::string(k), copy);
  return copy;
}

}  // namespace foundation
