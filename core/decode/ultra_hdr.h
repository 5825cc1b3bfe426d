#pragma once
// Ultra HDR JPEGs: an SDR primary image, a gain-map JPEG listed in its MPF index, and the
// gain-map parameters (hdrgm XMP or the ISO 21496-1 APP2 segment) applied at full gain into
// the HDR side plane; and a writer of a synthetic file of that layout for tests.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/decode/iso_gainmap.h"

namespace vrellcore {

// The gain-map parameters of an Ultra HDR gain-map image starting at data (its FF D8):
// the ISO 21496-1 APP2 segment when present and readable, else the hdrgm XMP attributes.
// baseIsHdr is set when the XMP says the base rendition is the HDR one.
bool ReadUltraHdrGainMapMetadata(const uint8_t* data, size_t size, IsoGainMapMetadata& out, bool* baseIsHdr);

}  // namespace vrellcore
