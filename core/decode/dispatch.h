#pragma once
// The decode entry: recognise the format of bytes in memory, run the matching decoder
// with the box, mode and token, finish colour and HDR, fall back to the platform imaging
// component, and log one line per decode.
#include <cstdint>

#include "core/decode/image_data.h"

namespace vrellcore {

bool LoadImageFromMemoryInner(const uint8_t* data, uint64_t size, uint32_t maxW, uint32_t maxH, ScaleMode mode,
                              ImageData& out, DecodeStats* stats, const CancelToken* cancel, const wchar_t* ext);

// The same under the guard every caller uses: exceptions become a failed decode with
// the guard's log line; a fatal signal inside a codec writes that line and aborts.
bool LoadImageFromMemory(const uint8_t* data, uint64_t size, uint32_t maxW, uint32_t maxH, ScaleMode mode,
                         ImageData& out, DecodeStats* stats, const CancelToken* cancel, const wchar_t* ext);

}  // namespace vrellcore
