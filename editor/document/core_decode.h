#pragma once
// Pictures the platform's imaging component has no codec for but the viewer's decoding core
// reads (HEIF and JPEG XL): decoded at full size by that core, the same decoders the viewer
// shows them with, into the editor's straight BGRA.
#include <cstdint>
#include <string>
#include <vector>

#include "editor/document/bgra_image.h"

namespace ImageWriter {

// Whether the bytes are content this route decodes.
bool CoreDecodes(const std::vector<std::uint8_t>& bytes);

// The result of a decode through the core.
enum class CoreDecode { Decoded, Failed, OutOfMemory, Refused };

// The picture in `out` and the orientation still to be baked into it (1: none). `refuse` is
// asked about its size first and ends the decode with Refused when it says so.
CoreDecode DecodeWithCore(const std::vector<std::uint8_t>& bytes, const std::wstring& path,
                          bool (*refuse)(std::uint32_t w, std::uint32_t h, const std::wstring& path),
                          SBgraImage& out, unsigned& orientation);

}  // namespace ImageWriter
