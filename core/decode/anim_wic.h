#pragma once
// The GIF route of the animation entry (and the APNG fallback through the imaging
// component): resident frame rectangles with canvas snapshots, or a stream over
// WicAnimProducer when the projected bytes exceed the budget.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/decode/anim_producer.h"
#include "core/decode/anim_reduce.h"
#include "core/decode/anim_set.h"
#include "core/decode/wic_anim_reader.h"

namespace vrellcore {

// One mark per frame (1: a snapshot of the canvas after it) and the bytes resident-diff
// keeps: the composition canvas, every frame rectangle and one canvas per mark.
uint64_t PlanWicKeyframes(const WicAnimReader& reader, uint64_t canvasBytes, std::vector<uint8_t>& marks);

bool ComposeResidentDiff(WicAnimReader& reader, uint64_t canvasBytes, const std::vector<uint8_t>& marks, AnimSet& out,
                         const CancelToken* cancel);

// Composes the reader's frames onto a canvas it keeps (reduced by the factor when it is
// above 1, each frame scaled to its reduced rectangle). Snapshots yes, Seek no.
class WicAnimProducer final : public IAnimProducer {
 public:
  explicit WicAnimProducer(std::unique_ptr<WicAnimReader> reader, uint32_t factor = 1);
  bool AllocateCanvas();
  bool NextFrame(uint8_t* dst) override;
  uint64_t Position() const override { return position_; }
  bool Rewind() override;
  bool CanSnapshot() const override { return true; }
  bool SaveCanvas(uint8_t* dst) override;
  bool RestoreCanvas(uint64_t index, const uint8_t* src) override;

 private:
  bool NextReduced(uint8_t* dst);

  std::unique_ptr<WicAnimReader> reader_;
  uint32_t k_ = 1;
  RectScaler scaler_;
  std::vector<uint32_t> canvas_;
  std::vector<uint32_t> scratch_;
  std::vector<uint32_t> saved_;  // the rectangle under a frame whose disposal restores it
  uint64_t position_ = 0;
};

std::unique_ptr<WicAnimProducer> MakeWicAnimProducer(std::unique_ptr<WicAnimReader> reader, uint32_t factor = 1);

}  // namespace vrellcore
