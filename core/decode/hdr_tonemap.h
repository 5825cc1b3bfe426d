#pragma once
// HDR side planes and the 8-bit renditions of HDR content: transfer functions, the shared
// tables, the plane builder with its highlight roll-off, and the three SDR mappings.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "core/decode/icc_inspect.h"
#include "core/decode/image_data.h"

namespace vrellcore {

// (context, row) -> width x channels linear floats of that row; null on failure.
using HdrRowFn = const float* (*)(void* context, uint32_t row);

constexpr uint32_t kHdrPlaneMaxSide = 16384;
constexpr float kSdrKneeTop = 4.9261084f;  // 1000 / 203

float PqEotf(float signal);
float PqInverseEotf(float nits);
float SdrKneeCurve(float x);
// BT.2100 HLG signal -> scene light (before the system gamma), 1.0 = 12 units / 12.
float HlgToLinear(float s);
// The system gamma step applied to one pixel of HLG light (1.0 = reference white after).
void HlgSystemGamma(float& r, float& g, float& b);

const float* HalfToFloatTable();
const uint16_t* SrgbEncode16Table();
const float* SoftClipRatioTable();   // 2048 entries
const uint8_t* SrgbByteTable();      // 16384 entries
const float* KneeRatioTable();       // 2048 entries
const uint8_t* DitherThresholds();   // 64 x 64
uint16_t FloatToHalf(float v);
// The gamut matrix into BT.709 of CICP primaries 9, 11 or 12; null for the others.
const Mat3* CicpGamutMatrix(uint16_t primaries);

struct CicpHdrRowReader {
  const uint8_t* samples = nullptr;
  size_t rowStride = 0;
  uint32_t width = 0;
  uint32_t channels = 0;
  bool isFloat = false;
  float sampleScale = 1.0f;
  uint16_t transfer = 0;
  float* row = nullptr;  // width x channels, owned
  // Integer PQ/HLG samples: the linear value of every 16-bit code (65536 entries, owned), the
  // same numbers the transfer function gives sample by sample; null: computed per sample.
  float* linear = nullptr;
  bool sharedLinear = false;  // the table belongs to another reader
  ~CicpHdrRowReader() {
    delete[] row;
    if (!sharedLinear) delete[] linear;
  }
};
const float* ReadCicpHdrRow(void* reader, uint32_t row);
// Gives an integer PQ/HLG reader its code table; false (no table) for float or other samples
// and when the table cannot be allocated.
bool AttachCicpLinearTable(CicpHdrRowReader& reader);

bool BuildHdrPlane(ImageData& image, uint32_t width, uint32_t height, uint32_t channels, HdrRowFn row,
                   void* rowContext, const Mat3* gamut, float roll, bool premultiply, const char* label,
                   const CancelToken* cancel);
// As BuildHdrPlane, in bands of rows on the tone-mapping threads, for a row function that may
// run on several threads at once when each has a context of its own: contextOf(band) gives the
// context of one band (null: the plane is not built).
bool BuildHdrPlaneInBands(ImageData& image, uint32_t width, uint32_t height, uint32_t channels, HdrRowFn row,
                          const std::function<void*(unsigned band)>& contextOf, const Mat3* gamut, float roll,
                          bool premultiply, const char* label, const CancelToken* cancel);
// The isFloat of BuildHdrPlaneFromCicp and ToneMapCicpToSdr: 32-bit float samples, or
// integer samples of bitDepth bits.
inline constexpr bool kFloatSamples = true;
inline constexpr bool kIntegerSamples = false;
bool BuildHdrPlaneFromCicp(ImageData& image, const void* samples, size_t rowStride, uint32_t width, uint32_t height,
                           uint32_t channels, bool isFloat, uint32_t bitDepth, uint16_t transfer, uint16_t primaries,
                           const char* label, const CancelToken* cancel);
bool ToneMapCicpToSdr(uint8_t* out, size_t outStride, const void* samples, size_t rowStride, uint32_t width,
                      uint32_t height, uint32_t channels, bool isFloat, uint32_t bitDepth, uint16_t transfer,
                      uint16_t primaries, const char* label, const CancelToken* cancel);
void ToneMapPixelToSdr(float r, float g, float b, uint8_t out[3]);
bool ToneMapHdrPlaneToBgra(const ImageData& image, uint8_t* out, size_t outStride);

// Threads the 8-bit mappings use for a width x height picture (1: the calling thread).
unsigned ToneMapThreadCount(uint32_t width, uint32_t height);
// Test and benchmark override of the thread count (0 restores the automatic choice).
void SetToneMapThreadsForTesting(unsigned n);

}  // namespace vrellcore
