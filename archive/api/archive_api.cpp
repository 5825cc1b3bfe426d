// The reading exports: open (path, memory, stream), close, list and query.
#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "archive/api/archive_handle.h"
#include "archive/api/archive_open.h"
#include "archive/api/last_error.h"
#include "archive/api/library_handle.h"
#include "archive/common/file_reader.h"
#include "archive/common/temp_files.h"
#include "archive/common/text.h"

using namespace VrellZip;
using namespace VrellZip::api;

namespace {

constexpr const wchar_t* kNullArchive = L"null VZL_Archive handle";
constexpr uint32_t kItemInfoFullSize = sizeof(VZL_ItemInfo);
// VZL_ArchiveGetItem fills the four string pointers only when the caller's struct_size reaches at
// least this offset. With a smaller size they stay null in the local copy.
constexpr uint32_t kItemInfoPointersFrom = offsetof(VZL_ItemInfo, reserved1);
// Upper bound for one write() request, because Linux moves a little under 2 GiB per call at most.
// A 2.5 GiB buffer goes out as requests of 1, 1 and 0.5 GiB when each is taken whole.
constexpr size_t kTempPiece = 0x40000000;  // 1 GiB
constexpr size_t kStreamBlock = 0x100000;  // 1 MiB

// Falls back to a static empty list when there is no decoder or no current reader, so callers can
// index and loop without a null check of their own. The archive pointer itself must already have
// been checked. The result is a reference, not a copy, and must not be kept beyond the reader's
// lifetime.
const std::vector<DecoderItem>& ItemsOf(const VZL_Archive_t* archive) {
  static const std::vector<DecoderItem> kNone;
  IArchiveDecoder* reader = archive->decoder ? archive->decoder->CurrentReader() : nullptr;
  return reader ? reader->Items() : kNone;
}

// Compares one character with one character through ICU's simple uppercase mapping, which does not
// depend on the locale. Mappings that change the length are not covered: "ß" and "SS" already
// differ at the size test.
bool SameIgnoringCase(const std::wstring& a, const wchar_t* b, size_t bLength) {
  if (a.size() != bLength) return false;
  for (size_t i = 0; i < bLength; ++i) {
    if (a[i] == b[i]) continue;
    if (u_toupper(static_cast<UChar32>(a[i])) != u_toupper(static_cast<UChar32>(b[i]))) return false;
  }
  return true;
}

// Succeeds only when all bytes are written. A short write just advances done and the loop sends
// the rest; a size of zero returns true without touching the descriptor.
bool WritePieces(int fd, const uint8_t* data, uint64_t size) {
  uint64_t done = 0;
  while (done < size) {
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(size - done, kTempPiece));
    const ssize_t n = ::write(fd, data + done, piece);
    // A signal arrived before anything was written, so the same piece is tried again. A result of
    // zero counts as failure below, which keeps the loop from spinning without progress.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<uint64_t>(n);
  }
  return true;
}

void RemoveFile(const std::wstring& path) { ::unlink(PathToOs(path).c_str()); }

// stat follows links and the type is not looked at, so a folder of that name counts as existing
// too.
bool FileExists(const std::wstring& path) {
  struct stat st {};
  return ::stat(PathToOs(path).c_str(), &st) == 0;
}

