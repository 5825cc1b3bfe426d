// libFuzzer target over VrellZipLib's C interface: any bytes opened from memory, every
// listed item read back (path, method, comment), and the first items extracted to a
// stream that stops after 1 MiB each. The format is whatever detection makes of the bytes
// (ZIP, 7z, RAR, tar, ...), so this reaches the 7-Zip wrapper and libarchive too.
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <initializer_list>

#include "archive/include/vrellzip.h"

namespace {

int32_t CountBytes(void* user, const void*, uint64_t size) {
  auto* total = static_cast<uint64_t*>(user);
  *total += size;
  return *total > (1u << 20) ? 1 : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static VZL_Lib_t* lib = VZL_CreateLib(VZL_HEADER_VERSION);
  if (!lib) return 0;
  (void)VZL_DetectFormatFromBuffer(data, size);
  VZL_Archive_t* archive = nullptr;
  if (VZL_OpenArchiveMemory(lib, data, size, L"pw", &archive) != 0 || !archive) return 0;
  (void)VZL_ArchiveGetFormat(archive);
  (void)VZL_ArchiveIsEncrypted(archive);
  (void)VZL_ArchiveIsSolid(archive);
  if (const wchar_t* comment = VZL_ArchiveGetComment(archive)) (void)std::wcslen(comment);
  const uint32_t count = VZL_ArchiveGetItemCount(archive);
  for (uint32_t i = 0; i < count && i < 256; ++i) {
    VZL_ItemInfo info{};
    info.struct_size = sizeof info;
    if (VZL_ArchiveGetItem(archive, i, &info) != 0) continue;
    for (const wchar_t* text : {info.path, info.raw_path, info.method, info.comment})
      if (text) (void)std::wcslen(text);
    if (i < 8) {
      uint64_t total = 0;
      (void)VZL_ExtractItemToStream(archive, i, CountBytes, &total);
    }
  }
  VZL_ArchiveClose(archive);
  return 0;
}
