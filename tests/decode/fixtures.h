#pragma once
// Fixtures made in the tests: JPEGs encoded with TurboJPEG, segments spliced in by hand,
// ICC profiles built with Little CMS.
#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

using Bytes = std::vector<uint8_t>;

// A w x h JPEG of a smooth gradient (BGRA source), 4:2:0 unless told otherwise.
Bytes MakeJpeg(int w, int h, int quality = 90, int subsamp = -1, bool progressive = false);
// A CMYK JPEG (Adobe-style).
Bytes MakeCmykJpeg(int w, int h);
// Inserts a marker segment (0xFF, marker, length, payload) right after SOI.
Bytes InsertSegment(const Bytes& jpeg, uint8_t marker, const Bytes& payload);
// An Exif APP1 payload ("Exif\0\0" + TIFF) with IFD0 orientation (0 = no tag) and an
// optional IFD1 thumbnail placed inside the same segment.
Bytes ExifPayload(bool bigEndian, int orientation, const Bytes& thumbnail = {});
// APP2 ICC_PROFILE payloads for a profile split into n chunks.
std::vector<Bytes> IccChunks(const Bytes& profile, int n);
Bytes IccChunkPayload(const Bytes& part, int seq, int total);

Bytes SrgbProfile();
Bytes DisplayP3Profile();
Bytes GrayProfile();
// Rec. 2020 primaries, D65 white, linear light (gamma 1.0), built by Little CMS.
Bytes LinearRec2020Profile();

// Writes bytes to a file; returns the path.
std::string WriteFile(const std::string& dir, const std::string& name, const Bytes& b);

}  // namespace fixtures
