/*
 * Holds the small shared pieces of archive access: the list of accepted extensions, the
 * translation of library codes into results, the check for ".." in inner paths, and the table of
 * backend calls in flight. The table is lock-free: BeginBackendCall claims a free slot by writing
 * its start time there, and EndBackendCall must get that slot number back to free it.
 */
#include <chrono>
#include <cwctype>
#include <iterator>

#include "core/archive/archive_types.h"
#include "core/archive/backend.h"

namespace vrellarc {
namespace {

constexpr const wchar_t* kArchiveExtensions[] = {
    L"zip", L"zipx", L"7z",  L"rar",  L"tar", L"gz",  L"tgz", L"bz2", L"tbz", L"tbz2", L"xz",  L"txz",
    L"zst", L"zstd", L"tzst", L"lz4", L"lzma", L"lzh", L"lha", L"arj", L"cab", L"iso", L"wim", L"z",
    L"cbz", L"cbr",  L"cb7", L"cbt",  L"cbgz", L"apk", L"jar", L"pak", L"pk3", L"pk4", L"alz", L"egg"};
// Has to grow with the table: anything longer is refused before the comparison, and the lower-case
// buffer has exactly this size.
constexpr size_t kLongestArchiveExtension = 4;

}  // namespace

bool IsArchiveExtension(std::wstring_view extension) {
  if (extension.empty() || extension.size() > kLongestArchiveExtension) return false;
  wchar_t lower[kLongestArchiveExtension];
  for (size_t i = 0; i < extension.size(); ++i) lower[i] = static_cast<wchar_t>(std::towlower(extension[i]));
  // The buffer has no terminator, so the view carries the length.
  const std::wstring_view key(lower, extension.size());
  for (const wchar_t* e : kArchiveExtensions) {
    if (key == e) return true;
  }
  return false;
}

// The views point at string literals and stay valid for the life of the program.
std::vector<std::wstring_view> ArchiveExtensions() {
  return std::vector<std::wstring_view>(std::begin(kArchiveExtensions), std::end(kArchiveExtensions));
}

namespace detail {

ArchiveResult MapLibraryResult(std::int32_t libraryCode) {
  // Compared as unsigned, since these codes have the top bit set: 0xA0000021 arrives as
  // -1610612703 and gives WrongPassword.
  switch (static_cast<std::uint32_t>(libraryCode)) {
    case 0: return ArchiveResult::Ok;
    case 0xA0000020u: return ArchiveResult::PasswordRequired;
    case 0xA0000021u: return ArchiveResult::WrongPassword;
    case 0xA0000048u: return ArchiveResult::Unsupported;
    case 0xA0000017u: return ArchiveResult::Cancelled;
    case 0xA0000061u:
    case 0x80070002u:
    case 0x80070005u:
    case 0x8007000Eu: return ArchiveResult::IoError;
    default: return ArchiveResult::Failed;
  }
}

bool HasDotDotComponent(const std::wstring& path) {
  size_t start = 0;
  // For a\..\b the second round has start 2 and end 4, which matches; a..b is one component of
  // length 4 and does not. The <= lets an empty last component pass through harmlessly.
  while (start <= path.size()) {
    size_t end = path.find(L'\\', start);
    if (end == std::wstring::npos) end = path.size();
    if (end - start == 2 && path[start] == L'.' && path[start + 1] == L'.') return true;
    start = end + 1;
  }
  return false;
}

std::atomic<std::int64_t> InFlightCalls[kInFlightSlots] = {};
std::atomic<std::uint32_t> InFlightOverflow{0};

int BeginBackendCall() {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
  // Setting bit 0 keeps a busy slot from ever reading as 0, which means free, at a cost of at most
  // 1 microsecond: 2000 becomes 2001.
  const std::int64_t start = (static_cast<std::int64_t>(ns) / 1000) | 1;
  for (int i = 0; i < kInFlightSlots; ++i) {
    std::int64_t expected = 0;
    // The plain load skips busy slots cheaply; the exchange settles a race, and the loser tries
    // the next slot.
    if (InFlightCalls[i].load(std::memory_order_relaxed) == 0 &&
        InFlightCalls[i].compare_exchange_strong(expected, start, std::memory_order_acq_rel)) {
      return i;
    }
  }
  // The call still goes ahead, but without a slot its start time is not recorded.
  InFlightOverflow.fetch_add(1, std::memory_order_relaxed);
  return -1;
}

void EndBackendCall(const int* slot) {
  if (!slot || *slot < 0 || *slot >= kInFlightSlots) return;
  InFlightCalls[*slot].store(0, std::memory_order_release);
}

}  // namespace detail
}  // namespace vrellarc
