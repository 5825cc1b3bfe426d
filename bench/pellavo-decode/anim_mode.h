#pragma once
// pellavo-decode FILE --anim [--frames-out PREFIX]: the animation entry on the file, and
// every frame as the animation player shows it.
#include <cstdint>
#include <string>
#include <vector>

#include "core/decode/image_data.h"

// Prints "anim frames=N mode=resident|stream canvas=WxH" and "delays=d0,d1,…"; with a
// prefix, writes PREFIX-0000.png … Exit status: 0 decoded (and written), 1 otherwise.
int RunAnimMode(const std::vector<uint8_t>& bytes, const std::string& framesPrefix);

// Writes the picture with its orientation applied as an 8-bit PNG.
bool WritePng(const std::string& path, const vrellcore::ImageData& img);
