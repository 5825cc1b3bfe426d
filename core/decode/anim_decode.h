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

// The box the animation is shown in (the viewer's decode target); a zero side: none.
struct AnimBox {
  uint32_t width = 0;
  uint32_t height = 0;
};

// The factor a route composes a streamed w x h canvas at, for the box of the decode running
// on this thread: the still's covering factor (the reduced canvas still covers the box), 1
// without a box or for a canvas less than twice the box.
uint32_t StreamReduction(uint64_t width, uint64_t height);

// Decodes an animation into resident frames or a stream (composed reduced for the box where
// the canvas is larger). False (out empty, an attached stream stopped) when the bytes are
// missing, the container is unknown, or the route fails, throws or is cancelled. A null
// token never cancels. Logs one line per call with bytes (tag "decode").
bool DecodeAnimation(AnimBytes bytes, uint64_t size, AnimSet& out, const CancelToken* cancel, AnimBox box = {});

}  // namespace vrellcore
