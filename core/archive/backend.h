#pragma once
// The interface every archive backend implements, and the process-wide table of
// archive calls in flight that the exit watchdog inspects.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/archive/archive_types.h"

namespace vrellarc::detail {

// The largest entry the viewer extracts into one block.
inline constexpr std::uint64_t kMaxEntryBytes = 0x40000000ull;
// The share of the image memory budget one entry's block may take: the block is the encoded
// source of a picture, held while the picture decodes beside it (up to the budget itself)
// and while the read-ahead ring and the preloads hold their neighbours' blocks.
inline constexpr std::uint64_t kEntryBudgetShare = 4;
// The largest block an entry may be extracted into: kMaxEntryBytes, and at most the budget's
// share (512 MiB under the 2 GiB default).
std::uint64_t EntryBlockLimit();
// Whether an entry of `size` bytes may be extracted into one block (at most
// EntryBlockLimit). A refusal is logged before anything is allocated.
bool EntryBlockAllowed(std::uint32_t index, std::uint64_t size);

class IBackend {
 public:
  virtual ~IBackend() = default;
  // Closes what was open, then opens and lists. timing, when not null, points to two
  // doubles: [0] gets the open/read milliseconds added, [1] the list/parse milliseconds.
  virtual ArchiveResult Open(const std::wstring& path, const wchar_t* password, double* timing) = 0;
  virtual ArchiveResult OpenMemory(const std::uint8_t* data, std::size_t size, const wchar_t* password,
                                   double* timing) = 0;
  virtual void Close() = 0;
  virtual bool IsSolid() = 0;
  virtual bool IsEncrypted() = 0;
  virtual std::size_t ItemCount() = 0;
  // No range check: callers test ItemCount first.
  virtual const ArchiveItem* Item(std::size_t position) = 0;
  virtual void SetPassword(const wchar_t* password) = 0;
  // The whole entry whose ArchiveItem::index is `index`.
  virtual ArchiveResult Extract(std::uint32_t index, Buffer& out, ExtractStats* stats) = 0;
};

inline constexpr int kInFlightSlots = 32;

// 0 = free; busy = steady-clock microseconds at the call's start with bit 0 set.
extern std::atomic<std::int64_t> InFlightCalls[kInFlightSlots];
// Calls that found every slot busy; only grows.
extern std::atomic<std::uint32_t> InFlightOverflow;

// Registers a call that may block; -1 when every slot was busy.
int BeginBackendCall();
// Frees the slot; does nothing for a negative slot. Usable as a scope-exit action.
void EndBackendCall(const int* slot);

// Frees its slot when it goes out of scope, also when the call throws.
class BackendCallScope {
 public:
  BackendCallScope() : slot_(BeginBackendCall()) {}
  ~BackendCallScope() { EndBackendCall(&slot_); }
  BackendCallScope(const BackendCallScope&) = delete;
  BackendCallScope& operator=(const BackendCallScope&) = delete;
  int slot() const { return slot_; }

 private:
  int slot_;
};

}  // namespace vrellarc::detail
