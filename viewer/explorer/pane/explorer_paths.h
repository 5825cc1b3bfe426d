#pragma once
// What the explorer pane asks of its locations (location.h): whether one is virtual, its parent,
// whether it lies on a slow drive, below another or moved with it.
#include <string>
#include <vector>

#include "viewer/explorer/pane/location.h"

namespace plat {
struct MountEntry;
struct MountSnapshot;
}

namespace explorer {

// The pane's location is inside an archive or in the shell namespace.
bool LocationIsVirtual();
bool LocationIsVirtual(const std::wstring& loc, const std::wstring& arc);
// The parent of the pane's location (of `loc`), empty when it has none.
std::wstring ParentLocation();
std::wstring ParentLocationOf(const std::wstring& loc);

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

// `path` is `base` or lies below it (a folder below, or an entry of the archive `base`).
bool IsSameOrUnder(const std::wstring& path, const std::wstring& base);
// Moves `path` from under `oldBase` to under `newBase`, joined by one separator; false (path
// untouched) when it does not lie under `oldBase`.
bool RebasePath(std::wstring& path, const std::wstring& oldBase, const std::wstring& newBase);

}  // namespace explorer
