#pragma once
// The batch conversion's queue: the files in the order they were added (each with its
// added-order number), duplicates kept out, sorted by name, date, size or that order.
#include <cstdint>
#include <string>
#include <vector>

namespace output::convertdialog {

enum ConvertSortMode : int { kSortAdded = 0, kSortName = 1, kSortDate = 2, kSortSize = 3 };

struct ConvertQueue {
  std::vector<std::wstring> paths;
  std::vector<std::uint64_t> added;  // parallel to paths, once consistent
  std::uint64_t nextNumber = 0;
};

// The process-wide queue, kept across dialog openings.
ConvertQueue& BatchQueue();

// Appends the paths not queued yet (nor repeated in `paths`), each with the next added-order
// number. Paths compare exactly: on Linux two spellings differing in case are two files.
// The count of paths appended.
std::size_t AddToQueue(ConvertQueue& queue, const std::vector<std::wstring>& paths);

// Rebuilds the added-order numbers in the current order when they no longer match the queue.
void MakeAddedOrderConsistent(ConvertQueue& queue);

// A stable sort by the mode: names in logical order, last-write time, size (archive entries and
// unreadable files count 0), else the added order.
void SortQueue(ConvertQueue& queue, int mode);

// The row texts: the display name (the last component, of the inner path for an archive
// entry) and the folder text (the path without it and without trailing separators).
std::wstring QueueDisplayName(const std::wstring& path);
std::wstring QueueFolderText(const std::wstring& path);

}  // namespace output::convertdialog