// The opened path always comes first, exactly as the caller gave it; further volumes are found by
// counting up from its name. When the path does not exist on disk, the list holds that one entry.
void ListVolumes(VZL_Archive_t* a) {
  std::vector<std::wstring> list{a->path};
  if (FileExists(a->path)) {
    const size_t sep = a->path.find_last_of(L"/\\");
    std::wstring folder = sep == std::wstring::npos ? L"." : a->path.substr(0, sep);
    while (folder.size() > 1 && (folder.back() == L'/' || folder.back() == L'\\')) folder.pop_back();
    const std::wstring name = sep == std::wstring::npos ? a->path : a->path.substr(sep + 1);
    // The lowered copy serves only to recognise the ending. The prefix is cut from name at the
    // same offset, so the volumes are looked for with the case the caller used.
    std::wstring lower = name;
    for (auto& c : lower) c = static_cast<wchar_t>(std::towlower(c));
    std::wstring prefix;
    const wchar_t* pattern = nullptr;
    // Counting starts at 2 because the opened file is itself volume 1. The .zip case resets it to
    // 1, since there the opened file carries no number.
    int first = 2;
    size_t at;
    // For "x.7z.001" the match is at 1, the prefix is the first 5 characters, "x.7z.", and the
    // next candidate is "x.7z.002". The branches below work alike: "x.part1.rar" leads to
    // "x.part2.rar" and "x.vol1.egg" to "x.vol2.egg".
    if (lower.size() >= 7 && (at = lower.find(L".7z.001")) != std::wstring::npos) {
      prefix = name.substr(0, at + 4);
      pattern = L"%03d";
    } else if (lower.size() >= 10 && (at = lower.find(L".part1.rar")) != std::wstring::npos) {
      prefix = name.substr(0, at + 5);
      pattern = L"%d.rar";
    } else if (lower.size() >= 9 && (at = lower.find(L".vol1.egg")) != std::wstring::npos) {
      prefix = name.substr(0, at + 4);
      // With "x.zip" the candidates are "x.z01", "x.z02" and so on, while the .zip stays at index
      // 0 of the list.
      pattern = L"%d.egg";
    } else if (lower.size() >= 4 && lower.compare(lower.size() - 4, 4, L".zip") == 0) {
      prefix = name.substr(0, name.size() - 4);
      pattern = L".z%02d";
      first = 1;
    }
    if (pattern) {
      for (int n = first; n <= 999; ++n) {
        wchar_t tail[32];
        std::swprintf(tail, 32, pattern, n);
        const std::wstring candidate = prefix + tail;
        // An archive directly under the root has an empty folder here, so the join still gives
        // "/x.7z.002". A bare file name was given the folder ".", so its later volumes are listed
        // as "./x.7z.002".
        const std::wstring full = (!candidate.empty() && candidate[0] == L'/') ? candidate : folder + L"/" + candidate;
        // The first gap ends the search: with 002 and 004 present but not 003, the list stops at
        // 002.
        if (!FileExists(full)) break;
        list.push_back(full);
      }
    }
  }
  // Stored only once the list is complete. An exception on the way leaves volumes as it was and
  // volumesBuilt false.
  a->volumes = std::move(list);
  a->volumesBuilt = true;
}

// Opens the temporary copy a memory or stream open wrote; the archive owns and deletes it
// from then on, and a failed open deletes it at once.
int32_t OpenTempCopy(VZL_Lib_t* lib, const std::wstring& temp, const wchar_t* password, VZL_Archive_t** outArchive) {
  // OpenCommon records temp as the archive's path, so the volume queries of a memory or stream
  // open report the temporary copy.
  const int32_t code = OpenCommon(lib, temp, password, outArchive);
  if (code != VZL_S_OK) {
    RemoveFile(temp);
    return code;
  }
  (*outArchive)->tempFile = temp;
  return VZL_S_OK;
}

}  // namespace

