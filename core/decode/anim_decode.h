#pragma once
// The animation entry: recognise the container of an animated image, compute the memory
// budget that decides between resident frames and a stream, and hand the bytes to the
// route of the container, which fills an AnimSet.
#include <cstdint>
#include <memory>

#include "core/decode/anim_set.h"
#include "core/decode/cancel.h"

namespace vrellcore {

// The container codes the log names.
enum class AnimContainer : int { Gif = 0, Png = 1, Webp = 2, Avif = 3, Zip = 4, None = 5 };

// By the leading bytes; fewer than 12 bytes are None.
AnimContainer RecognizeAnimContainer(const uint8_t* data, uint64_t size);

// PELLAVO_ANIM_BUDGET_MB as text: 1..15 decimal digits of a value N > 0 give N clamped to
// 1..16384 MiB; anything else gives 0 (no budget from the environment).
uint64_t AnimBudgetFromEnvText(const char* text);
// One eighth of the available physical memory, clamped to 256 MiB..2 GiB; 512 MiB when
// the amount is not known.
uint64_t AnimBudgetFromAvailable(bool known, uint64_t availableBytes);
// The budget of one call, computed anew each time.
uint64_t AnimationBudgetBytes();

using AnimBytes = std::shared_ptr<const uint8_t[]>;

// A format route: fills out with two frames or more (or a stream), sets *mode to
// "resident" or "stream" once it has decided, and is true only when the decode was not
// cancelled. A streamed result keeps its share of the bytes.
using AnimRoute = bool (*)(const AnimBytes& bytes, uint64_t size, uint64_t budgetBytes, AnimSet& out,
                           const CancelToken* cancel, const char** mode);

// The routes of the formats (the ZIP route of ugoira animations is installed from above
// the archive layer, core/decode/ugoira_reader.h). The GIF route also reads APNG files through the imaging
// component when gif is false.
bool LoadWicAnimation(const AnimBytes& bytes, uint64_t size, bool gif, uint64_t budgetBytes, AnimSet& out,
                      const CancelToken* cancel, const char** mode);
bool LoadApngAnimation(const AnimBytes& bytes, uint64_t size, uint64_t budgetBytes, AnimSet& out,
                       const CancelToken* cancel, const char** mode);
bool LoadWebpAnimation(const AnimBytes& bytes, uint64_t size, uint64_t budgetBytes, AnimSet& out,
                       const CancelToken* cancel, const char** mode);
bool LoadAvifAnimation(const AnimBytes& bytes, uint64_t size, uint64_t budgetBytes, AnimSet& out,
                       const CancelToken* cancel, const char** mode);

// The dispatch seam: makes `route` serve the container (null: its format's own route
// again) and returns the route it replaces. None has no route.
AnimRoute ReplaceAnimRoute(AnimContainer container, AnimRoute route);

// Decodes an animation into resident frames or a stream. False (out empty, an attached
// stream stopped) when the bytes are missing, the container is unknown, or the route
// fails, throws or is cancelled. A null token never cancels. Logs one line per call with
// bytes (tag "decode").
bool DecodeAnimation(AnimBytes bytes, uint64_t size, AnimSet& out, const CancelToken* cancel);

}  // namespace vrellcore
