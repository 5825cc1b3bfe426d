#pragma once
// Recognising an image format from its leading bytes, and small header probes the
// dispatcher needs before choosing a route.
#include <cstdint>
#include <string>

namespace vrellcore {

enum class SniffedFormat : int {
  Jpeg = 0, Png = 1, WebP = 2, Heif = 3, Avif = 4, Jxl = 5, Exr = 6, Jpeg2000 = 7, Bpg = 8, Psd = 9, Qoi = 10,
  Dds = 11, Pnm = 12, RadianceHdr = 13, Pcx = 14, Svg = 15, Tiff = 16, Gzip = 17, Other = 18,
};

SniffedFormat SniffImageFormat(const uint8_t* data, uint64_t size);
bool PngHasActl(const uint8_t* data, uint64_t size);
// 18 when the profile's description names HLG, 16 when it names PQ (BT.2100), else 0.
uint8_t IccDescTransfer(const uint8_t* icc, uint64_t size);
bool ThumbNeedsColorRebake(const std::wstring& path);

}  // namespace vrellcore
