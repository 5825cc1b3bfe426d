#pragma once
// The records of the continuous strip: a page moved into the ready queue, a page to decode
// again after the view evicted it, and the result of such a reload.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/decode/image_data.h"

namespace engine {

struct WebtoonQueuedPage {
  std::int32_t index = -1;
  vrellcore::ImageData image;
};

struct WebtoonReloadRequest {
  std::int32_t index = -1;
  std::wstring path;
};

struct WebtoonPageResult {
  std::int32_t index = -1;
  std::wstring path;
  vrellcore::ImageData image;  // empty when the reload failed
  std::uint32_t drawWidth = 0;
};

// The process-wide read gate of the strip loaders: at most two holders, first come first
// served. Waits for a slot; false when *cancel was set while waiting (the ticket is given up).
bool AcquireWebtoonReadGate(const std::atomic<bool>* cancel);
// Gives the slot back and wakes the waiters.
void ReleaseWebtoonReadGate();
// The gate's holders and waiting tickets, for the tests.
void WebtoonReadGateCounts(int* active, std::size_t* waiting);

// Whether a loader may take the next page: fewer than workers + 3 pages ahead of the append
// index and fewer than 384 MiB of decoded pages waiting.
bool WebtoonMayTakeNext(std::int32_t next, std::int32_t append, std::int32_t workers, std::uint64_t bufferedBytes);

// Loader threads for a machine: half its hardware threads, 2..4.
std::int32_t WebtoonWorkerCountFor(unsigned hardwareThreads);

}  // namespace engine
