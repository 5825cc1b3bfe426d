/*
 * Hides or groups the RAW and PSD/PSB files of a listing by file extension and by TwinStem, the
 * key two files must share to count as twins. ApplyRawFilter drops entries from a freshly
 * collected listing, while GroupCompanions works on parallel path, size and index vectors and
 * moves twins into member lists. Both first gather the JPEG stems and only then test the other
 * files, so a RAW file listed before its JPEG is still matched.
 */
#include "viewer/filelist/raw_policy.h"

#include <algorithm>
#include <cwctype>
#include <unordered_map>
#include <unordered_set>

#include "core/base/extensions.h"

namespace filelist {

using vrellcore::IsRawExtension;
using vrellcore::LowerExtension;
namespace {

bool IsRawEntry(const std::wstring& path) { return IsRawExtension(LowerExtension(path)); }

bool IsJpegEntry(const std::wstring& path) {
  const std::wstring ext = LowerExtension(path);
  return ext == L"jpg" || ext == L"jpeg";
}

bool IsPsdEntry(const std::wstring& path) {
  const std::wstring ext = LowerExtension(path);
  return ext == L"psd" || ext == L"psb";
}

}  // namespace

std::wstring TwinStem(const std::wstring& path) {
  const size_t sep = path.find_last_of(L"\\/");
  const size_t nameStart = sep == std::wstring::npos ? 0 : sep + 1;
  // For an archive entry the archive's own path stays exact as well.
  const size_t inner = path.find(L"::");
  // Folding starts behind both the last separator and the "::" of an archive entry. For
  // "/a/Set.zip::IMG_1.CR2" nameStart is 3 but foldFrom is 12, which gives "/a/Set.zip::img_1".
  const size_t foldFrom = (inner != std::wstring::npos && inner + 2 > nameStart) ? inner + 2 : nameStart;
  const size_t dot = path.rfind(L'.');
  // A dot before the file name belongs to a folder and must not cut the path: "/Pics.v1/IMG" keeps
  // its whole length and becomes "/Pics.v1/img".
  std::wstring stem = (dot != std::wstring::npos && dot >= nameStart) ? path.substr(0, dot) : path;
  for (size_t i = foldFrom; i < stem.size(); ++i) stem[i] = static_cast<wchar_t>(std::towlower(stem[i]));
  return stem;
}

void ApplyRawFilter(std::vector<CollectedEntry>& entries, int policy) {
  if (policy == 1) {
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [](const CollectedEntry& e) { return IsRawEntry(e.path); }),
                  entries.end());
    return;
  }
  if (policy != 2) return;
  std::unordered_set<std::wstring> jpegStems;
  for (const CollectedEntry& e : entries) {
    if (IsJpegEntry(e.path)) jpegStems.insert(TwinStem(e.path));
  }
  if (jpegStems.empty()) return;
  entries.erase(std::remove_if(entries.begin(), entries.end(),
                               [&](const CollectedEntry& e) {
                                 return IsRawEntry(e.path) && jpegStems.count(TwinStem(e.path)) != 0;
                               }),
                entries.end());
}

void GroupCompanions(std::vector<std::wstring>& paths, std::vector<std::uint64_t>& sizes,
                     std::vector<std::int32_t>* archiveIndices, std::vector<std::vector<GroupMember>>& groups) {
  groups.clear();
  const size_t n = paths.size();
  std::unordered_map<std::wstring, size_t> jpegByStem;
  for (size_t k = 0; k < n; ++k) {
    if (IsJpegEntry(paths[k])) jpegByStem.emplace(TwinStem(paths[k]), k);  // the first keeps the stem
  }
  if (jpegByStem.empty()) return;
  // Indexed by the old positions, which stay valid because nothing is removed until the loop that
  // builds the kept vectors.
  std::vector<std::vector<GroupMember>> membersOf(n);
  std::vector<bool> isMember(n, false);
  bool any = false;
  for (size_t j = 0; j < n; ++j) {
    if (!IsRawEntry(paths[j]) && !IsPsdEntry(paths[j])) continue;
    auto it = jpegByStem.find(TwinStem(paths[j]));
    if (it == jpegByStem.end()) continue;
    GroupMember m;
    m.path = paths[j];
    m.size = j < sizes.size() ? sizes[j] : 0;
    m.archiveIndex = (archiveIndices && j < archiveIndices->size()) ? (*archiveIndices)[j] : -1;
    membersOf[it->second].push_back(std::move(m));
    isMember[j] = true;
    any = true;
  }
  // Up to here the caller's vectors are untouched, so a listing without twins keeps them as they
  // were and groups stays empty.
  if (!any) return;
  std::vector<std::wstring> keptPaths;
  std::vector<std::uint64_t> keptSizes;
  std::vector<std::int32_t> keptIndices;
  const bool withIndices = archiveIndices && !archiveIndices->empty();
  // Paths, sizes, indices and groups grow in step, so one position means the same entry in each.
  // From a.jpg, a.cr2, b.jpg the kept paths are a.jpg, b.jpg and groups is [[a.cr2], []].
  for (size_t k = 0; k < n; ++k) {
    if (isMember[k]) continue;
    keptPaths.push_back(std::move(paths[k]));
    keptSizes.push_back(k < sizes.size() ? sizes[k] : 0);
    if (withIndices) keptIndices.push_back(k < archiveIndices->size() ? (*archiveIndices)[k] : -1);
    groups.push_back(std::move(membersOf[k]));
  }
  paths.swap(keptPaths);
  sizes.swap(keptSizes);
  if (withIndices) archiveIndices->swap(keptIndices);
}

}  // namespace filelist
