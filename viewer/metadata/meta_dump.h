#pragma once
// Everything one full read of a file's metadata finds, for the metadata information dialog:
// every EXIF entry, the XMP properties, the ICC summary and the raw text blocks. The caller
// owns the record and clears it before a read; the readers only append.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace metadata {

// One EXIF entry as the dialog lists it.
struct MetaTagRow {
  std::uint32_t ifdKind = 0;  // 0 IFD0, 1 Exif IFD, 2 GPS IFD, 3 Interoperability IFD, 4 IFD1
  std::uint16_t tag = 0;
  std::uint16_t type = 0;  // TIFF type 1..12
  std::uint32_t count = 0;
  std::wstring name;  // empty for a tag the tables do not know
  std::wstring value;
};

using MetaTextRow = std::pair<std::wstring, std::wstring>;

struct MetaDump {
  static constexpr std::size_t kMaxTagRows = 1024;
  static constexpr std::size_t kMaxXmpProps = 256;

  std::vector<MetaTagRow> tagRows;   // file order, at most kMaxTagRows over all blocks
  std::vector<MetaTextRow> xmpProps;  // document order, at most kMaxXmpProps
  bool xmpSeen = false;
  std::uint64_t xmpBytes = 0;  // the sizes of the XMP packets met
  bool extendedXmp = false;    // a JPEG extended-XMP segment was met (not read)
  std::vector<MetaTextRow> iccRows;  // "desc", "ver", "class", "cs", "pcs"
  bool iccSeen = false;
  std::uint64_t iccBytes = 0;  // the profile's size (the compressed size for PNG)
  bool iccCompressed = false;
  std::vector<MetaTextRow> textRows;  // "parameters" and the PNG text chunks
  bool ok = false;                    // the container was recognised and read

  // Rows of an earlier read with their text buffers, which the next read writes over instead
  // of allocating anew; no part of a read's result.
  std::vector<MetaTagRow> spareRows;

  // A row at the end of `tagRows`, taken from the spare rows when there are any; every
  // member is to be written.
  MetaTagRow& AddTagRow() {
    if (spareRows.empty()) return tagRows.emplace_back();
    tagRows.push_back(std::move(spareRows.back()));
    spareRows.pop_back();
    return tagRows.back();
  }

  // Empties every member; the lists keep their storage and the tag rows their texts' buffers
  // for the next read.
  void Clear() {
    if (spareRows.size() < tagRows.size()) spareRows.swap(tagRows);
    tagRows.clear();
    xmpProps.clear();
    xmpSeen = false;
    xmpBytes = 0;
    extendedXmp = false;
    iccRows.clear();
    iccSeen = false;
    iccBytes = 0;
    iccCompressed = false;
    textRows.clear();
    ok = false;
  }
};

}  // namespace metadata