extern "C" {

VZL_API int32_t VZL_OpenArchiveW(VZL_Lib_t* lib, const wchar_t* path, const wchar_t* password,
                                 VZL_Archive_t** outArchive) {
  // A refused argument returns before outArchive is written. Once the checks pass it is set to
  // null, and it stays null unless OpenCommon succeeds.
  if (!lib) return InvalidArg(L"null VZL_Lib handle");
  if (!path || !outArchive) return InvalidArg(L"null path or out_archive");
  *outArchive = nullptr;
  return RunGuarded([&]() -> int32_t { return OpenCommon(lib, path, password, outArchive); });
}

// The decoder opens files by path, so the buffer is first written to a temporary file and that
// file is opened.
VZL_API int32_t VZL_OpenArchiveMemory(VZL_Lib_t* lib, const void* data, uint64_t size, const wchar_t* password,
                                      VZL_Archive_t** outArchive) {
  if (!lib) return InvalidArg(L"null VZL_Lib handle");
  if (!data || size == 0 || !outArchive) return InvalidArg(L"null buffer or out_archive");
  *outArchive = nullptr;
  return RunGuarded([&]() -> int32_t {
    const wchar_t* name = PublicFormatName(DetectPublicFormatOfBuffer(static_cast<const unsigned char*>(data), size));
    std::wstring ext = L".bin";
    // The detected format's name becomes the copy's extension, cut to 14 characters: a name of
    // "zip" gives ".zip". No name, an empty one or "unknown" keeps ".bin".
    if (name && *name && std::wcscmp(name, L"unknown") != 0) ext = std::wstring(L".") + std::wstring(name).substr(0, 14);
    std::wstring temp;
    const int fd = CreateTempCopy(ext, temp);
    if (fd < 0) {
      // Only a missing temporary folder is the folder's failure; a file that cannot be
      // made in it is a copy that was not written.
      std::wstring folder;
      SetLastError(VZL_E_TEMP_FILE, VrellZip::PrivateTempFolder(folder) ? L"failed to write temp file for memory open"
                                                                        : L"GetTempPath failed");
      return VZL_E_TEMP_FILE;
    }
    const bool written = WritePieces(fd, static_cast<const uint8_t*>(data), size);
    ::close(fd);
    if (!written) {
      RemoveFile(temp);
      SetLastError(VZL_E_TEMP_FILE, L"failed to write temp file for memory open");
      return VZL_E_TEMP_FILE;
    }
    return OpenTempCopy(lib, temp, password, outArchive);
  });
}

VZL_API int32_t VZL_OpenArchiveStream(VZL_Lib_t* lib, const VZL_InputStreamOps* ops, const wchar_t* password,
                                      VZL_Archive_t** outArchive) {
  if (!lib) return InvalidArg(L"null VZL_Lib handle");
  if (!ops || !outArchive) return InvalidArg(L"null ops or out_archive");
  // The declared size is checked before read is looked at, so a structure too short to be valid is
  // refused without using its members.
  if (ops->struct_size < VZL_INPUTSTREAMOPS_MIN_SIZE)
    return InvalidArg(L"VZL_InputStreamOps.struct_size not set or too small");
  if (!ops->read) return InvalidArg(L"VZL_InputStreamOps.read is null");
  *outArchive = nullptr;
  return RunGuarded([&]() -> int32_t {
    // Fields beyond what the caller declared count as null.
    const VZL_StreamCloseFn closeFn =
        ops->struct_size >= offsetof(VZL_InputStreamOps, close) + sizeof(void*) ? ops->close : nullptr;
    void* user = ops->struct_size >= offsetof(VZL_InputStreamOps, user) + sizeof(void*) ? ops->user : nullptr;
    std::wstring temp;
    const int fd = CreateTempCopy(L".bin", temp);
    if (fd < 0) {
      std::wstring folder;
      if (!VrellZip::PrivateTempFolder(folder)) {
        SetLastError(VZL_E_TEMP_FILE, L"GetTempPath failed");
      } else {
        SetLastError(VZL_E_TEMP_FILE, L"failed to create temp file for stream open");
      }
      return VZL_E_TEMP_FILE;
    }
    std::vector<uint8_t> block(kStreamBlock, 0);
    bool ok = true;
    uint64_t offset = 0;
    for (;;) {
      // Reset for each call, so a reader that reports success without setting it ends the stream
      // instead of repeating the previous count.
      uint64_t got = 0;
      const int32_t r = ops->read(user, offset, block.data(), block.size(), &got);
      if (r != 0) {
        // The reader's own nonzero code becomes the last error, and LastErrorCode below hands it
        // back unchanged to the caller of the open.
        SetLastError(r, L"stream read failed");
        ok = false;
        break;
      }
      if (got == 0) break;
      // A reader claiming more than it was given is held to the block it got.
      if (got > block.size()) got = block.size();
      if (!WritePieces(fd, block.data(), got)) {
        SetLastError(VZL_E_TEMP_FILE, L"temp file write failed");
        ok = false;
        break;
      }
      offset += got;
      // A short block means the end. A reader that delivers 4096 of the 1048576 bytes asked for is
      // not called again, so it must fill each block until its data runs out.
      if (got < block.size()) break;
    }
    ::close(fd);
    // The stream is finished with before the archive is opened, because from here on the decoder
    // reads the copy. The caller's close function runs whether the copying succeeded or not.
    if (closeFn) closeFn(user);
    if (!ok) {
      RemoveFile(temp);
      return LastErrorCode();
    }
    return OpenTempCopy(lib, temp, password, outArchive);
  });
}

// The order matters: the decoder is reset first, then the temporary copy is removed, and the
// handle that holds its name is deleted last. Each step has its own try block, so an exception in
// one does not skip the next.
VZL_API void VZL_ArchiveClose(VZL_Archive_t* archive) {
  if (!archive) return;
  try {
    if (archive->decoder) archive->decoder->Reset();
  } catch (...) {
  }
  try {
    // Only memory and stream opens set tempFile. For a path open it is empty, and the caller's own
    // archive stays on disk.
    if (!archive->tempFile.empty()) RemoveFile(archive->tempFile);
  } catch (...) {
  }
  try {
    delete archive;
  } catch (...) {
  }
}

VZL_API int32_t VZL_ArchiveGetFormat(VZL_Archive_t* archive) { return archive ? archive->format : 0; }

// Zero can mean a null handle, no reader, an exception or an archive with no items; the last error
// is not set here to tell them apart.
VZL_API uint32_t VZL_ArchiveGetItemCount(VZL_Archive_t* archive) {
  if (!archive || !archive->decoder) return 0;
  try {
    IArchiveDecoder* reader = archive->decoder->CurrentReader();
    return reader ? static_cast<uint32_t>(reader->ItemCount()) : 0;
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
    // The smaller of the caller's size and ours. It is also written back as struct_size, which
    // tells the caller how much was filled: if ours were 120 bytes and the caller declared 200,
    // 120 would be copied and reported.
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
      // These pointers are borrowed from the item's own strings. The caller must not free them or
      // use them after closing the archive.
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

// Returns the position in the item list, which is what VZL_ArchiveGetItem takes as its index. With
// duplicate names the first one wins. 0xFFFFFFFF stands for no match, a null argument or an
// exception.
VZL_API uint32_t VZL_ArchiveFindByName(VZL_Archive_t* archive, const wchar_t* name, int32_t caseSensitive) {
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
    IArchiveDecoder* reader = archive->decoder->CurrentReader();
    return reader && reader->IsEncrypted() ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

VZL_API int32_t VZL_ArchiveIsSolid(VZL_Archive_t* archive) {
  if (!archive || !archive->decoder) return 0;
  try {
    IArchiveDecoder* reader = archive->decoder->CurrentReader();
    return reader && reader->IsSolid() ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

VZL_API const wchar_t* VZL_ArchiveGetComment(VZL_Archive_t* archive) {
  return archive ? archive->comment.c_str() : L"";
}

VZL_API uint32_t VZL_ArchiveGetVolumeCount(VZL_Archive_t* archive) {
  if (!archive) return 0;
  try {
    // The disk is searched on the first volume query only, and later queries reuse the list.
    // Volumes that appear or vanish afterwards are not noticed.
    if (!archive->volumesBuilt && !archive->path.empty()) ListVolumes(archive);
    return static_cast<uint32_t>(archive->volumes.size());
  } catch (...) {
    archive->volumesBuilt = false;
    return 0;
  }
}

// The pointer belongs to the handle's list. An index past the end gives an empty string and sets
// no last error.
VZL_API const wchar_t* VZL_ArchiveGetVolumePath(VZL_Archive_t* archive, uint32_t index) {
  if (!archive) return L"";
  try {
    if (!archive->volumesBuilt && !archive->path.empty()) ListVolumes(archive);
    return index < archive->volumes.size() ? archive->volumes[index].c_str() : L"";
  } catch (...) {
    archive->volumesBuilt = false;
    return L"";
  }
}

}  // extern "C"
