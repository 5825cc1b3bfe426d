// The names of a viewer session's copy: the proposed leaf made safe and the first free path.
#include <sys/stat.h>

#include <chrono>
#include <cwctype>

#include "editor/base/editor_path.h"
#include "platform/text/text.h"

namespace editorpath {
namespace {

bool IsTrimmed(wchar_t c) { return c == L'.' || c == L' '; }

void TrimTrailing(std::wstring& s) {
  while (!s.empty() && IsTrimmed(s.back())) s.pop_back();
}

// Both strings must end together, so "con" matches "CON" but "cons" does not.
bool SameAsciiNoCase(const std::wstring& a, const wchar_t* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::towupper(static_cast<wint_t>(a[i])) != std::towupper(static_cast<wint_t>(b[i]))) return false;
  return i == a.size() && !b[i];
}

// lstat does not follow links, so a symbolic link counts as taken even when its target is gone.
bool Exists(const std::wstring& path) {
  struct stat st {};
  return lstat(plat::PathToOs(path).c_str(), &st) == 0;
}

// True for an empty string, which lets EditOutputPath recognise a plain "-edit" with no number.
bool AllDigits(const std::wstring& s) {
  for (wchar_t c : s)
    if (c < L'0' || c > L'9') return false;
  return true;
}

}  // namespace

std::size_t LastDot(const std::wstring& text) { return text.rfind(L'.'); }

// The result can be empty, as for "...", and the caller must handle that. Path separators are left
// alone here; Attach refuses them beforehand.
std::wstring SanitizeLeaf(const std::wstring& leaf) {
  std::wstring out = leaf;
  for (wchar_t& c : out)
    if (c < 0x20 || c == L'"' || c == L'*' || c == L':' || c == L'<' || c == L'>' || c == L'?' || c == L'|') c = L'_';
  TrimTrailing(out);
  if (out.empty()) return out;
  // Only the part before the first dot decides: "con.tar.gz" gives "con" and becomes
  // "_con.tar.gz".
  const std::wstring head = out.substr(0, out.find(L'.'));
  const bool device = SameAsciiNoCase(head, L"CON") || SameAsciiNoCase(head, L"PRN") || SameAsciiNoCase(head, L"AUX") ||
                      SameAsciiNoCase(head, L"NUL") ||
                      (head.size() == 4 && (SameAsciiNoCase(head.substr(0, 3), L"COM") || SameAsciiNoCase(head.substr(0, 3), L"LPT")) &&
                       head[3] >= L'1' && head[3] <= L'9');
  if (device) out.insert(out.begin(), L'_');
  // The stem is cut and the extension kept: 300 characters ending in ".png" become 236 plus 4. An
  // extension over 16 characters, dot included, is dropped.
  if (out.size() > 240) {
    const std::size_t dot = LastDot(out);
    std::wstring ext = dot == std::wstring::npos || dot == 0 ? std::wstring() : out.substr(dot);
    if (ext.size() > 16) ext.clear();
    std::wstring rest = out.substr(0, 240 - ext.size());
    // The cut may fall inside a surrogate pair, so a leading half left at the end is removed.
    if (!rest.empty() && rest.back() >= 0xD800 && rest.back() <= 0xDBFF) rest.pop_back();
    TrimTrailing(rest);
    if (rest.empty()) rest = L"image";
    out = rest + ext;
  }
  return out;
}

std::wstring JoinPath(const std::wstring& folder, const std::wstring& leaf) {
  if (folder.empty()) return leaf;
  if (folder.back() == L'/' || folder.back() == L'\\') return folder + leaf;
  return folder + L"/" + leaf;
}

std::wstring EditOutputPath(const std::wstring& folder, const std::wstring& leaf) {
  const std::wstring joined = JoinPath(folder, leaf);
  if (!Exists(joined)) return joined;
  const std::size_t dot = LastDot(leaf);
  std::wstring stem = dot == std::wstring::npos || dot == 0 ? leaf : leaf.substr(0, dot);
  const std::wstring ext = dot == std::wstring::npos || dot == 0 ? std::wstring() : leaf.substr(dot);
  if (stem.size() > 4) {
    // An earlier suffix is removed so that names do not pile up: "photo-edit3" goes back to
    // "photo" and the search starts at "photo-edit". "photo-edited" keeps its stem, as "ed" is not
    // a number.
    const std::size_t at = stem.find(L"-edit");
    if (at != std::wstring::npos && AllDigits(stem.substr(at + 5))) stem.resize(at);
  }
  if (stem.empty()) stem = L"image";
  // The first candidate has no number and the second ends in 2.
  for (unsigned n = 1; n <= 9999; ++n) {
    const std::wstring name = stem + L"-edit" + (n > 1 ? std::to_wstring(n) : std::wstring()) + ext;
    const std::wstring path = JoinPath(folder, name);
    if (!Exists(path)) return path;
  }
  // With all 9999 names taken, the steady clock's milliseconds replace the counter.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
  return JoinPath(folder, stem + L"-edit-" + std::to_wstring(ms) + ext);
}

}  // namespace editorpath
