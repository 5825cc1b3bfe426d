#pragma once
// The container walkers of the in-place edits: where a loaded JPEG, PNG, WebP, TIFF or HEIF
// file holds its EXIF block and XMP text, and the positions (segment length, chunk CRC, RIFF
// size, item location) a patch must keep consistent. They only read, never outside the buffer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "viewer/metadata/edit/box_header.h"
#include "viewer/metadata/edit/tiff_structure.h"

namespace metadata {

enum class ContainerKind : std::int32_t { Jpeg = 0, Png = 1, WebP = 2, Tiff = 3, Heif = 4, None = 5 };

struct XmpPiece {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

struct MetadataLocation {
  ContainerKind kind = ContainerKind::None;
  bool hasExif = false;
  std::uint64_t tiffOffset = 0;
  std::uint64_t tiffLength = 0;
  std::uint64_t jpegApp1Offset = 0;
  std::uint16_t jpegApp1Length = 0;
  std::uint64_t pngExifChunkOffset = 0;
  std::uint64_t pngAfterIhdr = 0;
  std::vector<std::uint64_t> pngXmpChunks;
  std::uint64_t webpExifChunkOffset = 0;
  std::uint32_t webpExifChunkSize = 0;
  bool webpHasVp8x = false;
  std::uint64_t webpVp8xOffset = 0;
  std::uint8_t webpVp8xFlags = 0;
  bool webpHasCanvasSize = false;
  std::int32_t webpWidth = 0, webpHeight = 0;
  bool webpAlpha = false;
  bool webpIcc = false;
  bool webpAnimation = false;
  std::uint64_t webpRiffEnd = 0;
  std::uint64_t webpFirstXmpChunk = 0;
  std::uint64_t heifItemOffset = 0;
  std::uint64_t heifItemLength = 0;
  std::uint64_t heifTiffSkip = 0;
  std::uint64_t heifExtentOffsetField = 0;
  std::uint64_t heifExtentLengthField = 0;
  std::uint8_t heifOffsetSize = 0;
  std::uint8_t heifLengthSize = 0;
  std::uint64_t heifBaseOffset = 0;
  std::vector<XmpPiece> xmpPieces;
  bool xmpUnlocatable = false;
};

struct ItemLocation {
  bool found = false;
  std::uint64_t baseOffset = 0;
  std::uint64_t extentOffset = 0;
  std::uint64_t extentLength = 0;
  std::uint64_t extentOffsetFieldPos = 0;  // relative to the iloc payload
  std::uint64_t extentLengthFieldPos = 0;
  std::uint8_t offsetSize = 0;
  std::uint8_t lengthSize = 0;
  std::uint8_t constructionMethod = 0;
  std::int16_t dataReferenceIndex = 0;
  std::int16_t extentCount = 0;
};

// What was read, for the safe write to see whether the file changed since (there is no
// mandatory lock to hold it): the reading descriptor's fstat.
struct FileIdentity {
  bool known = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t mtimeSeconds = 0;
  std::int64_t mtimeNanoseconds = 0;
  std::uint64_t links = 1;  // names of the file; the others keep the old content after an edit
};

// The open file an edit was loaded from, closed with its last owner.
struct SourceFile {
  int fd = -1;
  explicit SourceFile(int d) : fd(d) {}
  ~SourceFile();
  SourceFile(const SourceFile&) = delete;
  SourceFile& operator=(const SourceFile&) = delete;
};

struct EditSource {
  Bytes bytes;
  MetadataLocation location;
  TiffStructure tiff;
  std::vector<Bytes> inflatedXmp;
  FileIdentity identity;
  // A JPEG is loaded up to its scan only: the metadata lies before it, and the rest of the file
  // (`fileSize` bytes in all) is copied from `file` when the new file and its backup are
  // written, never held in memory. Elsewhere `bytes` is the whole file and `file` is null.
  std::uint64_t fileSize = 0;
  std::shared_ptr<const SourceFile> file;
  bool Partial() const { return file && fileSize > bytes.size(); }
};

bool LocateMetadata(const std::uint8_t* data, std::size_t size, MetadataLocation& loc, bool inflateCompressedXmp,
                    std::vector<Bytes>* inflatedXmp, bool& magicKnown);
// 0, or 2/3/5 with a static word in *why. A JPEG whose segments lead to its scan is loaded up to
// the scan's marker (EditSource::Partial); any other file whole.
int LoadForEdit(const std::wstring& path, EditSource& src, const char** why);
// The steps of LoadForEdit after the read, over bytes already in `src`.
int LocateLoaded(EditSource& src, const char** why);

bool WalkJpeg(const std::uint8_t* data, std::size_t size, MetadataLocation& loc);
// One step of the JPEG marker walk at `pos`: a fill byte (0xFF 0xFF), a marker without length
// (RSTn, TEM), the scan (SOS), a segment (`marker` and its `length` from pos + 2), the end (EOI
// or no marker there), or bytes that end before the step can be read.
enum class JpegStep { Fill, Bare, Scan, Segment, End, Short };
JpegStep StepJpeg(const std::uint8_t* data, std::size_t size, std::uint64_t pos, std::uint8_t& marker,
                  std::uint32_t& length);
bool WalkPng(const std::uint8_t* data, std::size_t size, MetadataLocation& loc, bool inflateCompressedXmp,
             std::vector<Bytes>* inflatedXmp);
bool WalkWebP(const std::uint8_t* data, std::size_t size, MetadataLocation& loc);
bool WalkHeif(const std::uint8_t* data, std::size_t size, MetadataLocation& loc);

// A box header whose box lies whole inside the `size` bytes; a box "to the end" (size 0) is refused.
bool ReadBoundedBoxHeader(const std::uint8_t* data, std::size_t size, std::uint64_t pos, BoxHeader& out);
std::uint32_t FindItemByType(const std::uint8_t* iinfPayload, std::size_t size, const char type[4],
                             const char* contentType);
bool FindItemLocation(const std::uint8_t* ilocPayload, std::size_t size, std::uint32_t itemId, ItemLocation& out);

// The four characters of a box or chunk type as one big-endian number.
constexpr std::uint32_t FourCc(const char (&s)[5]) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(s[0])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(s[1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(s[2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[3]));
}

}  // namespace metadata
