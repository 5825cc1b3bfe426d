#pragma once
// The mounts of this process, from /proc/self/mountinfo, and the mount that shows a path.
//
// Two paths on one device can still lie on two mounts (a bind mount shows a folder of a file
// system a second time); a rename between them fails with EXDEV, so what must stay on one file
// system compares mounts, not devices.
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// One line of mountinfo.
struct MountEntry {
  std::uint64_t id = 0;        // the mount id (statx's stx_mnt_id)
  std::uint64_t parentId = 0;
  dev_t device = 0;
  std::string root;            // the folder of the file system the mount shows
  std::string mountPoint;      // where it shows, as this process sees it
  std::string fsType;
  std::string source;
};

// The mounts listed in mountinfo text, in its order. The octal escapes of the path fields
// (\040 space, \011 tab, \012 newline, \134 backslash) are undone; a line that does not have
// the fields up to the " - " separator and the type after it is left out.
std::vector<MountEntry> ParseMountInfo(std::string_view text);
// This process's mountinfo text as it stands (empty when /proc/self/mountinfo cannot be read).
std::string ReadMountInfoText();
// The mounts of this process (empty when /proc/self/mountinfo cannot be read).
std::vector<MountEntry> ReadMountInfo();

// The mount with id `id`, null when none is listed.
const MountEntry* MountById(const std::vector<MountEntry>& mounts, std::uint64_t id);
// The mount that shows `absPath` by the path's text: the longest mount point that leads it,
// the one listed last among mounts stacked on one point. Null when none leads it.
const MountEntry* MountOfPathText(const std::vector<MountEntry>& mounts, const std::string& absPath);

// A read through the mount may stall: a network (nfs*, cifs, smb3, 9p, afs, ceph), user-space
// (fuse.*), optical (iso9660, udf) or automounted file system, or a block device (or the disk
// of a partition) whose "removable" flag is set under `sysRoot` ("/sys").
bool MountMayStall(const MountEntry& mount, const std::string& sysRoot);

// The mounts of this process kept between calls, with whether a read through each may stall
// (MountMayStall under "/sys"). The table is read again only when the kernel reports a change
// of it (a poll of mountinfo), so a caller that classifies many paths reads it once; without
// that report every call reads the table afresh. Any thread.
struct MountSnapshot {
  std::vector<MountEntry> mounts;
  std::vector<char> mayStall;  // one flag a mount, in the order of `mounts`
  // The flag of the mount that shows `absPath` by its text; false when no mount leads it.
  bool PathMayStall(const std::string& absPath) const;
};
std::shared_ptr<const MountSnapshot> CurrentMounts();

// The id of the mount that holds `path` by statx (following a link at its end only with
// followLink); false when the kernel does not tell it or the path is not there.
bool MountIdOf(const std::string& path, bool followLink, std::uint64_t* id);

}  // namespace plat
