// mountinfo read as text: the fields of each line and their octal escapes; the mount id of a
// path from statx.
#include "platform/fs/mount_info.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace plat {
namespace {

// A backslash starts an escape when three octal digits follow it; otherwise it is copied as it
// stands, as with a cut-off \04 at the end of a field. For \040 the sum is 0*64 + 4*8 + 0 = 32, a
// space.
std::string UnescapeField(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  auto octal = [](char c) { return c >= '0' && c <= '7'; };
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && octal(field[i + 1]) && octal(field[i + 2]) &&
        octal(field[i + 3])) {
      out.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
      i += 3;
      continue;
    }
    out.push_back(field[i]);
  }
  return out;
}

// The fields of one line, split at spaces (the kernel escapes the spaces inside a field).
std::vector<std::string_view> SplitFields(std::string_view line) {
  // The views point into the text behind `line` and are good only while that text lives. Runs of
  // spaces yield no empty fields.
  std::vector<std::string_view> fields;
  std::size_t pos = 0;
  while (pos < line.size()) {
    while (pos < line.size() && line[pos] == ' ') ++pos;
    if (pos >= line.size()) break;
    const std::size_t end = std::min(line.find(' ', pos), line.size());
    fields.push_back(line.substr(pos, end - pos));
    pos = end;
  }
  return fields;
}

bool ParseNumber(std::string_view text, std::uint64_t* value) {
  // Nineteen digits at most: 9999999999999999999 is still below 2^64, so the sum below cannot
  // wrap, while twenty digits could.
  if (text.empty() || text.size() > 19) return false;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  *value = v;
  return true;
}

// On false `entry` may be partly filled; ParseMountInfo then drops it.
bool ParseLine(std::string_view line, MountEntry* entry) {
  const std::vector<std::string_view> f = SplitFields(line);
  // id parent major:minor root mount-point options [optional fields...] - type source super-options
  if (f.size() < 6) return false;
  // The fixed fields are 0 to 5, so the search for the dash starts at 6 and steps over however
  // many optional fields there are. With none of them the dash is field 6, the type 7 and the
  // source 8.
  std::size_t dash = 6;
  while (dash < f.size() && f[dash] != "-") ++dash;
  if (dash + 1 >= f.size()) return false;
  std::uint64_t major = 0, minor = 0;
  const std::size_t colon = f[2].find(':');
  if (!ParseNumber(f[0], &entry->id) || !ParseNumber(f[1], &entry->parentId) || colon == std::string_view::npos ||
      !ParseNumber(f[2].substr(0, colon), &major) || !ParseNumber(f[2].substr(colon + 1), &minor))
    return false;
  entry->device = makedev(static_cast<unsigned>(major), static_cast<unsigned>(minor));
  entry->root = UnescapeField(f[3]);
  entry->mountPoint = UnescapeField(f[4]);
  entry->fsType = UnescapeField(f[dash + 1]);
  entry->source = dash + 2 < f.size() ? UnescapeField(f[dash + 2]) : std::string();
  return !entry->mountPoint.empty() && entry->mountPoint.front() == '/';
}

// Whole path components must match: /mnt leads /mnt and /mnt/a but not /mnt2. The root has its own
// case because its slash is already part of the mount point: in /home the character after it is h,
// not a slash.
bool IsLeadingPath(const std::string& mount, const std::string& path) {
  if (mount == "/") return !path.empty() && path.front() == '/';
  return path.compare(0, mount.size(), mount) == 0 && (path.size() == mount.size() || path[mount.size()] == '/');
}

}  // namespace

std::vector<MountEntry> ParseMountInfo(std::string_view text) {
  std::vector<MountEntry> mounts;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    // A last line without a newline is still parsed.
    if (end == std::string_view::npos) end = text.size();
    MountEntry entry;
    if (ParseLine(text.substr(pos, end - pos), &entry)) mounts.push_back(std::move(entry));
    pos = end + 1;
  }
  return mounts;
}

std::string ReadMountInfoText() {
  std::ifstream in("/proc/self/mountinfo");
  std::stringstream text;
  if (in) text << in.rdbuf();
  return text.str();
}

std::vector<MountEntry> ReadMountInfo() { return ParseMountInfo(ReadMountInfoText()); }

const MountEntry* MountById(const std::vector<MountEntry>& mounts, std::uint64_t id) {
  for (const MountEntry& m : mounts)
    if (m.id == id) return &m;
  return nullptr;
}

const MountEntry* MountOfPathText(const std::vector<MountEntry>& mounts, const std::string& absPath) {
  const MountEntry* best = nullptr;
  // With / and /home listed, /home/u picks /home (5 characters against 1); >= lets a later mount
  // on the same point win. The result points into `mounts`, so it must not outlive that vector or
  // a change to it.
  for (const MountEntry& m : mounts)
    if (IsLeadingPath(m.mountPoint, absPath) && (!best || m.mountPoint.size() >= best->mountPoint.size())) best = &m;
  return best;
}

bool MountIdOf(const std::string& path, bool followLink, std::uint64_t* id) {
  struct statx stx {};
  const int flags = AT_NO_AUTOMOUNT | (followLink ? 0 : AT_SYMLINK_NOFOLLOW);
  // A successful statx may still lack the mount id; the returned mask tells whether the kernel
  // filled it in.
  if (statx(AT_FDCWD, path.c_str(), flags, STATX_MNT_ID, &stx) != 0 ||
      !(stx.stx_mask & STATX_MNT_ID))
    return false;
  *id = stx.stx_mnt_id;
  return true;
}

namespace {

bool SysfsFlagIsOne(const std::string& file) {
  std::ifstream in(file);
  char c = 0;
  return in.get(c) && c == '1';
}

}  // namespace

// The type is checked first, then the device. The dot in "fuse." matters: fuseblk does not match
// it and goes on to the device check.
bool MountMayStall(const MountEntry& mount, const std::string& sysRoot) {
  static const char* const kPrefixes[] = {"nfs", "cifs", "smb3", "9p", "afs", "ceph", "fuse."};
  static const char* const kExact[] = {"iso9660", "udf", "autofs"};
  for (const char* p : kPrefixes)
    if (mount.fsType.rfind(p, 0) == 0) return true;
  for (const char* e : kExact)
    if (mount.fsType == e) return true;
  if (major(mount.device) == 0) return false;  // no block device behind it
  const std::string dir = sysRoot + "/dev/block/" + std::to_string(major(mount.device)) + ":" +
                          std::to_string(minor(mount.device));
  // The dev/block entry is a link to the device's own folder. For partition 8:1 that folder lies
  // inside the disk's, so ".." reaches the disk's flag; a file that cannot be read counts as not
  // set.
  return SysfsFlagIsOne(dir + "/removable") || SysfsFlagIsOne(dir + "/../removable");
}

}  // namespace plat
