/*
 * Finds a title by trying language files in turn: each candidate id is checked, made into a path
 * under the program's folder, and that file is read whole and scanned for one key in its [Shell]
 * section. ShellText sets the order of candidates and takes the first that yields a non-empty
 * value, so a file lacking the key counts the same as a missing file. Nothing is kept here between
 * calls, so each one reads the files again.
 */
#include "shell/menu/verb_title.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/base/regsettings.h"
#include "platform/folders/folders.h"
#include "platform/text/text.h"

namespace vrellmenu {

namespace {

constexpr off_t kMaxLanguageFile = 4 * 1024 * 1024;
constexpr const wchar_t* kBuiltInView = L"펠라보로 보기";
constexpr const wchar_t* kBuiltInOpen = L"펠라보로 열기";

bool Lookup(const std::wstring& id, const std::wstring& key, std::wstring& out) {
  return IsValidLanguageId(id) && LookupShellText(plat::ProgramFolder(), id, key, out);
}

}  // namespace

// The id becomes part of a file name; '/' and '.' are outside the accepted set, so an id cannot
// name another folder.
bool IsValidLanguageId(std::wstring_view id) {
  if (id.empty() || id.size() > 16) return false;
  for (wchar_t c : id)
    if (!((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'-')) return false;
  return true;
}

std::wstring TrimWhitespace(std::wstring_view text) {
  const wchar_t* kBlank = L" \t\r\n";
  const size_t a = text.find_first_not_of(kBlank);
  if (a == std::wstring_view::npos) return {};
  const size_t b = text.find_last_not_of(kBlank);
  return std::wstring(text.substr(a, b - a + 1));
}

bool ReadUtf8File(const std::wstring& path, std::wstring& out) {
  out.clear();
  // O_NONBLOCK keeps open from waiting for a writer when the name is a FIFO; the S_ISREG test then
  // refuses it.
  const int fd = open(plat::WideToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  std::string bytes;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 1 && st.st_size <= kMaxLanguageFile;
  if (ok) {
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    // The file may have shrunk since fstat: only the bytes read are kept, not the zeros that
    // resize put after them.
    bytes.resize(done);
    ok = !bytes.empty();
  }
  close(fd);
  if (!ok) return false;
  size_t start = 0;
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;
  out = plat::Utf8ToWide(bytes.substr(start));
  return !out.empty();
}

bool LookupShellText(const std::wstring& folder, const std::wstring& languageId, const std::wstring& key,
                     std::wstring& out) {
  out.clear();
  if (folder.empty()) return false;
  std::wstring text;
  if (!ReadUtf8File(folder + L"/Language/" + languageId + L".ini", text)) return false;
  bool inside = false;
  size_t pos = 0;
  // Without a final newline, end becomes text.size() and pos one more, which ends the loop after
  // the last line.
  while (pos <= text.size()) {
    size_t end = text.find(L'\n', pos);
    if (end == std::wstring::npos) end = text.size();
    const std::wstring line = TrimWhitespace(std::wstring_view(text).substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line[0] == L'#' || line[0] == L';') continue;
    if (line[0] == L'[') {
      // A header after [Shell] ends the search, so a second [Shell] section is not read.
      if (inside) return false;
      inside = line == L"[Shell]";
      continue;
    }
    if (!inside) continue;
    // The first '=' splits the line: "OpenVerb = a=b" gives the value "a=b".
    const size_t eq = line.find(L'=');
    if (eq == std::wstring::npos) continue;
    if (TrimWhitespace(std::wstring_view(line).substr(0, eq)) != key) continue;
    out = TrimWhitespace(std::wstring_view(line).substr(eq + 1));
    // The first line with the key decides, even when its value is empty.
    return !out.empty();
  }
  return false;
}

std::wstring LocaleName() {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (!v || !*v) continue;
    // The first variable that is set and not empty decides: "de_DE.UTF-8@euro" is cut at the '.'
    // to "de_DE" and becomes "de-DE".
    std::string name = v;
    const size_t cut = name.find_first_of(".@");
    if (cut != std::string::npos) name.resize(cut);
    for (char& c : name)
      if (c == '_') c = '-';
    return plat::Utf8ToWide(name);
  }
  return {};
}

std::wstring ShellText(const std::wstring& key, const std::wstring& builtIn) {
  std::wstring text, chosen;
  if (regsettings::ReadString(L"Language", chosen) && Lookup(chosen, key, text)) return text;
  const std::wstring locale = LocaleName();
  if (Lookup(locale, key, text)) return text;
  const size_t dash = locale.find(L'-');
  if (dash != std::wstring::npos && Lookup(locale.substr(0, dash), key, text)) return text;
  // A locale without a language file of its own reads English, as the viewer does.
  if (Lookup(L"en", key, text)) return text;
  return builtIn;
}

std::wstring VerbTitle(bool archive) {
  return ShellText(archive ? L"ViewVerb" : L"OpenVerb", archive ? kBuiltInView : kBuiltInOpen);
}

}  // namespace vrellmenu
