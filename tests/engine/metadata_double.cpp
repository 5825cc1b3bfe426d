// Strong definitions that take the place of the metadata parsers' weak definitions in this
// test program.
#include "tests/engine/metadata_double.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/text/text.h"
#include "viewer/metadata/date_taken.h"
#include "viewer/metadata/exif_info.h"
#include "viewer/metadata/metadata_parse.h"

using metadata::ExifInfo;
using metadata::MetaDump;

namespace metadouble {
std::atomic<int> parseCalls{0};
std::atomic<int> isoCalls{0};
std::atomic<int> fileInfoCalls{0};
std::function<void()> parseHook;
// The hook is replaced without a lock, so no parse may be running when this is called.
void Reset() {
  parseCalls = 0;
  isoCalls = 0;
  fileInfoCalls = 0;
  parseHook = nullptr;
}
}  // namespace metadouble

namespace {
// Searches raw bytes by length, so zero bytes in the data don't end the search. Returns null when
// the mark is absent.
const std::uint8_t* Find(const std::uint8_t* d, std::size_t n, const char* s) {
  const std::size_t k = std::strlen(s);
  const std::uint8_t* end = d + n;
  const std::uint8_t* p = std::search(d, end, s, s + k);
  return p == end ? nullptr : p;
}
}  // namespace

namespace metadata {

void FillFileInfo(const std::wstring& path, std::uint64_t size, ExifInfo& info) {
  ++metadouble::fileInfoCalls;
  // The colon counts as a separator too, so "book.zip::a.jpg" gives "a.jpg".
  const std::size_t slash = path.find_last_of(L"/\\:");
  info.fileName = slash == std::wstring::npos ? path : path.substr(slash + 1);
  // Size 0 means the caller has none, so the file is asked; if stat fails the row reads "0".
  if (size == 0) {
    struct stat st {};
    if (::stat(plat::PathToOs(path).c_str(), &st) == 0) size = static_cast<std::uint64_t>(st.st_size);
  }
  info.fileSize = std::to_wstring(size);
}

bool ParseImageMetadata(const std::uint8_t* data, std::size_t size, ExifInfo& info) {
  ++metadouble::parseCalls;
  // The count and the hook come before the checks, so refused data is counted and runs the hook
  // too.
  if (metadouble::parseHook) metadouble::parseHook();
  if (!data || size < 2 || data[0] != 0xFF || data[1] != 0xD8) return false;
  if (Find(data, size, "BROKEN")) return false;
  if (const std::uint8_t* m = Find(data, size, "MAKE=")) {
    // Skips the five characters of "MAKE=" and takes capitals up to the first other byte or the
    // end of the data: "MAKE=ACME1" gives "ACME".
    const std::uint8_t* e = m + 5;
    while (e < data + size && *e >= 'A' && *e <= 'Z') ++e;
    info.make.assign(m + 5, e);
  }
  info.parsed = true;
  return true;
}

// Reads no bytes and leaves the last two arguments alone; the model row only tells whether the
// reader came with a path.
bool ReadIsoBmffExif(const FileReader& reader, ExifInfo& info, MetaDump*, std::vector<std::uint8_t>*) {
  ++metadouble::isoCalls;
  info.model = reader.HasPath() ? L"iso-with-path" : L"iso";
  return true;
}

}  // namespace metadata
