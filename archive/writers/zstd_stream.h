#pragma once
// One whole file as a single zstd frame, read and compressed in 4 MiB pieces.
#include <cstdint>
#include <functional>
#include <string>

namespace VrellZip {

// (done, total) after every piece; false stops the compression.
using ZstdProgress = std::function<bool(uint64_t, uint64_t)>;

// Compresses source into target. The frame is written under a fresh temporary name
// beside the target and renamed over it only when complete, so a failed or stopped run
// leaves a file that was at the target as it was. A source that is not a regular file
// (a FIFO, a device) is refused without being opened. True when the target holds the
// complete frame.
bool ZstdCompressFile(const std::wstring& source, const std::wstring& target, int level, ZstdProgress progress);

// The zstd level for a builder level.
int ZstdLevelFor(int level);

}  // namespace VrellZip
