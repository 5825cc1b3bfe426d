#pragma once
// The EXIF block of ISO base media files and of Minolta MRW files: the box walk of HEIF,
// AVIF and CR3 (the Exif item of the `meta` box, Canon's metadata boxes in `moov`) and the
// TTW block of an MRW block list. Every size and offset is unsigned 64-bit and every sum is
// checked against the range it must stay in.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "viewer/metadata/edit/box_header.h"
#include "viewer/metadata/file_reader.h"

namespace metadata {

struct ExifInfo;
struct MetaDump;

// The kept extents of one item.
struct ItemExtents {
  static constexpr int kMaxExtents = 4;
  std::uint64_t offset[kMaxExtents] = {};
  std::uint64_t length[kMaxExtents] = {};
  int count = 0;
  std::uint64_t total = 0;
  std::uint8_t constructionMethod = 0;
  std::uint16_t dataReferenceIndex = 0;
  bool found = false;
};

// The largest `meta` or `moov` payload and Exif item read.
inline constexpr std::uint64_t kMaxIsoBmffRead = 524288;

// The id of the first `infe` of type "Exif" in an `iinf` payload; 0 when none.
std::uint32_t FindExifItemId(const std::uint8_t* iinf, std::size_t size);

// The extents of item `id` in an `iloc` payload.
ItemExtents FindItemExtents(const std::uint8_t* iloc, std::size_t size, std::uint32_t id);

// A big-endian field of 0, 4 or 8 bytes at `*pos`, advancing it; false when it runs out.
bool ReadSizedField(const std::uint8_t* data, std::size_t size, std::size_t* pos, unsigned width, std::uint64_t* out);

// The TIFF bytes of a HEIF Exif item (from the byte-order mark to its end) into `tiff`;
// false, `tiff` untouched, when no TIFF header is found where the item layout puts it.
bool CopyExifTiff(const std::uint8_t* item, std::size_t size, std::vector<std::uint8_t>& tiff);

// Canon's metadata `uuid` box among the children of a `moov` payload: its content after
// the identifier, when that has more than 7 bytes.
bool FindCr3MetaBox(const std::uint8_t* moov, std::size_t size, const std::uint8_t** content, std::size_t* length);

// The CMT1, CMT2 and CMT4 boxes of that content into `out` and `dump`; with the raw vectors,
// each block is also copied into the first still empty one of its kind. True when any was
// read (and `parsed` is set then).
bool ReadCr3MetaBoxes(const std::uint8_t* data, std::size_t size, ExifInfo& out, MetaDump* dump,
                      std::vector<std::uint8_t>* ifd0, std::vector<std::uint8_t>* exif, std::vector<std::uint8_t>* gps);

// The summary read of an ISO base media file in memory (a file's head, with its path when
// not empty): false for null data, 11 bytes or fewer, no "ftyp" at byte 4 or a first box
// size neither 1 nor at least 8; otherwise the EXIF walk, `parsed` set, true.
bool ReadIsoBmffHead(const std::uint8_t* data, std::size_t size, const std::wstring& path, ExifInfo& out);

// The IFD0, Exif and GPS blocks of a CR3 file in memory; true when any is non-empty.
bool CaptureCr3Tiff(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& ifd0,
                    std::vector<std::uint8_t>& exif, std::vector<std::uint8_t>& gps);

// The TIFF block (TTW) of an MRW file: its offset and length in the buffer.
bool FindMrwTiffBlock(const std::uint8_t* data, std::size_t size, std::size_t& offset, std::size_t& length);

}  // namespace metadata
