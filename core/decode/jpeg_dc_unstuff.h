#pragma once
// The entropy data of a JPEG scan made plain for the DC-only 1/8 reader: its stuffed zero
// bytes taken out and its restart markers cut out, read in stretches on the band pool.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vrellcore {

// Zero bytes after the data: a block read from any bit before its end stays inside (a DC code
// and its bits, 63 AC codes and their bits, the reader's look-ahead).
constexpr size_t kJpegDcReadPad = (16 + 15 + 63 * (16 + 15)) / 8 + 32;

// The entropy data from `start` into `out`, with kJpegDcReadPad zero bytes after it;
// `segmentStarts` gets where each restart interval starts and where the data ends. True when
// the data ends at the EOI marker with its restart markers in order and at most
// `maxSegments` intervals.
bool UnstuffJpegScan(const uint8_t* data, size_t size, size_t start, size_t maxSegments,
                     std::unique_ptr<uint8_t[]>& out, std::vector<size_t>& segmentStarts);

}  // namespace vrellcore
