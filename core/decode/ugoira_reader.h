#pragma once
// The seam to the ugoira reader. An ugoira is a ZIP of frames, so its reader sits above the
// archive layer, which itself links this library; the reader installs its still decode and
// its animation route here, and the dispatcher and the animation entry call what is
// installed. Until something is installed neither decodes a ZIP.
#include <cstdint>

#include "core/decode/anim_decode.h"
#include "core/decode/cancel.h"
#include "core/decode/image_data.h"

namespace vrellcore {

// The still decode gets the dispatcher's box and mode, so that a vast first frame is
// decoded for the box like any other picture.
using UgoiraStillDecode = bool (*)(const uint8_t* data, uint64_t size, uint32_t maxW, uint32_t maxH, ScaleMode mode,
                                   ImageData& out, const CancelToken* cancel);

// Either may be null (that entry then decodes nothing). Safe to call from any thread.
void InstallUgoiraReader(UgoiraStillDecode still, AnimRoute animation);
UgoiraStillDecode InstalledUgoiraStillDecode();
AnimRoute InstalledUgoiraAnimationRoute();

}  // namespace vrellcore
