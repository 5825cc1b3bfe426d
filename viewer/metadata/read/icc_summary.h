#pragma once
// The rows the metadata dialog shows of an ICC profile (ICC.1 versions 2 and 4): its
// description, version, device class, colour space and connection space. No colour
// management happens here.
#include <cstddef>
#include <cstdint>
#include <string>

namespace metadata {

struct MetaDump;

// Appends "desc" (when found), "ver", "class", "cs" and "pcs" and sets iccSeen and iccBytes;
// nothing for fewer than 132 bytes.
void ParseIccProfile(const std::uint8_t* data, std::size_t size, MetaDump& dump);

// A four-byte signature, printable ASCII bytes only, trailing spaces removed.
std::wstring IccSignatureText(const std::uint8_t* signature);

}  // namespace metadata
