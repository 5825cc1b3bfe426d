#pragma once
// The vocabulary of the viewer's archive access: result codes, listed entries,
// extracted byte blocks, extraction totals and the cancel callback.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vrellarc {

enum class ArchiveResult : std::uint8_t {
  Ok = 0,
  PasswordRequired = 1,
  WrongPassword = 2,
  Failed = 3,
  Unsupported = 4,
  IoError = 5,
  Cancelled = 6,
  NotApplicable = 7,
};

// One listed entry. Directories are never listed.
struct ArchiveItem {
  std::uint32_t index = 0;     // what the backend extracts by
  std::wstring path;           // inner path, '\' separated, never empty, no ".." component
  std::uint64_t size = 0;      // uncompressed, 0 when unknown
  std::uint64_t packedSize = 0;
  std::uint64_t modified = 0;  // FILETIME, 0 when the archive gives none
  bool encrypted = false;
};

// The bytes of one extracted entry: one malloc block shared by every copy.
struct Buffer {
  std::shared_ptr<std::uint8_t> data;
  std::uint64_t size = 0;

  // Takes ownership of a block obtained with malloc; it is released with free.
  static Buffer Adopt(void* block, std::uint64_t validBytes) {
    Buffer b;
    b.data = std::shared_ptr<std::uint8_t>(static_cast<std::uint8_t*>(block),
                                           [](std::uint8_t* p) { std::free(p); });
    b.size = validBytes;
    return b;
  }
};

// Running totals extraction adds to; the caller zeroes it.
struct ExtractStats {
  double extractMs = 0.0;
  std::uint64_t bytes = 0;
  bool batch = false;
  std::uint8_t threads = 0;
  std::uint8_t leadCount = 0;
};

// fn(user) returning true asks the operation to stop.
struct CancelCallback {
  bool (*fn)(void* user) = nullptr;
  void* user = nullptr;
};

// Whether an extension (no dot, any case) names an archive the viewer opens.
bool IsArchiveExtension(std::wstring_view extension);
// Every extension IsArchiveExtension accepts, lower case, each once.
std::vector<std::wstring_view> ArchiveExtensions();

namespace detail {

// Archive-library result codes to the viewer's results.
ArchiveResult MapLibraryResult(std::int32_t libraryCode);

// Whether a '\'-separated inner path has a ".." component; such entries are never listed.
bool HasDotDotComponent(const std::wstring& path);

}  // namespace detail
}  // namespace vrellarc
