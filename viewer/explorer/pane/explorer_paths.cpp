#include "viewer/explorer/pane/explorer_paths.h"

#include <cwctype>
#include <string_view>

#include "core/archive/archive_types.h"
#include "core/base/archive_path.h"
#include "platform/folders/folders.h"
#include "platform/fs/mount_info.h"
#include "platform/shell/shell_files.h"
#include "platform/text/text.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/shellitems/shell_paths.h"

using shellitems::ShellPathFromParsingName;

namespace explorer {
namespace {

constexpr std::wstring_view kShell = L"shell:";

bool IsShellPath(const std::wstring& path) {
  if (path.size() < kShell.size() + 1) return false;
  for (size_t i = 0; i < kShell.size(); ++i)
    if (static_cast<wchar_t>(std::towlower(path[i])) != kShell[i]) return false;
  return true;
}

// Where the archive's own path ends in an entry path (the "::" archivepath splits at), npos
// for any other path. The file system is asked only when the text has a "::".
size_t EntrySplit(const std::wstring& path) {
  if (!archivepath::HasSeparator(path)) return std::wstring::npos;
  std::wstring archive;
  if (!archivepath::SplitEntryPath(path, &archive, nullptr)) return std::wstring::npos;
  return archive.size();
}

bool IsSep(wchar_t c) { return c == L'/' || c == L'\\'; }

std::wstring Lower(const std::wstring& s) {
  std::wstring out(s);
  for (wchar_t& c : out) c = static_cast<wchar_t>(std::towlower(c));
  return out;
}

// "shell:" names are the shell's own words, spelt in any case; a file-system location is a path
// and stays exact.
std::wstring LocationKey(const std::wstring& location) { return IsShellPath(location) ? Lower(location) : location; }

// A folder path with repeated '/' folded and trailing ones dropped, "/" kept.
std::wstring NormalizeFolder(std::wstring_view path) {
  std::wstring out;
  out.reserve(path.size());
  for (wchar_t c : path)
    if (c != L'/' || out.empty() || out.back() != L'/') out.push_back(c);
  while (out.size() > 1 && out.back() == L'/') out.pop_back();
  return out;
}

}  // namespace

std::wstring ParsingNameFromShellPath(const std::wstring& path) {
  if (!IsShellPath(path)) return path;
  const std::wstring rest = path.substr(kShell.size());
  if (rest[0] == L'{') return L"::" + rest;
  if (rest[0] == L'/') return rest;
  return path;
}

std::wstring LocationDisplayName(const std::wstring& location) {
  const auto& names = Pane().locationNames;
  const auto it = names.find(LocationKey(location));
  if (it != names.end() && !it->second.empty()) return it->second;
  return location;
}

void RememberDisplayName(const std::wstring& location, const std::wstring& name) {
  if (location.empty() || name.empty()) return;
  Pane().locationNames[LocationKey(location)] = name;
}

bool LocationIsVirtual(const std::wstring& loc, const std::wstring& arc) {
  if (!arc.empty()) return true;
  return EntrySplit(loc) != std::wstring::npos || IsShellPath(loc);
}

bool LocationIsVirtual() { return LocationIsVirtual(Pane().loc, Pane().arc); }

std::wstring ParentLocationOf(const std::wstring& loc) {
  if (loc.empty()) return {};
  std::wstring l = loc;
  if (IsShellPath(l)) {
    const std::wstring p = ParsingNameFromShellPath(l);
    if (p.rfind(L"::", 0) == 0) {
      const size_t sep = p.find_last_of(L"/\\");
      if (sep != std::wstring::npos && sep >= 3) return ShellPathFromParsingName(p.substr(0, sep));
      return plat::DesktopDir();
    }
    if (p == l) return {};  // a known-folder text names no file-system path
    l = p;
  }
  const size_t split = EntrySplit(l);
  if (split != std::wstring::npos) {
    const size_t sep = l.find_last_of(L"/\\");
    if (sep != std::wstring::npos && sep > split + 1) return l.substr(0, sep);
    return l.substr(0, split);
  }
  while (l.size() > 1 && l.back() == L'/') l.pop_back();
  const size_t sep = l.rfind(L'/');
  if (sep == std::wstring::npos || l == L"/") return {};
  return sep == 0 ? std::wstring(L"/") : l.substr(0, sep);
}

std::wstring ParentLocation() { return ParentLocationOf(Pane().loc); }

std::wstring NormalizePath(std::wstring path) {
  const size_t split = EntrySplit(path);
  if (split == std::wstring::npos) return NormalizeFolder(path);
  std::wstring out = NormalizeFolder(std::wstring_view(path).substr(0, split));
  std::wstring inner = path.substr(split);
  for (wchar_t& c : inner)
    if (c == L'/') c = L'\\';
  return out + inner;
}

bool IsSlowDrivePathIn(const std::wstring& path, const std::vector<plat::MountEntry>& mounts,
                       const std::string& sysRoot) {
  if (path.size() < 2 || path[0] != L'/') return false;
  const std::string folder = plat::WideToUtf8(NormalizeFolder(ArchivePartOf(path)));
  const plat::MountEntry* mount = plat::MountOfPathText(mounts, folder);
  if (!mount) return false;
  return plat::MountMayStall(*mount, sysRoot);
}

bool IsSlowOsPathAmong(const std::string& osPath, const plat::MountSnapshot& mounts) {
  if (osPath.size() < 2 || osPath[0] != '/') return false;
  // The test stall path stands for a dead share.
  return plat::shellfs::UnderStallPath(osPath) || mounts.PathMayStall(osPath);
}

bool IsSlowDrivePathAmong(const std::wstring& path, const plat::MountSnapshot& mounts) {
  if (path.size() < 2 || path[0] != L'/') return false;
  return IsSlowOsPathAmong(plat::WideToUtf8(NormalizeFolder(ArchivePartOf(path))), mounts);
}

bool IsSlowDrivePath(const std::wstring& path) {
  if (path.size() < 2 || path[0] != L'/') return false;
  return IsSlowDrivePathAmong(path, *plat::CurrentMounts());
}

bool HasArchiveExtension(const std::wstring& path) {
  const size_t dot = path.rfind(L'.');
  if (dot == std::wstring::npos) return false;
  const std::wstring ext = path.substr(dot + 1);
  if (ext.find_first_of(L"/\\") != std::wstring::npos) return false;
  return vrellarc::IsArchiveExtension(Lower(ext));
}

std::wstring ArchivePartOf(const std::wstring& path) {
  const size_t split = EntrySplit(path);
  return split == std::wstring::npos ? path : path.substr(0, split);
}

bool IsSameOrUnder(const std::wstring& path, const std::wstring& base) {
  if (path.empty() || base.empty()) return false;
  const std::wstring p = NormalizePath(path);
  std::wstring b = NormalizePath(base);
  while (b.size() > 1 && IsSep(b.back())) b.pop_back();
  if (p == b) return true;
  if (b.size() >= p.size() || p.compare(0, b.size(), b) != 0) return false;
  if (b.back() == L'/') return true;  // the root
  const bool baseInArchive = EntrySplit(b) != std::wstring::npos;
  const wchar_t next = p[b.size()];
  if (next == (baseInArchive ? L'\\' : L'/')) return true;
  return !baseInArchive && EntrySplit(p) == b.size();
}

bool RebasePath(std::wstring& path, const std::wstring& oldBase, const std::wstring& newBase) {
  if (!IsSameOrUnder(path, oldBase)) return false;
  const std::wstring p = NormalizePath(path);
  std::wstring ob = NormalizePath(oldBase);
  std::wstring nb = NormalizePath(newBase);
  while (ob.size() > 1 && IsSep(ob.back())) ob.pop_back();
  while (nb.size() > 1 && IsSep(nb.back())) nb.pop_back();
  std::wstring rest = p.substr(ob.size());
  if (rest.empty() || rest.rfind(L"::", 0) == 0) {
    path = nb + rest;
    return true;
  }
  // The old base was the root, whose separator stays in it, or the rest starts with one.
  const wchar_t sep = IsSep(rest[0]) ? rest[0] : L'/';
  while (!rest.empty() && IsSep(rest[0])) rest.erase(0, 1);
  path = (!nb.empty() && nb.back() == sep) ? nb + rest : nb + sep + rest;
  return true;
}

}  // namespace explorer
