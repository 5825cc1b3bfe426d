#pragma once
// Temporary files of the library: only inside a private per-user folder
// ($XDG_RUNTIME_DIR/VrellZipLib, else $TMPDIR/VrellZipLib-<uid>, mode 0700,
// owner checked), created exclusively and never through a symbolic link.
#include <cstddef>
#include <string>

namespace VrellZip {

// Fills buffer with bytes from the kernel's random generator; false when it fails.
bool RandomBytes(void* buffer, size_t size);

// The private folder (created when missing), as a wide path with a trailing '/'.
// False when it cannot be made safe: not a folder, a link, another owner, or a
// mode that cannot be tightened to 0700.
bool PrivateTempFolder(std::wstring& folder);

// Creates a new empty file prefix + 32 random hex digits + extension in the
// private folder (O_CREAT|O_EXCL|O_NOFOLLOW, mode 0600) and returns its descriptor,
// open for reading and writing (a spill file is read back), or -1 with errno set. path receives its wide path.
int CreatePrivateTempFile(const std::wstring& prefix, const std::wstring& extension,
                          std::wstring& path);

// Creates a new folder prefix + 32 random hex digits (mode 0700) in the private
// folder; false on failure.
bool CreatePrivateTempFolder(const std::wstring& prefix, std::wstring& path);

}  // namespace VrellZip
