#pragma once
// A ring of the last 8192 navigations (request, paints and where the time went), always
// collected; written to navtrace.csv at exit only while the diagnostic log is on.
#include <cstdint>
#include <string>

namespace foundation {

struct TraceRecord {
  std::uint32_t navSeq = 0;
  std::int32_t index = 0;
  std::uint8_t cacheHit = 0;
  std::uint8_t pinned = 0;
  std::int64_t keyQpc = 0;
  std::int64_t firstPaintQpc = 0;
  std::int64_t fullPaintQpc = 0;
  float queueWaitMs = 0;
  float inflightWaitMs = 0;
  float extractMs = 0;
  float thumbDecodeMs = 0;
  float fullDecodeMs = 0;
  float convertMs = 0;
  float cacheLookupMs = 0;
  float uploadMs = 0;
  float staleWasteMs = 0;
};

constexpr int kCapacity = 8192;

// Any thread.
void Append(const TraceRecord& rec);
// Records appended since the start (not capped at the ring's size).
int Count();
// <application data>/navtrace.csv; empty when the folder is unknown.
std::wstring CsvPath();
// The exit-time dump: only while the diagnostic log is active and something was recorded.
void WriteCsv();
// The dump itself, to any path, whatever the log's state (false when the file cannot be written).
bool WriteCsvTo(const std::wstring& path);

}  // namespace foundation
