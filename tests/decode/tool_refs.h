#pragma once
// Reference pixels from Debian's command-line tools (ImageMagick's convert, OpenJPEG's
// opj_compress/opj_decompress): running them and reading their 8-bit RGBA output.
#include <cstdint>
#include <string>
#include <vector>

#include "core/decode/image_data.h"

namespace toolrefs {

using Bytes = std::vector<uint8_t>;

// Runs a shell command with its output discarded; true when it exits with 0. A listed outside
// program or ImageMagick coder it needs that is missing fails the test (testtool::Shell).
bool Run(const std::string& cmd);
// The picture at path as w x h straight RGBA, 8 bits a sample, through convert.
bool ReadRgba(const std::string& path, uint32_t& w, uint32_t& h, Bytes& rgba);
Bytes ReadBytes(const std::string& path);
// A binary PPM (P6) or PAM (P7, RGB_ALPHA) of a pattern that differs in every channel.
Bytes PatternPpm(uint32_t w, uint32_t h);
Bytes PatternPam(uint32_t w, uint32_t h);
// Premultiplied BGRA of the decode turned back into straight RGBA as the reference holds
// it: compares every pixel within tol (colour compared premultiplied, as decoded).
int MaxDifference(const vrellcore::ImageData& img, const Bytes& rgba);

}  // namespace toolrefs
