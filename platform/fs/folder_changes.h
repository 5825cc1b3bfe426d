#pragma once
// Change notification for folders: the names added to, removed from and renamed inside the
// watched folders, as the kernel reports them (inotify), and a stop signal to leave a wait
// for them from another thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

enum FolderChangeFlags : std::uint32_t {
  kFolderChangeCreated = 1,
  kFolderChangeDeleted = 2,
  kFolderChangeMovedFrom = 4,  // the old half of a rename
  kFolderChangeMovedTo = 8,    // the new half
  kFolderChangeIsFolder = 16,  // the entry named is a folder
  kFolderChangeOverflow = 32,  // the kernel dropped records: what happened is lost
  kFolderChangeWatchGone = 64, // the watched folder went away (or its watch was removed)
};

// One record: which watch reported it, the cookie that pairs the two halves of a rename, its
// flags, and the entry's name (OS bytes; empty for a record about the watch itself).
struct FolderChange {
  int watch = -1;
  std::uint32_t cookie = 0;
  std::uint32_t flags = 0;
  std::string name;
};

// The records of one read in the kernel's layout; a record cut off by the end of the bytes is
// dropped, never read past.
std::vector<FolderChange> DecodeFolderChanges(const std::uint8_t* data, std::size_t bytes);

// A one-shot signal another thread raises to end waits (an eventfd).
class StopSignal {
 public:
  StopSignal() = default;
  ~StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  bool Open();  // false when the system gives no descriptor
  bool IsOpen() const { return fd_ >= 0; }
  void Raise();
  void Close();
  int Descriptor() const { return fd_; }

 private:
  int fd_ = -1;
};

// A queue of change records for any number of watched folders.
class FolderChangeQueue {
 public:
  FolderChangeQueue() = default;
  ~FolderChangeQueue();
  FolderChangeQueue(const FolderChangeQueue&) = delete;
  FolderChangeQueue& operator=(const FolderChangeQueue&) = delete;

  // 0, or the errno of the failure.
  int Open();
  bool IsOpen() const { return fd_ >= 0; }
  // The queue's descriptor, readable when records wait (for a poll over several sources).
  int Descriptor() const { return fd_; }
  // Watches the names of `path` (additions, removals, both halves of renames; folders only).
  // A symbolic link at `path` is followed only when `followLink`. 0 with the watch's id, or
  // the errno (ENOSPC at the user's watch limit).
  int Watch(const std::wstring& path, bool followLink, int* watch);
  void Unwatch(int watch);

  enum class Wait { Records, Stopped, Failed };
  // Blocks until records are queued or `stop` is raised (a raised stop wins).
  Wait WaitForRecords(const StopSignal& stop);
  // Reads what is queued: 0 with the records (none when nothing was queued), or the errno of
  // a failed read. A read that ends between the two halves of a rename waits a moment for
  // the new half, so both come in one read.
  int Read(std::vector<FolderChange>& out);

 private:
  int fd_ = -1;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace plat
