#pragma once
// File replacement that never loses the old file: write a temporary file beside the
// target, fsync it, rename it over the target, fsync the folder.
#include <cstddef>
#include <string>

namespace plat {

// Replaces (or creates) `path` with `size` bytes of `data`. On failure the old file
// is untouched and the temporary file is removed; errno-style code in *error when given.
bool ReplaceFileContents(const std::wstring& path, const void* data, size_t size, int* error = nullptr);

// Moves `from` to `to` without ever replacing an existing `to` (renameat2 RENAME_NOREPLACE);
// across file systems copies, fsyncs, then removes the source. errno in *error.
bool MoveNoReplace(const std::wstring& from, const std::wstring& to, int* error = nullptr);

// Keeps a damaged store out of the way without deleting it: `path` (a file, or whatever
// stands at that name) and its SQLite companions "-wal", "-shm" and "-journal" are moved to
// "<path>.corrupt-<seconds since 1970>" (with "-2", "-3"... when that name is taken) plus the
// same companion suffix. True when `path` itself was moved; the new name in *asPath.
bool SetAsideDamaged(const std::wstring& path, std::wstring* asPath = nullptr);

// fsync of the folder that holds `path`.
bool SyncParentFolder(const std::wstring& path);

// 16 random hex digits for a unique name.
std::string RandomTag();

// Creates a new file that did not exist, O_CREAT|O_EXCL|O_NOFOLLOW, mode 0600, in `folder`,
// with a random name built from `prefix` and `suffix`. Returns the descriptor (or -1) and the path.
int CreateUniqueFile(const std::wstring& folder, const std::wstring& prefix, const std::wstring& suffix,
                     std::wstring& path);

}  // namespace plat
