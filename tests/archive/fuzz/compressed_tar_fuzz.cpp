// libFuzzer target over VrellZipLib's compressed tars: bytes that start like a gzip,
// bzip2, xz or zstd stream written as a .tar.gz, .tar.bz2, .tar.xz or .tar.zst and
// opened by path, so that the checked pass, the header map and the stream 7-Zip's tar
// handler reads are reached (other bytes are other readers' inputs: fuzz_vzl_memory);
// every listed item read back, the archive tested, and the first items extracted to a
// stream that stops after 1 MiB each.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "archive/include/vrellzip.h"

namespace {

int32_t CountBytes(void* user, const void*, uint64_t size) {
  auto* total = static_cast<uint64_t*>(user);
  *total += size;
  return *total > (1u << 20) ? 1 : 0;
}

const char* ExtensionOf(const uint8_t* data, size_t size) {
  if (size >= 2 && data[0] == 0x1F && data[1] == 0x8B) return "tar.gz";
  if (size >= 3 && std::memcmp(data, "BZh", 3) == 0) return "tar.bz2";
  if (size >= 6 && std::memcmp(data, "\xFD" "7zXZ\0", 6) == 0) return "tar.xz";
  if (size >= 4 && std::memcmp(data, "\x28\xB5\x2F\xFD", 4) == 0) return "tar.zst";
  return nullptr;
}

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static VZL_Lib_t* lib = VZL_CreateLib(VZL_HEADER_VERSION);
  if (!lib) return 0;
  const char* extension = ExtensionOf(data, size);
  if (!extension) return 0;
  const char* dir = std::getenv("FUZZ_WORK_DIR");
  const std::string path =
      std::string(dir ? dir : "/tmp") + "/compressed-tar-" + std::to_string(getpid()) + "." + extension;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  VZL_Archive_t* archive = nullptr;
  if (VZL_OpenArchiveW(lib, Wide(path).c_str(), nullptr, &archive) != 0 || !archive) {
    std::remove(path.c_str());
    return 0;
  }
  (void)VZL_ArchiveGetFormat(archive);
  const uint32_t count = VZL_ArchiveGetItemCount(archive);
  for (uint32_t i = 0; i < count && i < 256; ++i) {
    VZL_ItemInfo info{};
    info.struct_size = sizeof info;
    if (VZL_ArchiveGetItem(archive, i, &info) != 0) continue;
    if (info.path) (void)std::wcslen(info.path);
    if (i < 8) {
      uint64_t total = 0;
      (void)VZL_ExtractItemToStream(archive, i, CountBytes, &total);
    }
  }
  int results = 0;
  VZL_TestArchive(
      archive, [](void* u, const VZL_TestResult*) { ++*static_cast<int*>(u); }, &results);
  VZL_ArchiveClose(archive);
  std::remove(path.c_str());
  return 0;
}
