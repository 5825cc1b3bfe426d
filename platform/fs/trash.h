#pragma once
// The freedesktop Trash: the Recycle Bin of the file operations.
//
// A file on the mount of the home trash ($XDG_DATA_HOME/Trash) goes there; a file on another
// mount (another device, or a bind mount of the home trash's device, which a rename cannot leave)
// goes to the trash at the top of its mount: "$topdir/.Trash/$uid" when "$topdir/.Trash" is a
// real sticky folder, else "$topdir/.Trash-$uid". Nothing is ever copied across mounts.
// Each trashed file is "files/NAME" with its record "info/NAME.trashinfo"; NAME is the file's
// name (shortened when the record's name would pass 255 bytes), or NAME.2, NAME.3 ... when that
// record name is taken. The record's Path keeps the full name.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// The current time as a FILETIME value: 100 ns units since 1601-01-01 UTC.
std::uint64_t PreciseFileTimeNow();

// The identity of a file by lstat: device, inode, size, modification time.
struct FileIdentity {
  bool valid = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t mtimeSec = 0;
  std::int64_t mtimeNsec = 0;
};

// One trashed file: the trash folder (holding files/ and info/) and the item's name there.
// An item that TrashFiles made also carries what it wrote into the record and the identity of
// the file it moved in, so that a restore can take the record as known instead of reading it
// again, once the file at files/NAME still shows that identity.
struct TrashItem {
  std::wstring trashDir;
  std::wstring name;
  std::wstring formerPath;        // empty when not known
  std::uint64_t deletedTime = 0;  // the record's DeletionDate (whole seconds), FILETIME UTC
  FileIdentity identity;          // of the file as it went in
  std::wstring FilePath() const { return trashDir + L"/files/" + name; }
  std::wstring InfoPath() const { return trashDir + L"/info/" + name + L".trashinfo"; }
};

// What a ".trashinfo" record says. fromRecord false: the record had no usable deletion date
// (a "display" item, matched without a time window).
struct TrashRecord {
  TrashItem item;
  std::wstring formerPath;       // absolute
  std::uint64_t deletedTime = 0;  // FILETIME UTC; 0 without a usable date
  bool fromRecord = false;
  FileIdentity file;  // of files/NAME when the record was listed; invalid when it is missing
};

FileIdentity ReadFileIdentity(const std::wstring& path);
// Same device and inode, or (when one side has no inode) same size and modification time.
bool SameFile(const FileIdentity& before, const FileIdentity& after);

// --- Where the trash of a path is ---

// The home trash folder: $XDG_DATA_HOME/Trash (default ~/.local/share/Trash).
std::wstring HomeTrashDir();

// The mount point that holds `absPath` (device `dev`), from /proc/self/mountinfo text: the
// longest mount point on that device that is a leading path of absPath; with none on that
// device, the longest leading mount point. Empty when nothing fits.
std::string TopDirFromMountInfo(std::string_view mountInfo, const std::string& absPath, dev_t dev);
// The same from this process's /proc/self/mountinfo.
std::string TopDirOf(const std::string& absPath, dev_t dev);

// The top of the mount that holds `path` (of its nearest existing ancestor when it is gone), by
// the mount id statx gives; empty for a relative path.
std::wstring MountTopOf(const std::wstring& path);

// The trash folder that takes `path`: the home trash when it lies on the file's mount, else the
// mount's. With create, the missing folders are made (0700) and checked; without, an absent
// folder that could be made counts. False with an errno-style code when the path's device has
// no trash this process may use.
bool TrashDirFor(const std::wstring& path, bool create, std::wstring* dir, int* error);

// 0 the trash of the path's mount can take the file, 1 it cannot (deleting means deleting
// permanently), 2 unknown (empty or relative path). With PELLAVO_TEST_HOOKS=1 and
// PELLAVO_TEST_NO_TRASH=1 every path answers 1.
int TrashAvailability(const std::wstring& path);

// The trash folders that may hold files deleted from `folder` (existing ones only): the home
// trash when it lies on the folder's mount, and the mount's ".Trash/$uid" and ".Trash-$uid".
std::vector<std::wstring> TrashDirsForFolder(const std::wstring& folder);

// --- Trashing and restoring ---

