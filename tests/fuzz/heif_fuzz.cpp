// libFuzzer target over the HEIF still decoder: plain, with HDR planes built at once, and
// with a transfer job pending whose deferred plane is then run, on a machine of the
// fuzzer's memory limit.
#include <cstddef>
#include <cstdint>

#include "core/decode/heif_decoder.h"
#include "core/decode/decode_context.h"
#include "tests/fuzz/fuzz_budget.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzbudget::Install();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vrellcore;
  {
    SetHdrDecode(false, 4.0f);
    HeifDecoder d;
    ImageData out;
    d.DecodeMemory(data, size, 0, 0, ScaleMode::Within, out, nullptr);
  }
  SetHdrDecode(true, 4.0f);
  {
    HeifDecoder d;
    ImageData out;
    d.DecodeMemory(data, size, 0, 0, ScaleMode::Within, out, nullptr);
  }
  {
    HdrSplitJobOwner job;
    BeginHdrSplitJob(job, kHdrKindTransfer);
    ThreadDecodeContext().pendingHdrJob = job.get();
    HeifDecoder d;
    ImageData out;
    if (d.DecodeMemory(data, size, 0, 0, ScaleMode::Within, out, nullptr) && job->hook)
      RunHdrSplit(job, data, size, out, nullptr);
    ThreadDecodeContext().pendingHdrJob = nullptr;
  }
  return 0;
}
