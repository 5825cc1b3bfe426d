#pragma once
// An extracted file written whole before it appears: its bytes go to a fresh name
// beside the target (O_CREAT|O_EXCL|O_NOFOLLOW, below the root through the O_NOFOLLOW
// folder chain of safe_output), and only a complete file is renamed over the target.
// A failed or abandoned entry leaves the old file as it was.
#include <cstddef>
#include <cstdint>
#include <string>

namespace VrellZip {

class StagedFile {
 public:
  StagedFile() = default;
  ~StagedFile() { Abandon(); }
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Opens (creating what is missing) the folder of root/relPath and the staged file in
  // it; false with error set when a segment is "..", a link is in the way or the file
  // system refuses.
  bool Begin(const std::wstring& root, const std::wstring& relPath);
  // Appends bytes; false (error set) when the write fails.
  bool Write(const void* data, size_t size);
  // Copies length bytes of the open file src from offset (copy_file_range, else reads
  // and writes); false (error set) when fewer arrive.
  bool CopyFrom(int src, uint64_t offset, uint64_t length);
  // Sets the modification time (FILETIME, 0 leaves it), closes the file and renames it
  // over leaf in the same folder (the target's own leaf when leaf is empty).
  bool Commit(uint64_t fileTime, const std::wstring& leaf = std::wstring());
  // Removes the staged file (nothing when none is open).
  void Abandon();

  // The open staged file (-1 when none), for setting its times before the commit.
  int Descriptor() const { return fd_; }

  int error = 0;  // errno of the last failure

 private:
  int dir_ = -1;
  int fd_ = -1;
  std::string stageName_;
  std::string leaf_;
};

// The folder part of a path (up to its last '\' or '/'), and the rest.
std::wstring FolderOf(const std::wstring& path);
std::wstring LeafOf(const std::wstring& path);

}  // namespace VrellZip
