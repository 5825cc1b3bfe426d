#pragma once
// Sort types of the navigated lists, the natural name order, and the sort keys read
// from the file system (times, dates taken, ratings).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace filelist {

// Settings value SortType; any other value sorts as Name.
enum class SortType : int {
  Name = 0,
  Modified = 1,
  Size = 2,
  Extension = 3,
  DateTaken = 4,
  Explorer = 5,
  Created = 6,
  Rating = 7,
};
inline constexpr int kSortTypeCount = 8;

struct SortItem {
  std::wstring path;            // archive entries: archive path + "::" + inner path
  std::uint64_t size = 0;
  std::int32_t archiveIndex = -1;
  std::uint64_t modified = 0;   // FILETIME (100 ns since 1601, UTC)
  std::uint64_t created = 0;
  bool hasTimes = false;
  bool cloudPlaceholder = false;
  std::uint64_t dateTakenKey = 0;  // FILETIME-scaled local wall-clock time
  bool hasDateTaken = false;
  std::int32_t rating = -1;
};

// Returns true when the running work is to stop; may be empty; callable from any thread.
using CancelQuery = std::function<bool()>;

std::wstring SortBaseName(const std::wstring& path);
std::wstring SortExtensionKey(const std::wstring& path);
bool NaturalLess(const std::wstring& a, const std::wstring& b);
// The same order on views; allocates nothing.
bool NaturalLessView(std::wstring_view a, std::wstring_view b);

void GatherSortKeys(std::vector<SortItem>& items, int type, const CancelQuery& cancel);
void SortItems(std::vector<SortItem>& items, int type, bool reverse);

// Pieces of the above, exposed for the archive listing and for tests.
void ComputeDateTakenKeys(std::vector<SortItem>& items, const std::vector<std::uint64_t>& fileSizes,
                          const CancelQuery& cancel);
std::uint64_t ReadFileDateTaken(const std::wstring& path, const std::wstring& lowerExt, std::uint64_t fileSize);
bool ReadFileHead(const std::wstring& path, std::size_t limit, std::vector<std::uint8_t>& out);
// The date reader of a memory-only head that the date sort and the archive collector call:
// metadata::ReadDateTaken, or what a test put in its place (null puts it back).
using DateTakenReader = bool (*)(const std::uint8_t* data, std::size_t size, std::uint64_t* out);
void SetDateTakenReader(DateTakenReader reader);
bool ReadHeadDateTaken(const std::uint8_t* data, std::size_t size, std::uint64_t* out);
std::vector<std::wstring> SplitPathComponents(const std::wstring& path);
// Positions of the entries in explorer order (-1: no position).
std::vector<std::int64_t> ExplorerOrder(const std::vector<SortItem>& items);

// Time conversions used for the sort keys.
std::uint64_t UnixToFileTime(std::int64_t seconds, std::uint32_t nanoseconds);
std::uint64_t FileTimeToLocal(std::uint64_t utcFileTime);

// Number of records in the process-wide date-taken cache (for diagnostics and tests).
std::size_t DateTakenCacheSize();

}  // namespace filelist
