/*
 * Parses, normalizes and names the pane's locations, which are plain text in one of three forms.
 * ParseLocation brings the text to its final form first and then derives the other parts from it.
 * EntrySplit decides where an archive's path ends, and NormalizePath treats the two sides of that
 * point differently. Display names live in the pane's shared locationNames map, which
 * RememberDisplayName fills and LocationDisplayName reads under the same key.
 */
#include "viewer/explorer/pane/location.h"

#include <cwctype>

#include "core/archive/archive_types.h"
#include "core/base/archive_path.h"
#include "viewer/explorer/pane/pane_state.h"

namespace explorer {
namespace {

constexpr std::wstring_view kShell = L"shell:";

std::wstring Lower(const std::wstring& s) {
  std::wstring out(s);
  for (wchar_t& c : out) c = static_cast<wchar_t>(std::towlower(c));
  return out;
}

// "shell:" names are the shell's own words, spelt in any case; a file-system location is a path
// and stays exact.
std::wstring LocationKey(const std::wstring& location) {
  return IsShellLocation(location) ? Lower(location) : location;
}

// The path normalized with its archive's part ending at `split` (npos for none).
std::wstring NormalizeAt(const std::wstring& path, size_t split) {
  if (split == std::wstring::npos) return NormalizeFolder(path);
  std::wstring out = NormalizeFolder(std::wstring_view(path).substr(0, split));
  // The entry part starts here in the output, and its separators are '\', so a '/' typed there is
  // turned round.
  const size_t folder = out.size();
  out.append(path, split, std::wstring::npos);
  for (size_t i = folder; i < out.size(); ++i)
    if (out[i] == L'/') out[i] = L'\\';
  return out;
}

}  // namespace

Location ParseLocation(const std::wstring& given) {
  Location loc;
  const size_t split = EntrySplit(given);
  loc.text = NormalizeAt(given, split);
  loc.shell = IsShellLocation(loc.text);
  // A parsing name put after the prefix brings its own "::", so "shell:::{x}" becomes "shell:{x}".
  // The length test keeps at least one character after the prefix.
  if (loc.shell && loc.text.size() > 8 && loc.text[6] == L':' && loc.text[7] == L':') loc.text.erase(6, 2);
  loc.container = LexicalContainer(loc.text);
  if (split != std::wstring::npos && !loc.shell) {
    // Normalizing can shorten the archive's part but not the entry's, so the cut is measured from
    // the end. "/d//a.zip::in" has split 9 and a tail of 4; the normalized text has 12 characters,
    // so the cut is 8.
    const size_t cut = loc.text.size() - (given.size() - split);
    loc.archive = loc.text.substr(0, cut);
    loc.entry = loc.text.substr(cut + 2);
  }
  loc.parsing = ParsingNameFromShellPath(loc.text);
  loc.displayName = LocationDisplayName(loc.text);
  loc.archiveName = HasArchiveExtension(loc.text);
  return loc;
}

bool IsShellLocation(const std::wstring& path) {
  if (path.size() < kShell.size() + 1) return false;
  for (size_t i = 0; i < kShell.size(); ++i)
    if (static_cast<wchar_t>(std::towlower(path[i])) != kShell[i]) return false;
  return true;
}

std::wstring ParsingNameFromShellPath(const std::wstring& path) {
  if (!IsShellLocation(path)) return path;
  const std::wstring rest = path.substr(kShell.size());
  if (rest[0] == L'{') return L"::" + rest;
  if (rest[0] == L'/') return rest;
  return path;
}

std::wstring NormalizePath(std::wstring path) { return NormalizeAt(path, EntrySplit(path)); }

std::wstring NormalizeFolder(std::wstring_view path) {
  std::wstring out;
  out.reserve(path.size());
  for (wchar_t c : path)
    if (c != L'/' || out.empty() || out.back() != L'/') out.push_back(c);
  while (out.size() > 1 && out.back() == L'/') out.pop_back();
  return out;
}

size_t EntrySplit(const std::wstring& path) {
  // The cheap text test comes first, so a path without a separator never reaches SplitEntryPath.
  if (!archivepath::HasSeparator(path)) return std::wstring::npos;
  std::wstring archive;
  if (!archivepath::SplitEntryPath(path, &archive, nullptr)) return std::wstring::npos;
  return archive.size();
}

std::wstring ArchivePartOf(const std::wstring& path) {
  const size_t split = EntrySplit(path);
  return split == std::wstring::npos ? path : path.substr(0, split);
}

bool HasArchiveExtension(const std::wstring& path) {
  const size_t dot = path.rfind(L'.');
  if (dot == std::wstring::npos) return false;
  const std::wstring ext = path.substr(dot + 1);
  // The last dot may belong to a folder: "/d.zip/file" gives "zip/file", which is no extension.
  if (ext.find_first_of(L"/\\") != std::wstring::npos) return false;
  return vrellarc::IsArchiveExtension(Lower(ext));
}

std::wstring LexicalContainer(const std::wstring& path) {
  const size_t split = path.find(L"::");
  return split == std::wstring::npos ? path : path.substr(0, split);
}

std::wstring LocationDisplayName(const std::wstring& location) {
  const auto& names = Pane().locationNames;
  const auto it = names.find(LocationKey(location));
  if (it != names.end() && !it->second.empty()) return it->second;
  return location;
}

void RememberDisplayName(const std::wstring& location, const std::wstring& name) {
  // An empty name is dropped so that it cannot replace one already known.
  if (location.empty() || name.empty()) return;
  Pane().locationNames[LocationKey(location)] = name;
}

}  // namespace explorer
