// The reading exports of this build: open, list, query and close.
#include <unicode/uchar.h>

#include <cstring>
#include <memory>

#include "archive/api/archive_handle.h"
#include "archive/api/archive_open.h"
#include "archive/api/last_error.h"
#include "archive/api/library_handle.h"

using namespace VrellZip;
using namespace VrellZip::api;

namespace {

constexpr const wchar_t* kNullArchive = L"null VZL_Archive handle";
constexpr uint32_t kItemInfoFullSize = sizeof(VZL_ItemInfo);
constexpr uint32_t kItemInfoPointersFrom = offsetof(VZL_ItemInfo, reserved1);

const std::vector<DecoderItem>& ItemsOf(const VZL_Archive_t* archive) {
  static const std::vector<DecoderItem> kNone;
  return archive->decoder ? archive->decoder->Items() : kNone;
}

bool SameIgnoringCase(const std::wstring& a, const wchar_t* b, size_t bLength) {
  if (a.size() != bLength) return false;
  for (size_t i = 0; i < bLength; ++i) {
    if (a[i] == b[i]) continue;
    if (u_toupper(static_cast<UChar32>(a[i])) != u_toupper(static_cast<UChar32>(b[i]))) return false;
  }
  return true;
}

}  // namespace

extern "C" {

VZL_API int32_t VZL_OpenArchiveW(VZL_Lib_t* lib, const wchar_t* path, const wchar_t* password,
                                 VZL_Archive_t** outArchive) {
  if (!lib) return InvalidArg(L"null VZL_Lib handle");
  if (!path || !outArchive) return InvalidArg(L"null path or out_archive");
  *outArchive = nullptr;
  return RunGuarded([&]() -> int32_t {
    auto handle = std::make_unique<VZL_Archive_t>();
    handle->path = path;
    OpenOptions options;
    options.sevenZipPath = lib->sevenZipPath;
    if (password && *password) options.password = password;
    options.codePage = handle->codepage != -1 ? handle->codepage : lib->defaultCodepage;
    ExtractResult result = OpenDecoderForPath(handle->path, options, handle->decoder, handle->kind);
    if (result != ExtractResult::Ok) {
      const int32_t code = ToPublicCode(result);
      SetLastError(code, L"open failed");
      return code;
    }
    handle->format = PublicFormatCode(handle->kind);
    *outArchive = handle.release();
    return VZL_S_OK;
  });
}

VZL_API void VZL_ArchiveClose(VZL_Archive_t* archive) {
  if (!archive) return;
  try {
    if (archive->decoder) archive->decoder->Close();
  } catch (...) {
  }
  try {
    delete archive;
  } catch (...) {
  }
}

VZL_API int32_t VZL_ArchiveGetFormat(VZL_Archive_t* archive) { return archive ? archive->format : 0; }

VZL_API uint32_t VZL_ArchiveGetItemCount(VZL_Archive_t* archive) {
  if (!archive || !archive->decoder) return 0;
  try {
    return static_cast<uint32_t>(archive->decoder->ItemCount());
  } catch (...) {
    return 0;
  }
}

VZL_API int32_t VZL_ArchiveGetItem(VZL_Archive_t* archive, uint32_t index, VZL_ItemInfo* info) {
  if (!archive) return InvalidArg(kNullArchive);
  if (!info) return InvalidArg(L"null VZL_ItemInfo out");
  if (info->struct_size < VZL_ITEMINFO_MIN_SIZE)
    return InvalidArg(L"VZL_ItemInfo.struct_size not set or too small");
  return RunGuarded([&]() -> int32_t {
    const auto& items = ItemsOf(archive);
    if (index >= items.size()) {
      SetLastError(VZL_E_FILE_NOT_FOUND, L"item index out of range");
      return VZL_E_FILE_NOT_FOUND;
    }
    const DecoderItem& item = items[index];
    const uint32_t n = info->struct_size < kItemInfoFullSize ? info->struct_size : kItemInfoFullSize;
    VZL_ItemInfo filled {};
    filled.struct_size = n;
    filled.index = item.index;
    filled.size = item.size;
    filled.packed_size = item.packedSize;
    filled.mtime = item.modificationTime;
    filled.crc32 = item.crc32;
    filled.attributes = item.attributes;
    filled.flags = (item.isDirectory ? VZL_ITEM_DIRECTORY : 0u) | (item.isEncrypted ? VZL_ITEM_ENCRYPTED : 0u);
    if (n >= kItemInfoPointersFrom) {
      filled.path = item.path.c_str();
      filled.raw_path = item.rawPath.empty() ? item.path.c_str() : item.rawPath.c_str();
      filled.method = item.method.c_str();
      filled.comment = item.comment.c_str();
    }
    // Only the bytes the caller allocated are written.
    std::memcpy(info, &filled, n);
    return VZL_S_OK;
  });
}

VZL_API uint32_t VZL_ArchiveFindByName(VZL_Archive_t* archive, const wchar_t* name,
                                       int32_t caseSensitive) {
  if (!archive || !name) return 0xFFFFFFFFu;
  try {
    const auto& items = ItemsOf(archive);
    const size_t length = std::wcslen(name);
    for (size_t i = 0; i < items.size(); ++i) {
      const std::wstring& path = items[i].path;
      const bool match = caseSensitive ? (path.size() == length && path.compare(0, length, name, length) == 0)
                                       : SameIgnoringCase(path, name, length);
      if (match) return static_cast<uint32_t>(i);
    }
  } catch (...) {
  }
  return 0xFFFFFFFFu;
}

VZL_API int32_t VZL_ArchiveIsEncrypted(VZL_Archive_t* archive) {
  if (!archive || !archive->decoder) return 0;
  try {
    return archive->decoder->IsEncrypted() ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

VZL_API int32_t VZL_ArchiveIsSolid(VZL_Archive_t* archive) {
  if (!archive || !archive->decoder) return 0;
  try {
    return archive->decoder->IsSolid() ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

}  // extern "C"
