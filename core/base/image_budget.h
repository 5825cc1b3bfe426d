#pragma once
// How many bytes of decoded pixels decoders, the engine and the views may plan for.
#include <cstdint>

namespace vrellcore {

// PELLAVO_IMAGE_BUDGET_MB (64..16384) when set to a non-zero number, else half the
// available physical memory held to 256 MiB..2 GiB (2 GiB when memory cannot be asked).
uint64_t ImageMemoryBudget();

// The memory rule alone, for a given answer of the memory query.
uint64_t ImageBudgetFromAvailable(bool queried, uint64_t availableBytes);

// The query the memory rule asks: fills the physical memory available to new allocations,
// false when it cannot be told. The platform's query is the default.
using AvailableMemoryQuery = bool (*)(uint64_t& bytes);

// Replaces the memory query (null restores the platform's) and returns the one it
// replaced. Programs that run under a memory limit of their own (the fuzz targets) answer
// that limit, so that decoders refuse what a machine of that size would refuse.
AvailableMemoryQuery SetAvailableMemoryQuery(AvailableMemoryQuery query);

// The available physical memory through the current query (decoders' other memory checks
// use it too, so that they follow a replaced query).
bool QueryAvailableMemory(uint64_t& bytes);

}  // namespace vrellcore
