#pragma once
// Writes 32-bit BGRA rows as a PNG file (the frame capture's encoder).
#include <cstdint>
#include <string>

namespace plat::gfx {

bool WritePngBgra(const std::wstring& path, const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t pitch);

// Encodes premultiplied BGRA rows as a PNG of straight BGRA in memory; false when it cannot.
bool EncodePngPremultiplied(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t pitch, std::string& png);

// Reads a PNG back as 32-bit BGRA (tests and tools).
bool ReadPngBgra(const std::wstring& path, std::string& pixels, uint32_t& width, uint32_t& height);

}  // namespace plat::gfx
