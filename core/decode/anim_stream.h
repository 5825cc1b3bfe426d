#pragma once
// The animation stream: runs a frame producer on a thread of its own and keeps a small
// ring of composed frames ahead of the playhead, with canvas snapshots for producers that
// can restore one, so that a jump backwards need not decode from frame 0.
#include <cstdint>
#include <memory>

#include "core/decode/anim_producer.h"
#include "core/decode/anim_set.h"

namespace vrellcore {

struct AnimStreamSizing {
  uint64_t ring = 0;
  uint64_t snapshotMax = 0;
  uint64_t interval = 0;
};

// Two fifths of the budget hold the ring (2..8 frames, never more than the frames) and
// the snapshots (at most 16, only for producers that can save their canvas).
AnimStreamSizing SizeAnimStream(uint64_t frameCount, uint64_t canvasBytes, uint64_t budgetBytes, bool canSnapshot);

// Whether the stream's canvases (the ring, its work canvas and the producerCanvases the
// producer keeps) fit the budget.
bool AnimStreamCanvasesFit(uint64_t ring, uint64_t producerCanvases, uint64_t canvasBytes, uint64_t budgetBytes);

// The same against the image budget; logs "anim stream refused …" when not.
bool AnimStreamFitsBudget(uint32_t width, uint32_t height, uint64_t ring, uint64_t producerCanvases);

// Null when there is no producer, it has fewer than two delays, or the stream cannot
// start (the producer is then destroyed).
std::shared_ptr<AnimStream> MakeAnimStream(std::unique_ptr<IAnimProducer> producer, uint64_t budgetBytes);

}  // namespace vrellcore
