#pragma once
// What both decode tools share: the session they run in, reading the input file, and the
// picture written as a PNG.
#include <cstdint>
#include <string>
#include <vector>

#include "core/decode/image_data.h"

// The diagnostic session, the ugoira reader, the monitor profile and colour management on
// or off; EndToolSession closes what it opened.
void BeginToolSession(bool colourManaged);
void EndToolSession();

// The whole file, or false with "pellavo-decode: cannot read FILE" on stderr.
bool ReadToolInput(const std::string& file, std::vector<uint8_t>& bytes, double* readMs);

// Writes the picture with its orientation applied as an 8-bit PNG.
bool WritePng(const std::string& path, const vrellcore::ImageData& img);
