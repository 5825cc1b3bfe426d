#pragma once
// Small stateless helpers shared by the readers and writers of the library.
#include <cstddef>
#include <cstdint>
#include <string>

namespace VrellZip {

// The OS form of an extraction target. Linux has no extended-length form; the
// separators the library composes ('\') become the OS separator '/'.
std::wstring ToLongPath(const std::wstring& path);

// Makes sure a folder exists (parents first); false past 128 levels, when a
// file is in the way or a folder cannot be made.
bool CreateDirectories(const std::wstring& path, int depth = 0);

// A free path beside path: path itself when nothing is there, else the first
// "stem (N).ext" for N = 2..9999 that is free; path when all are taken.
std::wstring MakeUniquePath(const std::wstring& path);

// Whether an archive entry path may be written below destRoot: no absolute
// path, no ':', no device name, no segment ending in '.' or ' ', and the
// lexical full path stays below the full destRoot.
bool IsSafeEntryPath(const std::wstring& destRoot, const std::wstring& entryPath);

// "." segments are dropped (the folder they are in), ".." is never accepted.

// True for an entry path made of "." segments and separators only (such as
// "." or "./", which tar writes for the folder it was made in): it names the
// destination itself, and an extraction has nothing to do for it.
bool IsFolderItself(const std::wstring& entryPath);

// CON, PRN, AUX, NUL, COM1..COM9, LPT1..LPT9 before the first '.', ignoring
// case and trailing blanks.
bool IsReservedDeviceName(const std::wstring& segment);

// The text after the last '.' of the whole string, lower-cased; empty without a '.'.
std::wstring LowerExtension(const std::wstring& path);

// The listed name of an entry from its name bytes, or from the UTF-8 of the name
// the 7-Zip library reported (bytes it could not decode arrive as
// U+EF80..U+EFFF and are turned back into those bytes first). UTF-8 and names
// the code page (-1: UTF-8, else the system code page) decodes strictly come out
// in NFC; any other name keeps every byte, undecodable ones as U+DC80..U+DCFF
// (the path convention of PathToOs), so distinct names stay distinct.
std::wstring DecodeEntryName(const std::string& reported, int codePage);
// The name bytes behind a reported name (see DecodeEntryName).
std::string EntryNameBytes(const std::string& reported);
// The bytes behind a 7-Zip name decoded loosely in codePage.
std::wstring RedecodeEscapedBytes(const std::wstring& text, int codePage);

std::wstring ZipMethodName(uint16_t method);
std::wstring MethodDisplayName(uint16_t method, uint16_t actualMethod, uint8_t aesStrength);

// 32 lower-case hex digits from the kernel's random generator; the decimal
// milliseconds since boot when the generator fails.
std::wstring RandomHexName();

// Writes all `size` bytes to `fd`, again after an interrupted call and on from a short
// one; false when a write fails or writes nothing, with its errno (EIO for nothing
// written) in *error when asked.
bool WriteAllToFd(int fd, const void* data, size_t size, int* error = nullptr);
// "TEXT (errno)": the system's text of an errno value and the number.
std::wstring ErrnoText(int error);

// What a worker of the library remembers about its own scheduling priority.
// Linux has no process priority class, and an unprivileged process cannot raise
// a priority again once lowered: the library lowers only threads it starts
// itself, never its caller's. priorityClass holds the thread's old nice value
// plus kNiceBias (so 0 still means "nothing recorded").
struct SavedPriorityClass {
  static constexpr uint32_t kNiceBias = 100;
  uint32_t priorityClass = 0;
  bool lowered = false;
};

// The CPUs the process may run on (its affinity mask, not every CPU of the machine); 1 when
// the system does not say.
unsigned UsableCpus();

// Lowers the calling thread (one the library started) to below-normal priority
// (nice 10) unless it already runs at or below that.
SavedPriorityClass LowerWorkerThreadPriority();
// Puts the calling thread's priority back when it was lowered (may be refused by
// the kernel for an unprivileged process; the thread then stays lowered).
void RestorePriorityClass(const SavedPriorityClass& saved);

}  // namespace VrellZip
