// libFuzzer target over the gain-map readers: the JPEG segment scan and MPF locator, the
// XMP headroom text, the Apple maker note, the ISO 21496-1 bytes and hdrgm XMP, the AVIF
// 'tmap' item reader, and the Apple and Ultra HDR gain-map decodes onto a small picture, on a
// machine of the fuzzer's memory limit.
#include <cstddef>
#include <cstdint>

#include "core/decode/apple_gainmap.h"
#include "core/decode/avif_tmap.h"
#include "core/decode/iso_gainmap.h"
#include "core/decode/ultra_hdr.h"
#include "core/decode/gainmap_jpeg.h"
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
  IsoGainMapMetadata meta;
  ParseIsoGainMapMetadata(data, size, meta);
  bool baseIsHdr = false;
  ReadUltraHdrGainMapMetadata(data, size, meta, &baseIsHdr);
  AvifGainMapItem tmap;
  ReadAvifTmapItem(data, size, tmap);
  ImageData image;
  image.pixels = AllocatePixels(16);
  image.width = image.height = 2;
  image.stride = 8;
  AppleGainMapLocation loc;
  if (FindAppleGainMapJpeg(data, size, loc)) DecodeAppleGainMapJpeg(data, size, image, 4.0f, nullptr);
  if (IsUltraHdrJpeg(data, size)) DecodeUltraHdr(data, size, image, 4.0f, nullptr);
  return 0;
}
