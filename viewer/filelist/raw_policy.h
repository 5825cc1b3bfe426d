#pragma once
// RawPolicy: how listings treat camera RAW files and the PSD/PSB files beside a JPEG.
//   0 nothing hidden, 1 every RAW hidden, 2 RAW files with a JPEG twin hidden,
//   3 RAW and PSD twins folded into the JPEG's companion group.
#include <cstdint>
#include <string>
#include <vector>

namespace filelist {

inline constexpr int kRawPolicyCount = 4;

// A companion file hidden behind a list entry.
struct GroupMember {
  std::wstring path;
  std::uint64_t size = 0;
  std::int32_t archiveIndex = -1;
};

// One freshly collected listing entry.
struct CollectedEntry {
  std::wstring path;
  std::uint64_t size = 0;
  std::int32_t archiveIndex = -1;
};

// Policies 1 and 2, in place; any other policy changes nothing.
void ApplyRawFilter(std::vector<CollectedEntry>& entries, int policy);

// Policy 3 over sorted vectors. groups ends empty when nothing was grouped, else holds
// one member list per remaining entry. archiveIndices may be null.
void GroupCompanions(std::vector<std::wstring>& paths, std::vector<std::uint64_t>& sizes,
                     std::vector<std::int32_t>* archiveIndices, std::vector<std::vector<GroupMember>>& groups);

// The path without its extension, the file name lower-cased. The folder part is kept as
// it is: on a case-sensitive file system "/Pics" and "/pics" are different folders.
std::wstring TwinStem(const std::wstring& path);

}  // namespace filelist
