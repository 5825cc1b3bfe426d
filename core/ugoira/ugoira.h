#pragma once
// The ugoira entries: the still decode (frame 0, for the decode dispatcher) and the ZIP
// route of the animation entry (resident full-canvas frames or a stream), and the call
// that installs both into the decoding core's seam.
#include <cstdint>

#include "core/decode/anim_decode.h"
#include "core/decode/cancel.h"
#include "core/decode/image_data.h"

namespace vrellcore {

// Frame 0 decoded for the box (0 x 0: full size), as the dispatcher decodes any picture.
bool DecodeUgoiraFirstFrame(const uint8_t* data, uint64_t size, uint32_t maxW, uint32_t maxH, ScaleMode mode,
                            ImageData& out, const CancelToken* cancel);
bool LoadUgoiraAnimation(const AnimBytes& bytes, uint64_t size, uint64_t budgetBytes, AnimSet& out,
                         const CancelToken* cancel, const char** mode);

// Makes the dispatcher and the animation entry read ugoira files. Idempotent.
void RegisterUgoiraReader();

}  // namespace vrellcore
