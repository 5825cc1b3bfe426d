#pragma once
// Extraction of many entries of a solid 7z or RAR archive in one pass, straight through
// 7-Zip's library: the archive is opened a second time there, its item numbering checked
// against the archive library's, and the wanted entries decoded front to back into heap
// blocks that go to the consumer as each one completes.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "archive/include/sevenzip_abi.h"
#include "archive/include/vrellzip.h"
#include "core/archive/archive_types.h"

namespace vrellarc::detail {

class SzFileInStream;
class SzSession;

// Where one 7-Zip item lies in its solid block (7z only).
struct SzItemLayout {
  std::uint64_t start = 0;   // unpacked offset inside the block
  std::uint64_t end = 0;     // start + size
  std::uint64_t memory = 0;  // decoder memory estimate of the block, 0 without a dictionary
  std::uint64_t block = 0;   // solid block index
  std::uint8_t state = 2;    // 2 not filled, 0 no integer block index, 1 filled
};

// One entry the batch extracts: the archive library's item index and its listed size.
struct SzWanted {
  std::uint32_t index = 0;
  std::uint64_t size = 0;
};

using SzConsumer = std::function<bool(unsigned index, Buffer&& bytes)>;

struct SzBatchState {
  SzBatchState();
  ~SzBatchState();
  SzBatchState(const SzBatchState&) = delete;
  SzBatchState& operator=(const SzBatchState&) = delete;

  // How many early entries of the first block are decoded single-threaded first; 0 for none.
  std::size_t LeadCount(std::span<const std::uint32_t> wanted) const;

  sevenzip::IInArchive* archive = nullptr;
  SzFileInStream* stream = nullptr;
  sevenzip::ISetProperties* properties = nullptr;  // 7z only
  std::uint8_t threads = 0;                       // last "mt" set successfully, 0 none
  std::vector<SzItemLayout> layout;               // 7z only
  // The resumable pass over the archive's solid stream (null until the first batch that
  // may use one); ended before the archive object is closed.
  std::unique_ptr<SzSession> session;
};

// 7-Zip's CreateObject, loaded once per process from SevenZipDllPath; null when missing.
sevenzip::CreateObjectFn SzCreateObject();

// Opens the archive file in 7-Zip's library and checks its numbering; null with a reason
// ("dll", "fmt", "open", "map") when that is not possible.
std::unique_ptr<SzBatchState> OpenSzBatch(const std::wstring& archivePath, VZL_Archive_t* library,
                                          const char** whyNot);
// Whether 7-Zip numbers, sizes and names the items exactly as the archive library does.
bool VerifySzIndexMap(sevenzip::IInArchive* archive, VZL_Archive_t* library);
// One layout record per 7-Zip item: solid block, offsets and the block's memory estimate.
void CollectSzItemLayout(sevenzip::IInArchive* archive, std::vector<SzItemLayout>& layout);
// The decoder memory estimate of a 7z method text ("LZMA2:24", "LZMA2:1536k"), 0 without one.
std::uint64_t SzMemoryEstimate(const std::wstring& method);
// Sets the handler's decoder thread count ("mt", 32-bit unsigned); true unless the call fails.
bool SetSzThreads(sevenzip::ISetProperties* properties, std::uint32_t n);

struct SzRunResult {
  bool ran = false;
  bool stopped = false;
  bool faulted = false;
  std::size_t delivered = 0;
  std::uint64_t bytes = 0;
};
// One IInArchive::Extract over wanted[first, first + count).
SzRunResult RunSzExtract(SzBatchState& state, std::span<const SzWanted> wanted, std::size_t first,
                         std::size_t count, const SzConsumer& onItem, const CancelCallback* cancel);

// Extractions started through 7-Zip's library by the batch path in this process, each of
// which decodes a solid block from its start: for diagnostics and tests.
std::uint64_t SzPassCount();
void CountSzPass();

// PELLAVO_7ZBATCH_MT read once: 1 or 2 forces that many decoder threads, 0 otherwise.
unsigned ForcedSzThreads();

}  // namespace vrellarc::detail
