#pragma once
// Backups of files before a metadata edit: <data folder>/Pellavo/MetaBackup/<stamp>_<leaf>
// holds the bytes from before the edit, <backup>.xqinfo a UTF-16 record of where they came
// from. Backups expire after 24 hours. Log lines use the tag "editmeta".
#include <cstdint>
#include <string>
#include <vector>

#include "viewer/metadata/backup/safe_write.h"
#include "viewer/metadata/edit/metadata_location.h"
#include "viewer/metadata/side_info.h"

namespace metadata {

struct BackupInventory {
  int files = 0;             // own entries that are not records
  int gps = 0;               // those whose record names the operation "removegps"
  std::uint64_t bytes = 0;   // sizes of all own entries, records included
};
struct PurgeResult {
  int deleted = 0;  // backup files only; records go too but are not counted
  int failed = 0;
};

// $XDG_DATA_HOME/Pellavo/MetaBackup, or empty without a data folder; the disk is not touched.
std::wstring BackupFolder();
// The folder, created 0700 with its parents when missing; empty when there is no data folder,
// it cannot be made, or it is a link, no folder, or not the user's own.
std::wstring EnsureBackupFolder();
// Creates the file new (never through a link or over a file), writes the data in pieces of at
// most 64 MiB and flushes it; on any failure the file is removed and false returned.
bool WriteNewFile(const std::wstring& path, const void* data, std::size_t size);
// The same with `rest` (when not null) copied after the data.
bool WriteNewFile(const std::wstring& path, const void* data, std::size_t size, const FileRest* rest);
// What WriteBackup made. A linked backup is a second name of the edited file's own inode (the
// file is replaced by a rename, so that inode keeps the old bytes): until SettleBackup it still
// is the live file.
struct BackupMade {
  std::string path;  // the backup file, empty when none was made
  bool linked = false;
  OwedSyncs owed;    // the record and the backup folder, written and not yet flushed
};
// Saves `before` (followed by `rest`, the part of the file never loaded, when given) as the backup of `path` with its user attributes and record; false with *why
// "backup-dir-failed", "backup-name-failed" or "backup-write-failed". With `loaded` known and
// the file still that one (same inode, size and last-write time, no other name, our own, on
// the backup folder's file system), the backup is a hard link to it instead of a copy of
// `before`; anywhere else, or when the link fails, the bytes are copied. With `made`, the
// record and the folder are left to flush in `made->owed` (the replacement syncs them after
// the new bytes, before the move); without it they are flushed here.
bool WriteBackup(const std::wstring& path, const std::vector<std::uint8_t>& before, const char* operation,
                 const char** why, const FileIdentity* loaded = nullptr, BackupMade* made = nullptr,
                 const FileRest* rest = nullptr);
// After the replacement of the file: a linked backup, now the old inode's only name, becomes
// private (mode 0600) and takes the current time as its last-write time, which the expiry
// counts from. When the file was not replaced, the link is swapped for a copy of `before`, so
// the backup never follows later writes to the file. Owed syncs not yet made are made first.
void SettleBackup(BackupMade& made, bool replaced, const std::vector<std::uint8_t>& before,
                  const FileRest* rest = nullptr);
// Removes own files whose last-write time is 24 hours or more in the past; how many went.
int SweepExpiredBackups();
BackupInventory InventoryBackups();
PurgeResult PurgeBackupsNow();

// A directory entry's name that the backups own: more than 15 bytes, "DDDDDDDD-DDDDDD_" first.
bool IsOwnBackupName(const char* name);
// An own name that ends in ".xqinfo" (any case).
bool IsBackupRecordName(const char* name);
// The backup's name for a leaf, its stamp and its number (1 has no "(n)"): the leaf is cut at a
// UTF-8 character boundary so that the name with "(99)" and ".xqinfo" fits 255 bytes.
std::string BackupName(const std::string& stamp, int n, const std::string& leaf);
// The record's bytes: BOM, then original=, operation=, backup=, size= and, with times,
// created= and modified= (FILETIME counts, 16 hex digits), each line ended by CR LF, UTF-16LE.
std::vector<std::uint8_t> BackupRecord(const std::wstring& original, const char* operation, const std::string& stamp,
                                       std::uint64_t size, bool haveTimes, std::int64_t created,
                                       std::int64_t modified);

}  // namespace metadata
