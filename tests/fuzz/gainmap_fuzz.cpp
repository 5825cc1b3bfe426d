// libFuzzer target over the gain-map readers: the JPEG segment scan and MPF locator, the
// XMP headroom text, the Apple maker note, and the Apple gain-map JPEG decode onto a small
// picture, on a machine of the fuzzer's memory limit.
#include <cstddef>
#include <cstdint>

#include "core/decode/apple_gainmap.h"
#include "core/decode/pending_decoders.h"
#include "tests/fuzz/fuzz_budget.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzbudget::Install();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vrellcore;
  JpegAppSegments seg;
  ScanJpegAppSegments(data, size, 0, size, seg);
  float h = 0;
  ParseGainMapHeadroom(data, size, &h);
  ReadAppleMakerNoteHeadroom(data, size, &h);
  AppleGainMapLocation loc;
  if (FindAppleGainMapJpeg(data, size, loc)) {
    ImageData image;
    image.pixels = AllocatePixels(16);
    image.width = image.height = 2;
    image.stride = 8;
    DecodeAppleGainMapJpeg(data, size, image, 4.0f, nullptr);
  }
  return 0;
}
