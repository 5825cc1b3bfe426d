#pragma once
// JPEG over libjpeg-turbo: DCT scaling chosen from the box and the mode, held to the
// image memory budget, decoded straight into BGRA; cancellable in chunks of rows.
#include <cstdint>

#include "core/decode/image_data.h"

namespace vrellcore {

struct JpegScale {
  int num = 1;
  int denom = 1;
  bool operator==(const JpegScale& o) const { return num == o.num && denom == o.denom; }
  bool operator!=(const JpegScale& o) const { return !(*this == o); }
};

// ceil(side * num / denom), as libjpeg computes scaled sides.
inline uint64_t ScaledSide(uint64_t side, JpegScale f) {
  return (side * static_cast<uint64_t>(f.num) + static_cast<uint64_t>(f.denom) - 1) / static_cast<uint64_t>(f.denom);
}

JpegScale ChooseJpegScale(int srcW, int srcH, uint32_t boxW, uint32_t boxH, ScaleMode mode);
JpegScale FitJpegScaleToBudget(int srcW, int srcH, JpegScale current, uint64_t budgetBytes);

// Rows per chunk between two cancellation tests.
constexpr int kJpegRowChunk = 128;

// Single-scan pictures of at least this many pixels are decoded in bands of rows on up to
// kJpegMaxBands threads, one fewer than the CPUs the process may run on (at least one); band
// edges are multiples of kJpegBandAlign rows.
constexpr uint64_t kJpegBandMinPixels = 8000000;
constexpr unsigned kJpegMaxBands = 4;
constexpr int kJpegBandAlign = 16;

// What the band rule counts. Most of a reduced decode's time is the entropy data of the
// whole source, so a picture shown reduced counts its source; a thumbnail counts what it
// makes, since its pool already keeps every core busy with files of their own and bands
// would only add the work of the rows each band skips.
enum class JpegBandRule { SourcePixels, OutputPixels };

// The bands a single-scan decode of a width x height output at `scale` is split into, by the
// size rule above (or the count set for testing).
unsigned JpegDecodeBands(int width, int height, JpegScale scale, JpegBandRule rule);

// Bands for every single-scan decode (at least one band per kJpegBandAlign rows); 0 goes
// back to the size rule.
void SetJpegDecodeBandsForTesting(unsigned n);

// *cancelled (when given) tells a failure that the token ended from one of the data.
bool DecodeJpegCancellable(const uint8_t* data, uint32_t size, JpegScale scale, int width, int height, uint8_t* out,
                           const CancelToken* cancel, bool* cancelled = nullptr,
                           JpegBandRule rule = JpegBandRule::SourcePixels);

// While one lives, this thread's JPEG decodes reduced to 1/8 (a picture shown far below its
// size, as in the batch dialog's preview) take the DC-only decoder of jpeg_dc_decode.h, whose
// Huffman decoding runs on the band pool; what it refuses goes to libjpeg as before. Scopes
// nest.
class JpegEighthFromDcScope {
 public:
  JpegEighthFromDcScope();
  ~JpegEighthFromDcScope();
  JpegEighthFromDcScope(const JpegEighthFromDcScope&) = delete;
  JpegEighthFromDcScope& operator=(const JpegEighthFromDcScope&) = delete;
};

class JpegTurboDecoder : public IDecoder {
 public:
  bool DecodeMemory(const uint8_t* data, uint64_t size, uint32_t maxW, uint32_t maxH, ScaleMode mode, ImageData& out,
                    const CancelToken* cancel) override;
  // After a failed decode: true when the data itself failed (damaged or cut short where
  // the library gives up, a picture or working memory over the budget) in a file whose
  // process, precision and colours this decoder handles, so that another JPEG decoder
  // would fail it the same way; false when the file uses what this decoder does not
  // (CMYK, 12-bit, lossless, ...) or the decode was cancelled.
  bool failedOnData = false;
};

}  // namespace vrellcore
