/*
 * Expands name templates into save paths that are free on disk, and reduces and compares paths.
 * UniqueSavePath expands its template for one number after another and probes the disk for each
 * result. ExpandNameTemplate only supplies the local time to ExpandNameTemplateAt, which does the
 * replacing and cleaning. SameFile compares text before it asks the file system. No state is kept
 * and no file is created, so a path found free may be taken before the caller opens it.
 */
#include "editor/base/editor_path.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cwctype>
#include <vector>

#include "editor/base/editor_settings.h"
#include "platform/text/text.h"

namespace editorpath {
namespace {

// Pads but never cuts: 7 at width 2 gives "07", 123 at width 2 stays "123".
std::wstring Digits(unsigned v, int width) {
  std::wstring s = std::to_wstring(v);
  while (static_cast<int>(s.size()) < width) s.insert(s.begin(), L'0');
  return s;
}

void ReplaceAll(std::wstring& text, const std::wstring& what, const std::wstring& with) {
  std::size_t pos = 0;
  while ((pos = text.find(what, pos)) != std::wstring::npos) {
    text.replace(pos, what.size(), with);
    // Stepping over the inserted text keeps a replacement that contains the searched text from
    // being replaced again without end. The searched text must not be empty.
    pos += with.size();
  }
}

bool Exists(const std::wstring& path) {
  struct stat st;
  // lstat rather than stat, so a dangling link counts as taken.
  return lstat(plat::PathToOs(path).c_str(), &st) == 0;
}

}  // namespace

std::wstring LowerExtension(const std::wstring& path) {
  const std::size_t slash = path.rfind(L'/');
  const std::size_t dot = path.rfind(L'.');
  // A dot before the last slash belongs to a folder: "/a.b/c" has its dot at 2 and its slash at 4,
  // so there is no extension.
  if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash) || dot + 1 >= path.size())
    return std::wstring();
  std::wstring ext = path.substr(dot + 1);
  for (wchar_t& c : ext) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return ext;
}

std::wstring ExpandNameTemplateAt(const std::wstring& templ, unsigned number, const SYSTEMTIME& t) {
  std::wstring out = templ;
  ReplaceAll(out, L"<YYYY>", Digits(t.wYear, 4));
  ReplaceAll(out, L"<MM>", Digits(t.wMonth, 2));
  ReplaceAll(out, L"<DD>", Digits(t.wDay, 2));
  ReplaceAll(out, L"<HH>", Digits(t.wHour, 2));
  ReplaceAll(out, L"<NN>", Digits(t.wMinute, 2));
  ReplaceAll(out, L"<SS>", Digits(t.wSecond, 2));
  ReplaceAll(out, L"<번호>", std::to_wstring(number));
  // Runs after the replacements because it turns "<" and ">" into "_"; an unknown "<XX>" ends as
  // "_XX_".
  for (wchar_t& c : out) {
    // A control character (a line feed in a name breaks every list that shows it) is
    // refused like the characters no file name may hold elsewhere.
    if (std::wcschr(L"\\/\"*:<>?|", c) || (c >= 0 && c < 0x20) || c == 0x7F) c = L'_';
  }
  const std::size_t last = out.find_last_not_of(L" .");
  out.erase(last == std::wstring::npos ? 0 : last + 1);
  const std::size_t first = out.find_first_not_of(L' ');
  out.erase(0, first == std::wstring::npos ? out.size() : first);
  return out;
}

std::wstring ExpandNameTemplate(const std::wstring& templ, unsigned number) {
  const time_t now = time(nullptr);
  struct tm tm;
  localtime_r(&now, &tm);
  SYSTEMTIME t;
  t.wYear = static_cast<WORD>(tm.tm_year + 1900);
  t.wMonth = static_cast<WORD>(tm.tm_mon + 1);
  t.wDay = static_cast<WORD>(tm.tm_mday);
  t.wHour = static_cast<WORD>(tm.tm_hour);
  t.wMinute = static_cast<WORD>(tm.tm_min);
  t.wSecond = static_cast<WORD>(tm.tm_sec);
  return ExpandNameTemplateAt(templ, number, t);
}

std::wstring UniqueSavePath(const std::wstring& folder, const std::wstring& templ, const std::wstring& extension) {
  std::wstring use = templ;
  // Tests the expansion, not the template, since one of only blanks and dots also expands to
  // nothing.
  if (ExpandNameTemplate(use, 1).empty()) use = editorsettings::kDefaultTemplate;
  std::wstring base = folder;
  if (!base.empty() && base.back() != L'/') base += L'/';
  const bool numbered = use.find(L"<번호>") != std::wstring::npos;
  for (unsigned n = 1; n <= 9999; ++n) {
    std::wstring name = ExpandNameTemplate(use, n);
    // Without the number every pass may give the same name, so "shot" is tried as "shot",
    // "shot_2", "shot_3".
    if (!numbered && n > 1) name += L"_" + std::to_wstring(n);
    const std::wstring candidate = base + name + L"." + extension;
    if (!Exists(candidate)) return candidate;
  }
  return base + ExpandNameTemplate(use, 1) + L"." + extension;
}

std::wstring FullPath(const std::wstring& path) {
  if (path.empty()) return path;
  std::wstring whole = path;
  if (whole.front() != L'/') {
    std::vector<char> cwd(4096);
    if (getcwd(cwd.data(), cwd.size())) whole = plat::PathFromOs(cwd.data()) + L"/" + whole;
  }
  std::vector<std::wstring> parts;
  std::size_t start = 0;
  // "/a/../b//c" pushes a, pops it, pushes b, skips the empty part and pushes c, giving "/b/c". A
  // ".." at the root is dropped.
  while (start <= whole.size()) {
    std::size_t end = whole.find(L'/', start);
    if (end == std::wstring::npos) end = whole.size();
    const std::wstring part = whole.substr(start, end - start);
    if (part == L"..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != L".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::wstring out;
  for (const std::wstring& p : parts) out += L"/" + p;
  return out.empty() ? L"/" : out;
}

bool SameFile(const std::wstring& a, const std::wstring& b) {
  if (a.empty() || b.empty()) return false;
  // Equal text is enough even when neither file exists.
  if (a == b || FullPath(a) == FullPath(b)) return true;
  struct stat sa, sb;
  if (stat(plat::PathToOs(a).c_str(), &sa) != 0 || stat(plat::PathToOs(b).c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace editorpath
