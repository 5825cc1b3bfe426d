#pragma once
// Rasters for the editor's tests: solid and random pictures, pixel access, PAM files (the
// format ImageMagick reads and writes here) and ImageMagick runs over them.
#include <cstdint>
#include <string>
#include <vector>

#include "editor/document/bgra_image.h"

namespace editortest {

SBgraImage Solid(int w, int h, std::uint32_t bgra, bool alpha);
// Random bytes, alpha at least minAlpha; rows padded beyond their pixels.
SBgraImage Random(int w, int h, unsigned seed, int minAlpha);
// B, G, R, A of a pixel.
std::uint32_t PixelAt(const SBgraImage& img, int x, int y);
// The pixels row by row without the padding.
std::vector<std::uint8_t> Packed(const SBgraImage& img);

// RGB_ALPHA (or RGB without alpha) PAM bytes, and back (false for anything else).
std::string ToPam(const SBgraImage& img);
bool FromPam(const std::string& bytes, SBgraImage& img);
// convert IN.pam ARGS… OUT.pam in a temporary folder; false when ImageMagick fails.
bool Magick(const SBgraImage& in, const std::vector<std::string>& args, SBgraImage& out);

}  // namespace editortest
