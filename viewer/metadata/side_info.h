#pragma once
// Replacing a file by a finished temporary file while keeping the old file's side information:
// its user extended attributes (the web origin mark among them), its owner, mode and POSIX
// access list, and its times. Log lines use the tag "sideinfo".
#include <cstdint>
#include <string>
#include <vector>

namespace metadata {

struct FileIdentity;

// Files and folders written before a replacement whose flush it owes: a backup's record and
// the backup folder. They are synced after the temporary file's own flush and before the
// target's name changes: the backup is on disk before the file it keeps is replaced, and on a
// journaling file system the commit that flushes the new bytes carries the record's name and
// blocks too, so the syncs after it find little left to write. `done` is set once they were
// synced.
struct OwedSyncs {
  std::vector<std::string> paths;
  bool done = false;
};
// Syncs every path once (a failure is logged under "sideinfo" and does not stop the rest) and
// marks them done; nothing when null or already done.
void SyncOwed(OwedSyncs* owed);

// One per process, read from PELLAVO_SIDEINFO and PELLAVO_SIDEINFO_FAIL on first use.
struct Config {
  bool enabled = true;
  bool failStreams = false;
  bool failDacl = false;
  bool failBasic = false;
  bool failEfs = false;
  bool failMove = false;
};

// Keeping is on unless PELLAVO_SIDEINFO is exactly "0"; PELLAVO_SIDEINFO_FAIL is a comma list
// of the injections "streams", "dacl", "basic", "efs", "move" (blanks dropped, any case).
const Config& LoadConfig();
// The parse behind LoadConfig, for either variable unset (null).
Config ParseConfig(const char* keep, const char* fail);

// The entry of every caller: ReplaceKeepingSideInfo while keeping is on, else the flushed move
// (fsync, the target's mode, rename, fsync of the folder). `lastWrite` is a FILETIME count;
// above 0 it becomes the new last-write time (keeping road only), else the temp's time stays.
// False with the thread's last error; the caller deletes the temporary file.
bool ReplaceFile(const std::wstring& temp, const std::wstring& target, std::int64_t lastWrite);
// The full replacement: the target's user attributes, owner, mode and access list are put on
// the temporary file, which is then renamed over the target (retried on EBUSY and ETXTBSY).
// A target that exists but is no regular file is never replaced. False with the last error.
bool ReplaceKeepingSideInfo(const std::wstring& temp, const std::wstring& target, std::int64_t lastWrite);
// ReplaceFile for a target that must still be the file `expected` describes (device, inode,
// size, last-write time) when the new file takes its name. Where the file system can, the two
// names are exchanged in one step and the file that comes out under the temporary name is
// compared: when it is another one (saved or renamed there meanwhile) the names are exchanged
// back, so that file keeps its name and nothing is lost; elsewhere the target is compared just
// before the rename. False with *changed true when the target was another file; the caller
// deletes the temporary file, which then holds the new content again.
// `owed`, when given, is synced between the temporary file's flush and the move.
bool ReplaceLoadedFile(const std::wstring& temp, const std::wstring& target, std::int64_t lastWrite,
                       const FileIdentity& expected, bool* changed, OwedSyncs* owed = nullptr);
// Copies the user extended attributes of `from` onto `to` (only the web origin marks with
// zoneOnly); does nothing while keeping is off. Logs "<why> streams=... motw=... <to>".
void CopyStreams(const std::wstring& from, const std::wstring& to, bool zoneOnly, const char* why);

}  // namespace metadata
