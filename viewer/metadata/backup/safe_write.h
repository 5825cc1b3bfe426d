#pragma once
// The last step of a metadata edit: the new bytes replace the file as a whole, through a
// temporary sibling and the side-information replacement, so the file is always either the
// old or the new image.
#include <cstdint>
#include <string>
#include <vector>

#include "viewer/metadata/edit/metadata_location.h"
#include "viewer/metadata/side_info.h"

namespace metadata {

// The identity of the file at `path` now (a link followed), in the form LoadForEdit keeps in
// EditSource::identity; `known` false when it cannot be read.
FileIdentity ReadFileIdentity(const std::wstring& path);

// The part of a loaded file that was never read into memory: `length` bytes from `offset` of
// the open descriptor `fd`.
struct FileRest {
  int fd = -1;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};
// What an edit's source left on disk: past its bytes up to its size (nothing when whole).
FileRest RestOf(const EditSource& source);
// Appends the rest at the current offset of `out`: copied inside the kernel (shared extents where
// the file system can), or read and written in pieces of 1 MiB where it cannot. False on a
// short source or a failed write.
bool CopyRest(int out, const FileRest& rest);

// Replaces the file's content by `bytes`, followed by `rest` when given. `modified` (a FILETIME count) becomes the new
// last-write time, null keeps the old one. With `loaded` known, a file that is no longer that
// one is not written ("changed-meanwhile"), checked when the temporary file is written and again
// at the replacement itself (ReplaceLoadedFile), so a file saved or renamed there meanwhile
// keeps its name. A link is resolved once: the temporary file goes
// beside the real file and the link stays a link. 0 with *why "ok", else 5 with the reason:
// "stat-failed", "gettime-failed", "changed-meanwhile", "tmp-create-failed", "tmp-write-failed",
// "replace-failed"; on every failure the file is unchanged and no temporary file is left.
// `owed` (a backup's record and folder) is synced after the new bytes' flush, before the move.
int SafeWriteFile(const std::wstring& path, const std::vector<std::uint8_t>& bytes, const std::int64_t* modified,
                  const char** why, const FileIdentity* loaded = nullptr, const FileRest* rest = nullptr,
                  OwedSyncs* owed = nullptr);

// The first free temporary sibling of `path` ("<path>.xqtmp", then ".xqtmp2", ".xqtmp3" ...),
// created new (O_EXCL, never through a link) with mode 0600: its descriptor and name, or -1.
int CreateTempSibling(const std::string& path, std::string& tempPath);

}  // namespace metadata
