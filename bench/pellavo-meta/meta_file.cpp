/*
 * Reads the metadata of a file on disk in three independent ways: a summary from its first bytes,
 * a full dump from a mapping of the whole file, and a date line through the file list's own date
 * reader. The first two hand the bytes to the metadata parsers and release them before returning.
 * No state is shared, so the calls can come in any order.
 */
#include "bench/pellavo-meta/meta_file.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cwctype>
#include <vector>

#include "platform/fs/read_open.h"
#include "platform/text/text.h"
#include "viewer/filelist/sort_types.h"
#include "viewer/metadata/exif_info.h"
#include "viewer/metadata/meta_dump.h"
#include "viewer/metadata/metadata_parse.h"

using metadata::ExifInfo;
using metadata::MetaDump;

namespace metafile {
namespace {

constexpr std::size_t kFullLimit = 64u << 20;

// Gives the extension without its dot: "a.JPG" yields "jpg". A dot inside a folder name does not
// count, so "/a.b/c" yields an empty string.
std::wstring LowerExtension(const std::wstring& path) {
  const std::size_t dot = path.find_last_of(L'.');
  const std::size_t slash = path.find_last_of(L"/\\");
  if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return {};
  std::wstring ext = path.substr(dot + 1);
  for (wchar_t& c : ext) c = static_cast<wchar_t>(std::towlower(c));
  return ext;
}

// Days since 1970-01-01 to a proleptic Gregorian date.
void CivilFromDays(long long z, int* y, unsigned* m, unsigned* d) {
  // Moves day 0 to 0000-03-01, so that a leap day is the last day of its counted year. For z = 0
  // this gives 719468, era 4, doe 135080, yoe 369 and doy 306, which ends as 1970-01-01.
  z += 719468;
  // Division truncates toward zero, so negative values are lowered first to round down; doe then
  // stays within 0 to 146096.
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<int>(static_cast<long long>(yoe) + era * 400 + (*m <= 2));
}

}  // namespace

bool ReadSummary(const std::wstring& path, std::size_t head, bool withPath, ExifInfo& info) {
  std::vector<std::uint8_t> bytes;
  if (!plat::ReadRegularFileHead(plat::PathToOs(path), head, bytes) || bytes.empty()) return false;
  // Filled in before the parse, so info holds these values even when the function returns false.
  metadata::FillFileInfo(path, 0, info);
  metadata::FileReader reader;
  reader.data = bytes.data();
  reader.size = bytes.size();
  reader.path = withPath ? &path : nullptr;
  return metadata::ReadHeadMetadata(reader, info);
}

bool ReadFull(const std::wstring& path, bool withPath, MetaDump& dump) {
  if (path.find(L"::") != std::wstring::npos) return false;
  // The whole file, mapped: the walks touch only the pages of the blocks they read, as the
  // reference tools do.
  int fd = -1;
  struct stat st {};
  if (plat::OpenRegularForRead(plat::PathToOs(path), &fd, &st) != plat::ReadOpen::Ok) return false;
  const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
  // mmap rejects a length of 0, so an empty file takes the failure path, as does one above the
  // limit. The mapping outlives the descriptor, which can be closed at once.
  void* map = size == 0 || size > kFullLimit ? MAP_FAILED : ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (map == MAP_FAILED) return false;
  const bool ok = metadata::ReadFullMetadata(static_cast<const std::uint8_t*>(map), static_cast<std::size_t>(size),
                                             withPath ? path : std::wstring(), dump);
  ::munmap(map, size);
  return ok;
}

std::string DateLine(const std::wstring& path) {
  struct stat st {};
  const std::uint64_t size = ::stat(plat::PathToOs(path).c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  const std::uint64_t value = filelist::ReadFileDateTaken(path, LowerExtension(path), size);
  if (value == 0) return "date=none";
  const std::uint64_t seconds = value / 10000000;  // since 1601-01-01
  // A value of 116444736000000000 gives 11644473600 seconds, or 134774 days, and so day 0,
  // 1970-01-01. Earlier dates make days negative, which CivilFromDays handles.
  const long long days = static_cast<long long>(seconds / 86400) - 134774;  // 1601 → 1970
  const unsigned rest = static_cast<unsigned>(seconds % 86400);
  int y = 0;
  unsigned m = 0, d = 0;
  CivilFromDays(days, &y, &m, &d);
  char line[64];
  std::snprintf(line, sizeof line, "date=%04d-%02u-%02u %02u:%02u:%02u", y, m, d, rest / 3600, rest / 60 % 60, rest % 60);
  return line;
}

}  // namespace metafile
