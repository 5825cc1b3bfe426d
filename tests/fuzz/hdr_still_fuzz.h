#pragma once
// One input through an HDR-capable still decoder three ways: plain, with HDR planes built at
// once, and with a transfer and gain-map job pending whose deferred plane is then run.
#include <cstddef>
#include <cstdint>

#include "core/decode/decode_context.h"

namespace fuzzhdr {

template <typename Decoder>
void DecodeThreeWays(const uint8_t* data, size_t size) {
  using namespace vrellcore;
  {
    SetHdrDecode(false, 4.0f);
    Decoder d;
    ImageData out;
    d.DecodeMemory(data, size, 0, 0, ScaleMode::Within, out, nullptr);
  }
  SetHdrDecode(true, 4.0f);
  {
    Decoder d;
    ImageData out;
    d.DecodeMemory(data, size, 0, 0, ScaleMode::Within, out, nullptr);
  }
  {
    HdrSplitJobOwner job;
    BeginHdrSplitJob(job, kHdrKindTransfer | kHdrKindGainMap);
    ThreadDecodeContext().pendingHdrJob = job.get();
    Decoder d;
    ImageData out;
    if (d.DecodeMemory(data, size, 0, 0, ScaleMode::Within, out, nullptr) && job->hook)
      RunHdrSplit(job, data, size, out, nullptr);
    ThreadDecodeContext().pendingHdrJob = nullptr;
  }
}

}  // namespace fuzzhdr
