#include "archive/readers/egg_targets.h"

#include <sys/stat.h>

#include <algorithm>

#include "archive/common/helpers.h"
#include "archive/common/staged_file.h"
#include "archive/common/text.h"

namespace VrellZip {

std::wstring EggStrippedPath(const std::wstring& path, const std::wstring& stripPrefix) {
  std::wstring name = path;
  if (!stripPrefix.empty() && stripPrefix.size() < name.size() && name.compare(0, stripPrefix.size(), stripPrefix) == 0) {
    name.erase(0, stripPrefix.size());
    if (!name.empty() && (name[0] == L'/' || name[0] == L'\\')) name.erase(0, 1);
  }
  return name;
}

std::wstring EggSlashes(std::wstring path) {
  std::replace(path.begin(), path.end(), L'\\', L'/');
  return path;
}

std::wstring EggJoin(const std::wstring& root, const std::wstring& rel) {
  std::wstring out = EggSlashes(root);
  if (out.empty() || out.back() != L'/') out += L'/';
  return out + EggSlashes(rel);
}

bool EggIsLink(const std::wstring& path) {
  struct stat st {};
  return ::lstat(PathToOs(ToLongPath(path)).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool EggIsNonFolder(const std::wstring& path) {
  struct stat st {};
  return ::lstat(PathToOs(ToLongPath(path)).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

ConflictAction EggAskConflict(const ConflictCallback& callback, const std::wstring& target, std::wstring& renamedLeaf) {
  renamedLeaf.clear();
  if (!callback || !EggIsNonFolder(target)) return ConflictAction::Overwrite;
  const ConflictAction action = callback(target);
  if (action == ConflictAction::Skip || action == ConflictAction::Cancel) return action;
  if (action == ConflictAction::Rename) {
    renamedLeaf = LeafOf(MakeUniquePath(target));
    return action;
  }
  return ConflictAction::Overwrite;
}

void EggSetTimes(int fd, uint64_t creationTime, uint64_t modificationTime) {
  (void)creationTime;
  constexpr uint64_t kEpochDiff = 116444736000000000ull;  // 1601 to 1970 in 100 ns
  if (fd < 0 || modificationTime <= kEpochDiff) return;
  const uint64_t t = modificationTime - kEpochDiff;
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(t / 10000000ull);
  times[1].tv_nsec = static_cast<long>((t % 10000000ull) * 100);
  ::futimens(fd, times);
}

bool EggCommit(StagedFile& file, const DecoderItem& item, const std::wstring& leaf) {
  EggSetTimes(file.Descriptor(), item.creationTime, item.modificationTime);
  return file.Commit(0, leaf);
}

}  // namespace VrellZip
