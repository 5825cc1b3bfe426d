/*
 * Opens archives through the archive library, lists their files and extracts single entries into
 * heap buffers. Open and OpenMemory close whatever was open, get a handle, adopt it and load the
 * listing, which Extract then consults for an entry's size. The library object is shared by the
 * whole process and created on first use, and opening calls on it are serialized by LibraryMutex.
 * Listed items keep the library's own index, which can differ from their position because
 * directories and some other items are left out.
 */
#include "core/archive/vzl_backend.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "core/archive/legacy_text.h"
#include "core/archive/sz_batch.h"
#include "platform/text/text.h"

namespace vrellarc::detail {
namespace {

double NowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool IsRegularFile(const std::wstring& path) {
  struct stat st;
  return ::stat(plat::PathToOs(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

constexpr const wchar_t* kDebianSevenZip = L"/usr/lib/p7zip/7z.so";

// Bytes 0x80..0x9F of Windows-1252 (0 = no character there).
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Maps a character back to the byte it would have been read from: 0x20AC gives 0x80, 0x201C at
// table position 19 gives 0x93. Values 1 to 0xFF pass unchanged; zero and characters outside the
// table fail.
bool Cp1252Byte(wchar_t c, std::uint8_t* out) {
  if (c >= 1 && c <= 0xFF) {
    *out = static_cast<std::uint8_t>(c);
    return true;
  }
  for (int i = 0; i < 32; ++i) {
    if (kCp1252High[i] != 0 && static_cast<wchar_t>(kCp1252High[i]) == c) {
      *out = static_cast<std::uint8_t>(0x80 + i);
      return true;
    }
  }
  return false;
}

}  // namespace

std::mutex& LibraryMutex() {
  static std::mutex m;
  return m;
}

std::wstring ArchiveLibraryFolder() {
  Dl_info info{};
  // Asks the dynamic loader which file VZL_CreateLib was loaded from. The folder is returned with
  // its trailing slash, so a file name can be appended directly; a path without a slash gives an
  // empty result.
  if (!dladdr(reinterpret_cast<void*>(&VZL_CreateLib), &info) || !info.dli_fname) return {};
  const std::wstring file = plat::PathFromOs(info.dli_fname);
  const size_t sep = file.find_last_of(L'/');
  if (sep == std::wstring::npos) return {};
  return file.substr(0, sep + 1);
}

std::wstring SevenZipDllPath() {
  const std::wstring folder = ArchiveLibraryFolder();
  if (!folder.empty()) {
    const std::wstring beside = folder + L"7z.so";
    if (IsRegularFile(beside)) return beside;
  }
  if (IsRegularFile(kDebianSevenZip)) return kDebianSevenZip;
  return {};
}

VZL_Lib_t* GetLibrary() {
  // Initialized once, even with several threads calling. A failed creation is kept as well, so
  // every later open in this process then returns IoError.
  static VZL_Lib_t* const lib = []() -> VZL_Lib_t* {
    VZL_Lib_t* h = VZL_CreateLib(VZL_HEADER_VERSION);
    if (h) {
      VZL_SetDefaultCodepage(h, -1);
      const std::wstring sz = SevenZipDllPath();
      if (!sz.empty()) VZL_SetSevenZipDllPath(h, sz.c_str());
    }
    return h;
  }();
  return lib;
}

void RedecodeMisreadName(std::wstring& name) {
  std::string bytes;
  bytes.reserve(name.size());
  bool high = false;
  for (wchar_t c : name) {
    std::uint8_t b = 0;
    // One character that has no byte in the code page means the name was not misread this way, and
    // it stays as it is.
    if (!Cp1252Byte(c, &b)) return;
    high = high || b >= 0x80;
    bytes.push_back(static_cast<char>(b));
  }
  if (!high) return;
  std::wstring decoded;
  // Code page 949 is Korean. The bytes B0 A1, misread as a degree sign and an inverted exclamation
  // mark, become the single syllable U+AC00. If the strict conversion fails, the name is left
  // alone.
  if (ToWideStrict(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), 949, decoded) &&
      !decoded.empty()) {
    name = std::move(decoded);
  }
}

ArchiveResult OpenLibraryHandle(const std::wstring& path, const wchar_t* password, VZL_Archive_t** out) {
  *out = nullptr;
  VZL_Lib_t* lib = GetLibrary();
  if (!lib) return ArchiveResult::IoError;
  VZL_Archive_t* h = nullptr;
  std::int32_t code;
  {
    std::lock_guard<std::mutex> lock(LibraryMutex());
    code = VZL_OpenArchiveW(lib, path.c_str(), password && *password ? password : nullptr, &h);
  }
  if (code != 0) {
    // A handle may come back together with an error code, and it is closed here because the caller
    // gets none.
    if (h) VZL_ArchiveClose(h);
    return MapLibraryResult(code);
  }
  if (!h) return ArchiveResult::Failed;
  *out = h;
  return ArchiveResult::Ok;
}

ArchiveResult OpenLibraryMemory(const std::uint8_t* data, std::size_t size, const wchar_t* password,
                                VZL_Archive_t** out) {
  *out = nullptr;
  if (!data || size == 0) return ArchiveResult::IoError;
  VZL_Lib_t* lib = GetLibrary();
  if (!lib) return ArchiveResult::IoError;
  VZL_Archive_t* h = nullptr;
  std::int32_t code;
  {
    std::lock_guard<std::mutex> lock(LibraryMutex());
    code = VZL_OpenArchiveMemory(lib, data, size, password && *password ? password : nullptr, &h);
  }
  if (code != 0) {
    if (h) VZL_ArchiveClose(h);
    return MapLibraryResult(code);
  }
  if (!h) return ArchiveResult::Failed;
  *out = h;
  return ArchiveResult::Ok;
}

VzlBackend::VzlBackend() = default;
VzlBackend::~VzlBackend() { Close(); }

ArchiveResult VzlBackend::Open(const std::wstring& path, const wchar_t* password, double* timing) {
  Close();
  const double t0 = NowMs();
  VZL_Archive_t* h = nullptr;
  const ArchiveResult r = OpenLibraryHandle(path, password, &h);
  if (r != ArchiveResult::Ok) return r;
  // Times are added to what the array holds, slot 0 for opening and slot 1 for listing, so the
  // caller must clear them first and provide both.
  if (timing) timing[0] += NowMs() - t0;
  AdoptHandle(h, path);
  LoadItems(timing);
  return ArchiveResult::Ok;
}

ArchiveResult VzlBackend::OpenMemory(const std::uint8_t* data, std::size_t size, const wchar_t* password,
                                     double* timing) {
  Close();
  const double t0 = NowMs();
  VZL_Archive_t* h = nullptr;
  const ArchiveResult r = OpenLibraryMemory(data, size, password, &h);
  if (r != ArchiveResult::Ok) return r;
  if (timing) timing[0] += NowMs() - t0;
  AdoptHandle(h, std::wstring());
  LoadItems(timing);
  return ArchiveResult::Ok;
}

void VzlBackend::AdoptHandle(VZL_Archive_t* handle, const std::wstring& path) {
  handle_ = handle;
  path_ = path;
}

void VzlBackend::LoadItems(double* timing) {
  const double t0 = NowMs();
  items_.clear();
  if (!handle_) return;
  const std::uint32_t count = VZL_ArchiveGetItemCount(handle_);
  items_.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    VZL_ItemInfo info;
    // Cleared for each item so that no field carries over from the one before.
    std::memset(&info, 0, sizeof info);
    info.struct_size = sizeof info;
    if (VZL_ArchiveGetItem(handle_, i, &info) != 0) continue;
    if (info.flags & VZL_ITEM_DIRECTORY) continue;
    if (!info.path || !info.path[0]) continue;
    std::wstring path = info.path;
    RedecodeMisreadName(path);
    // Separators are unified before the test for parent-folder components, so that it sees the
    // path in the form that is stored.
    std::replace(path.begin(), path.end(), L'/', L'\\');
    if (HasDotDotComponent(path)) continue;
    ArchiveItem item;
    item.index = info.index;
    item.path = std::move(path);
    item.size = info.size;
    item.packedSize = info.packed_size;
    item.modified = info.mtime;
    item.encrypted = (info.flags & VZL_ITEM_ENCRYPTED) != 0;
    items_.push_back(std::move(item));
  }
  solid_ = VZL_ArchiveIsSolid(handle_) != 0;
  encrypted_ = VZL_ArchiveIsEncrypted(handle_) != 0;
  if (timing) timing[1] += NowMs() - t0;
}

// Both opening methods call this first, so after a failed open the backend is empty rather than
// still on the previous archive.
void VzlBackend::Close() {
  batch_.reset();
  batchFailed_ = false;
  batchFailReason_ = "none";
  path_.clear();
  if (handle_) VZL_ArchiveClose(handle_);
  handle_ = nullptr;
  items_.clear();
  solid_ = false;
  encrypted_ = false;
}

void VzlBackend::SetPassword(const wchar_t* password) {
  if (handle_ && password) VZL_ArchiveSetPassword(handle_, password);
}

const ArchiveItem* VzlBackend::FindByIndex(std::uint32_t index) const {
  // The listing keeps the library's order, which is ascending by index.
  auto it = std::lower_bound(items_.begin(), items_.end(), index,
                             [](const ArchiveItem& a, std::uint32_t v) { return a.index < v; });
  if (it != items_.end() && it->index == index) return &*it;
  // Covers a listing that is not in ascending order. An index that was left out of the listing,
  // such as a directory's, costs a full scan and gives null.
  for (const ArchiveItem& a : items_) {
    if (a.index == index) return &a;
  }
  return nullptr;
}

ArchiveResult VzlBackend::Extract(std::uint32_t index, Buffer& out, ExtractStats* stats) {
  if (!handle_ || index >= VZL_ArchiveGetItemCount(handle_)) return ArchiveResult::IoError;
  const double t0 = NowMs();
  std::uint64_t size = 0;
  if (const ArchiveItem* item = FindByIndex(index)) size = item->size;
  if (size == 0) {
    // An item that is unlisted or listed with size 0 is asked for its size with an empty buffer,
    // where the insufficient-buffer code is the expected answer. If the size is still 0, the
    // result is Failed.
    const std::int32_t code = VZL_ExtractItemToBuffer(handle_, index, nullptr, 0, &size);
    if (code != 0 && code != VZL_E_INSUFFICIENT_BUFFER) return MapLibraryResult(code);
    if (size == 0) return ArchiveResult::Failed;
  }
  // The size comes from the archive's own data, so it is checked before memory is requested for
  // it.
  if (!EntryBlockAllowed(index, size)) return ArchiveResult::Failed;
  void* block = std::malloc(static_cast<size_t>(size));
  if (!block) return ArchiveResult::IoError;
  // Ownership passes to buf before the library writes, so the error returns below free the block.
  // Its size stays 0 until the extraction has succeeded.
  Buffer buf = Buffer::Adopt(block, 0);
  std::uint64_t written = 0;
  std::int32_t code = VZL_ExtractItemToBuffer(handle_, index, buf.data.get(), size, &written);
  // The listed size was too small. With 100 listed and 150 real, the query returns 150 and a
  // second block of that size is tried, once only.
  if (code == VZL_E_INSUFFICIENT_BUFFER) {
    std::uint64_t again = 0;
    const std::int32_t q = VZL_ExtractItemToBuffer(handle_, index, nullptr, 0, &again);
    if ((q != 0 && q != VZL_E_INSUFFICIENT_BUFFER) || again == 0 || !EntryBlockAllowed(index, again)) {
      return ArchiveResult::Failed;
    }
    void* bigger = std::malloc(static_cast<size_t>(again));
    if (!bigger) return ArchiveResult::IoError;
    buf = Buffer::Adopt(bigger, 0);
    written = 0;
    code = VZL_ExtractItemToBuffer(handle_, index, buf.data.get(), again, &written);
    if (code == VZL_E_INSUFFICIENT_BUFFER) return ArchiveResult::Failed;
  }
  if (code != 0) return MapLibraryResult(code);
  // The size is what was really written, which may be less than the block holds. The caller's
  // buffer is replaced only here, so a failure leaves it untouched.
  buf.size = written;
  out = std::move(buf);
  if (stats) {
    stats->extractMs += NowMs() - t0;
    stats->bytes += written;
  }
  return ArchiveResult::Ok;
}

}  // namespace vrellarc::detail