// The longest trash name before its number: with ".99999.trashinfo" after it, 255 bytes.
inline constexpr std::size_t kTrashNameMax = 255 - 16;
// The bytes of the file's own name that a shortened trash name always keeps.
inline constexpr std::size_t kTrashNameKept = kTrashNameMax - 16 - 3;
// The name a file goes into the trash under, before any number: its own name when it is at most
// kTrashNameMax bytes, else its leading bytes (cut between UTF-8 characters) followed by its
// extension when that is at most 16 bytes.
std::string TrashBaseName(std::string_view name);

// Moves `path` into its trash: the record is created first (O_CREAT|O_EXCL) and synced, then
// the file is renamed in without replacing anything; when that rename fails the record goes
// again and the file stays. The item in *item.
bool TrashFile(const std::wstring& path, TrashItem* item, int* error);

// Many files in one call, each on its own: all records are written and synced first, then the
// files move. Per path: whether it went, its item, its errno-style code.
std::vector<bool> TrashFiles(const std::vector<std::wstring>& paths, std::vector<TrashItem>* items,
                             std::vector<int>* errors);

enum class UndeleteResult { Restored, Collide, Missing, Failed };
// Moves the item back to `formerPath` (its parents made as needed) without replacing anything,
// then removes its record. Anything at formerPath, a dangling link too, is Collide and the item
// stays; an item whose file is gone is Missing.
UndeleteResult UndeleteTrashItem(const TrashItem& item, const std::wstring& formerPath, int* error);

// Many items in one call; results in the same order. `landed`, when given, gets per item the
// identity of what the move put at the former path (invalid unless Restored), read through the
// folder the move went into. The records of restored items are removed before the call returns,
// or, when `records` is given, left in info/ and listed there for RemoveTrashRecords once the
// caller has answered: a crash in between leaves at worst records whose files are gone.
std::vector<UndeleteResult> UndeleteTrashItems(const std::vector<TrashItem>& items,
                                               const std::vector<std::wstring>& formerPaths,
                                               std::vector<FileIdentity>* landed = nullptr,
                                               std::vector<std::wstring>* records = nullptr);
// Removes the listed records; the number removed.
std::size_t RemoveTrashRecords(const std::vector<std::wstring>& records);

// --- Records ---

// The record text of a file trashed from `formerPath` at `deletedTime` (FILETIME UTC); Path is
// percent-encoded, relative to `topDir` when that is not empty.
std::string FormatTrashInfo(const std::wstring& formerPath, const std::string& topDir, std::uint64_t deletedTime);
// Parses a record. False (record skipped) when it is over 64 KiB, has no "[Trash Info]" header,
// no Path or a Path with a bad escape. A missing or bad DeletionDate leaves fromRecord false.
// A relative Path is taken relative to `topDir`.
bool ParseTrashInfo(std::string_view text, const std::string& topDir, TrashRecord* record);

// Percent-encoding of a path's bytes ('/' and the unreserved characters stay).
std::string PercentEncodePath(std::string_view bytes);
bool PercentDecode(std::string_view text, std::string* bytes);

struct TrashScanStats {
  std::size_t names = 0;    // record names seen in info/
  std::size_t read = 0;     // records read
  std::size_t known = 0;    // records taken from the known items instead of being read
  std::size_t dated = 0;    // with a usable deletion date
  std::size_t undated = 0;  // without one
  std::size_t skipped = 0;  // unreadable, oversized, malformed
};
// The records of `trashDir` whose item names begin with one of `namePrefixes` (all when the list
// is empty; a prefix longer than kTrashNameMax counts by its first kTrashNameKept bytes, which
// the shortened trash names of the names it begins keep). Records of other names are not opened. A record whose item is one of `known` (same
// trash folder and name, with its facts) and whose file still shows the known identity is taken
// from those facts without being read. False when info/ cannot be listed.
bool ListTrashRecords(const std::wstring& trashDir, const std::vector<std::wstring>& namePrefixes,
                      std::vector<TrashRecord>& out, TrashScanStats* stats,
                      const std::vector<TrashItem>& known = {});

// --- Deleting ---

// How a delete goes: into the trash, or permanently. Never the one because the other failed.
enum class DeleteMode { Trash, Permanent };
// Deletes one path. Trash: TrashFile. Permanent: unlink (a folder with what it holds).
bool DeletePath(const std::wstring& path, DeleteMode mode, TrashItem* item, int* error);

}  // namespace plat
