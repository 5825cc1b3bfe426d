// libFuzzer target: any bytes as a ZIP file for the central-directory reader,
// and the first bytes for format detection. Built and run by
// bench/zip_list/fuzz_zip_reader.sh, never by the unit tests.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "archive/common/text.h"
#include "archive/readers/format_kind.h"
#include "archive/readers/zip_names.h"
#include "archive/readers/zip_reader.h"

namespace {

const std::string& InputPath() {
  static const std::string path = [] {
    const char* dir = std::getenv("FUZZ_WORK_DIR");
    return std::string(dir ? dir : "/tmp") + "/fuzz-input-" + std::to_string(getpid()) + ".zip";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = InputPath();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return 0;
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);

  VrellZip::ZipReader reader;
  reader.codePage = size > 0 && (data[0] & 1) ? 932 : -1;
  if (reader.Open(VrellZip::PathFromOs(path))) {
    for (const auto& e : reader.entries) (void)VrellZip::ScoreDecodedName(e.name);
  }
  (void)VrellZip::DetectFormatKind(VrellZip::PathFromOs(path));
  (void)VrellZip::DetectPublicFormatOfBuffer(data, size);
  std::wstring out;
  VrellZip::DecodeCodePage(reinterpret_cast<const char*>(data), size, 949, true, out);
  (void)VrellZip::NormalizeNfc(VrellZip::DecodeUtf8Loose(reinterpret_cast<const char*>(data), size));
  return 0;
}
