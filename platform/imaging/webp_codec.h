#pragma once
// WebP through libwebp: a lossy encode of BGR or BGRA rows into an open file descriptor, and
// the decode of a whole WebP file into straight 8-bit BGRA. The sides are read from the
// header before any pixel buffer is made.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/imaging/image_encode.h"

namespace plat::imaging {

// The largest side a WebP bitstream can carry.
constexpr uint32_t kWebpMaxSide = 16383;

// Channels 3 (B, G, R) or 4 (B, G, R, A straight); quality 1..100. Empty on success, else the
// failed step ("encode", "write").
std::string EncodeWebp(int fd, const EncodePixels& px, int quality);

// True when the bytes begin a WebP file ("RIFF" … "WEBP").
bool IsWebp(const uint8_t* data, size_t size);
// The picture's sides from its header; false when the header cannot be read.
bool WebpSize(const uint8_t* data, size_t size, uint32_t* width, uint32_t* height);
// The first picture as straight BGRA into out (height rows, stride bytes apart; the caller
// sized it from WebpSize). hasAlpha: the bitstream carries alpha.
bool DecodeWebpBgra(const uint8_t* data, size_t size, uint8_t* out, size_t stride, bool* hasAlpha);

}  // namespace plat::imaging
