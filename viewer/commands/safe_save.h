#pragma once
// Safe save and temporary work folders: a whole file is written into a temporary sibling of
// its target (target + ".xqtmp", or ".xqtmp2" ... ".xqtmp9999") that replaces the target only
// when complete; when the sibling cannot be made or deleted, a caller may write a new target
// directly, but an existing one is never written in place by save as. Work folders hand a
// file to someone else under the private runtime folder.
#include <cstdint>
#include <string>

#include "platform/win/types.h"

namespace commands {

struct SafeSaveTemp {
  HANDLE file;              // the open temporary file, or INVALID_HANDLE_VALUE
  const char* refusal;      // null, "nocreate", "nodelete" or "nodelete-target"
  DWORD error;              // the error behind the refusal, or why the temp could not be created
  bool targetExists;        // the target names an existing file (not a folder)
  bool unnamed = false;     // `file` has no name yet (NameUnnamedTemp gives it one)
};

SafeSaveTemp PrepareSafeSave(const std::wstring& tempPath, const std::wstring& targetPath, bool keepOpen);
// The same preparation with a temporary file that has no name until it is complete, where the
// target's file system allows it: a kill before the commit leaves nothing behind. Where it does
// not, the named sibling of PrepareSafeSave (keepOpen), noted for the start-up sweep of dead
// processes' leftovers; `tempPath` then receives its name.
SafeSaveTemp PrepareUnnamedSafeSave(const std::wstring& targetPath, std::wstring& tempPath);
// Names the finished unnamed file: a free temporary sibling of `target` (output::MakeTempSiblingPath),
// noted for the sweep until it takes the target's name. The handle is closed either way; the
// sibling's name, or empty with the last error.
std::wstring NameUnnamedTemp(HANDLE file, const std::wstring& target);
// Pieces of at most 16 MiB; false with the thread's last error (ERROR_WRITE_FAULT for a short piece).
bool WriteAll(HANDLE file, const void* data, std::uint64_t size);
// Deletes the open file (only while its name still is this file) and closes the handle; 0 or the error.
DWORD DeleteOpenedFile(HANDLE file, const std::wstring& path);
// In place: space for the whole write is reserved first, so a full disk fails before a byte
// changes; then the bytes are written from offset 0 and the file is cut after them.
// Otherwise a new file (CREATE_NEW), removed again when the write fails.
bool WriteFileDirect(const std::wstring& path, bool overwriteInPlace, const void* data, std::uint64_t size,
                     DWORD* error);
// <private runtime folder>/<purpose>/<stamp>; empty on failure. Purposes: "edit", "clip".
std::wstring MakeTempWorkFolder(const wchar_t* purpose);
void PruneStaleTempFolders(const std::wstring& folder);
// The replacement without side-information keeping: the finished temp file is flushed, given
// `mode` (the replaced file's mode bits, -1 for the temp's own), renamed over the target and the
// folder is flushed. False with the thread's last error; the temp file is left to the caller.
bool ReplaceFlushed(const std::wstring& tempPath, const std::wstring& targetPath, int mode);

}  // namespace commands
