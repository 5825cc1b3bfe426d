#pragma once
// HEIF/AVIF files assembled box by box from the coded images of single-image files that the
// encoders wrote: items with their properties, references, an 'altr' group and one mdat.
#include <cstdint>
#include <string>
#include <vector>

namespace isofix {
using Bytes = std::vector<uint8_t>;

Bytes Box(const char* type, const Bytes& payload);
Bytes FullBox(const char* type, uint8_t version, uint32_t flags, const Bytes& payload);
void Put16(Bytes& b, uint32_t v);
void Put32(Bytes& b, uint32_t v);
void PutText(Bytes& b, const std::string& s);  // with its NUL

// The coded data and the property boxes (whole, in file order) of the one image item of a
// file written by heif-enc/libheif or avifenc. Empty when the file has another shape (libheif
// writes a grid unless both sides are multiples of 64).
struct CodedImage {
  std::vector<Bytes> properties;
  Bytes data;
};
CodedImage ExtractCodedImage(const Bytes& file);

struct Item {
  uint32_t id = 0;
  std::string type;         // "hvc1", "av01", "tmap", "mime", "Exif" ...
  std::string contentType;  // for "mime"
  Bytes data;
  std::vector<Bytes> properties;  // codec configurations are marked essential
  bool hidden = false;
};
struct Reference {
  std::string type;  // "auxl", "cdsc", "dimg" ...
  uint32_t from = 0;
  std::vector<uint32_t> to;
};
struct FileLayout {
  std::string brand;  // "heic" or "avif"
  uint32_t primary = 1;
  std::vector<Item> items;
  std::vector<Reference> references;
  std::vector<uint32_t> alternatives;  // an 'altr' entity group when not empty
};
Bytes BuildItemFile(const FileLayout& layout);

// An auxC property of the given type.
Bytes AuxType(const std::string& urn);
// A big-endian TIFF block with IFD0 -> Exif IFD -> an Apple maker note holding the signed
// rationals 33 = aNum/aDen and 48 = bNum/bDen.
Bytes AppleExif(uint32_t aNum, uint32_t aDen, uint32_t bNum, uint32_t bDen);
// An Apple gain-map XMP packet with HDRGainMapHeadroom as an attribute, or as an element.
std::string AppleXmp(const std::string& headroom, bool element = false);
// The ISO 21496-1 metadata bytes: one channel (or three equal ones), headrooms and min/max as
// whole numbers over 1, the gamma as a fraction, offsets 0.
Bytes IsoMetadata(uint32_t baseHr, uint32_t altHr, int32_t minN, int32_t maxN, uint32_t gammaN, uint32_t gammaD,
                  bool multi = false);

// How GainMapAvif departs from the usual layout.
struct TmapShape {
  uint8_t version = 0;
  bool swapInputs = false;   // the 'tmap' inputs listed gain map first
  bool dropAv1C = false;     // the gain-map item without its codec configuration
  bool dataPastEnd = false;  // the gain-map item's extent runs past the end of the file
};

// An AVIF with a 'tmap' gain map: the base and the gain map coded by avifenc into files of
// their own, spliced into one file (item 1 the primary base, item 2 the hidden gain map, item
// 3 the 'tmap' with inputs base and gain map, the two in an 'altr' group).
Bytes GainMapAvif(const Bytes& base, const Bytes& gain, const Bytes& meta, const TmapShape& shape = {});

}  // namespace isofix
