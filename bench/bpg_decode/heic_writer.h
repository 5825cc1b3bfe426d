#pragma once
// A still HEIF file around an Annex-B HEVC stream of one picture: its parameter sets go to
// the hvcC property, its slices (length-prefixed) to the media data.
#include <cstdint>
#include <vector>

std::vector<uint8_t> WriteHeic(const std::vector<uint8_t>& annexB, uint32_t width, uint32_t height,
                               uint32_t chromaFormat, uint32_t bitDepth);
