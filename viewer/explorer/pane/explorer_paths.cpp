/*
 * Works out from a location's text how it relates to archives, the shell namespace, the mount
 * table and other paths. Parents are cut from the text, with EntrySplit marking where an archive's
 * own path ends and its entry begins. The slow-drive tests reduce a path to its archive's own
 * file, normalize it and look that up in a mount table, so they differ mainly in where the table
 * comes from. IsSameOrUnder holds the rule for what counts as below, and RebasePath relies on it
 * before cutting off the old base.
 */
#include "viewer/explorer/pane/explorer_paths.h"

#include "platform/folders/folders.h"
#include "platform/fs/mount_info.h"
#include "platform/shell/shell_files.h"
#include "platform/text/text.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/shellitems/shell_paths.h"

using shellitems::ShellPathFromParsingName;

namespace explorer {
namespace {

bool IsSep(wchar_t c) { return c == L'/' || c == L'\\'; }

}  // namespace

bool LocationIsVirtual(const std::wstring& loc, const std::wstring& arc) {
  if (!arc.empty()) return true;
  return EntrySplit(loc) != std::wstring::npos || IsShellLocation(loc);
}

bool LocationIsVirtual() { return LocationIsVirtual(Pane().loc, Pane().arc); }

std::wstring ParentLocationOf(const std::wstring& loc) {
  if (loc.empty()) return {};
  std::wstring l = loc;
  if (IsShellLocation(l)) {
    const std::wstring p = ParsingNameFromShellPath(l);
    if (p.rfind(L"::", 0) == 0) {
      // A parsing name such as "::{a}\{b}" gives "::{a}". One with a single part has no separator
      // to cut at, so its parent is the desktop folder.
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
    // For "/d/a.zip::in\sub" split is 8 and the last separator is at 12, giving "/d/a.zip::in".
    // For "/d/a.zip::in" the last separator is at 2, ahead of the split, so the parent is the
    // archive itself.
    if (sep != std::wstring::npos && sep > split + 1) return l.substr(0, sep);
    return l.substr(0, split);
  }
  while (l.size() > 1 && l.back() == L'/') l.pop_back();
  const size_t sep = l.rfind(L'/');
  if (sep == std::wstring::npos || l == L"/") return {};
  return sep == 0 ? std::wstring(L"/") : l.substr(0, sep);
}

std::wstring ParentLocation() { return ParentLocationOf(Pane().loc); }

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
  // The base must end at a separator: "/a/b" holds "/a/b/c" but not "/a/bc".
  if (next == (baseInArchive ? L'\\' : L'/')) return true;
  // An entry path has "::" where a separator would be, so "/d/a.zip::x" is below "/d/a.zip" when
  // its archive part ends exactly where the base does.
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
  // With old base "/a/b" and new base "/x", "/a/b/c" leaves "/c" and becomes "/x/c". With new base
  // "/" the separator is already there and is not added again.
  path = (!nb.empty() && nb.back() == sep) ? nb + rest : nb + sep + rest;
  return true;
}

}  // namespace explorer
