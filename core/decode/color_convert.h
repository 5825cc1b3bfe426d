#pragma once
// Bringing decoded 8-bit BGRA pixels into the colour target (or sRGB) from an embedded
// ICC profile, a CICP description, or nothing (taken as sRGB), in place.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/decode/color_target.h"
#include "core/decode/image_data.h"

namespace vrellcore {

// ApplyIccProfile's deferUntagged: a profile that cannot be used leaves the untagged
// conversion to the caller, or the pixels are converted as untagged at once.
inline constexpr bool kDeferUntaggedToCaller = true;
inline constexpr bool kConvertUnusableAsUntagged = false;

bool ApplyIccProfile(uint8_t* pixels, uint32_t width, uint32_t height, int32_t stride, const uint8_t* icc,
                     size_t iccSize, bool deferUntagged);
bool ApplyIccProfilePremultiplied(uint8_t* pixels, uint32_t width, uint32_t height, int32_t stride,
                                  const uint8_t* icc, size_t iccSize);
bool ConvertUntaggedToTarget(uint8_t* pixels, uint32_t width, uint32_t height, int32_t stride);
bool UntaggedNeedsConversion();
bool ApplyCicp(uint8_t* pixels, uint32_t width, uint32_t height, int32_t stride, const CicpInfo& cicp);
double ApplyLateSrgb(ImageData& image, const char* label);
bool ExtractPngIccProfile(const uint8_t* png, size_t size, std::vector<uint8_t>& icc);
void MarkColorHandled();

void TransformRows(cmsHTRANSFORM transform, uint8_t* pixels, uint32_t width, uint32_t height, int32_t stride);
void TransformRowsPremultiplied(cmsHTRANSFORM transform, uint8_t* pixels, uint32_t width, uint32_t height,
                                int32_t stride);
void TransformRowPremultiplied(cmsHTRANSFORM transform, uint8_t* row, uint32_t width);

// How many threads convert a width x height picture (1 = the calling thread alone).
unsigned ConversionThreadCount(uint32_t width, uint32_t height);
// Rows [0, height) in n bands of whole rows on the band pool (the calling thread alone when
// n <= 1); returns when every band has run.
void ForEachRowBand(uint32_t height, unsigned n, const std::function<void(uint32_t from, uint32_t to)>& band);

}  // namespace vrellcore
