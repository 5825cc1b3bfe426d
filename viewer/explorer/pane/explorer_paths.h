#pragma once
// The explorer pane's locations and how one form becomes another. A location is a folder path
// ('/' separators), a folder inside an archive ("archive::inner\path", split where
// archivepath splits it) or a folder of the shell namespace ("shell:" and a parsing name or a
// known-folder text). Comparisons are exact; only the "shell:" prefix is matched ignoring case.
#include <string>
#include <string_view>
#include <vector>

namespace plat {
struct MountEntry;
struct MountSnapshot;
}

namespace explorer {

// "shell:{guid}" gives "::{guid}", "shell:/abs" gives "/abs"; any other text comes back as it is.
std::wstring ParsingNameFromShellPath(const std::wstring& path);

// The name the shell gave a location, else the location itself; remembering needs both texts.
std::wstring LocationDisplayName(const std::wstring& location);
void RememberDisplayName(const std::wstring& location, const std::wstring& name);

// The pane's location is inside an archive or in the shell namespace.
bool LocationIsVirtual();
bool LocationIsVirtual(const std::wstring& loc, const std::wstring& arc);
// The parent of the pane's location (of `loc`), empty when it has none.
std::wstring ParentLocation();
std::wstring ParentLocationOf(const std::wstring& loc);

// Repeated '/' folded and trailing ones dropped ("/" kept) in the folder part; the part inside
// an archive has '\' separators and keeps a trailing one.
std::wstring NormalizePath(std::wstring path);

// The path lies on a mount that may stall a read on the UI thread: a network, optical,
// automounted or removable one. Decided from the mount table, never by touching the path.
bool IsSlowDrivePath(const std::wstring& path);
// The same over one snapshot of the mounts (plat::CurrentMounts), for a run of paths.
bool IsSlowDrivePathAmong(const std::wstring& path, const plat::MountSnapshot& mounts);
// The same for a folder's path as the OS takes it (no archive entry in it).
bool IsSlowOsPathAmong(const std::string& osPath, const plat::MountSnapshot& mounts);
// The same over a given mount table, with removability read under `sysRoot` ("/sys").
bool IsSlowDrivePathIn(const std::wstring& path, const std::vector<plat::MountEntry>& mounts,
                       const std::string& sysRoot);

// The extension (after the last '.', with no separator in it) is an archive's.
bool HasArchiveExtension(const std::wstring& path);
// The archive's own path of an entry path; the whole path when it names no entry.
std::wstring ArchivePartOf(const std::wstring& path);

// `path` is `base` or lies below it (a folder below, or an entry of the archive `base`).
bool IsSameOrUnder(const std::wstring& path, const std::wstring& base);
// Moves `path` from under `oldBase` to under `newBase`, joined by one separator; false (path
// untouched) when it does not lie under `oldBase`.
bool RebasePath(std::wstring& path, const std::wstring& oldBase, const std::wstring& newBase);

}  // namespace explorer
