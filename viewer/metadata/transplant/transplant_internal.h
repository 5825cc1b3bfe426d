#pragma once
// The pieces of the EXIF capture and transplant, shared by their files and their tests.
#include <cstdint>
#include <string>
#include <vector>

#include "viewer/metadata/edit/tiff_structure.h"
#include "viewer/metadata/edit/verify_edit.h"
#include "viewer/metadata/exif_transplant.h"

namespace metadata {

inline constexpr std::size_t kMaxCapturedTiff = 0xFFF7;  // 65527: what one APP1 segment holds
inline constexpr std::uint64_t kMaxCapturedValue = 0x8000;

enum IfdKind : std::uint32_t { kIfdKind0 = 0, kIfdKindExif = 1, kIfdKindGps = 2 };

// Whether the tag of that IFD is one the capture and the transplant keep.
bool WhitelistedTag(std::uint32_t ifdKind, std::uint16_t tag);

// The first entry of each whitelisted tag of `ifd` whose type is known, whose count is not 0,
// whose value is 1..32768 bytes and valid, copied byte for byte; a tag already in `list` is
// not added again.
void CollectTags(const std::uint8_t* block, const IfdRecord& ifd, std::uint32_t ifdKind, std::vector<TagValue>& list);

bool MergeCr3Tags(const std::vector<std::uint8_t>& ifd0Block, const std::vector<std::uint8_t>& exifBlock,
                  const std::vector<std::uint8_t>& gpsBlock, std::uint8_t& littleEndian, std::vector<TagValue>& ifd0,
                  std::vector<TagValue>& exif, std::vector<TagValue>& gps);
bool BuildCapturedTiff(std::uint8_t littleEndian, std::vector<TagValue>& ifd0, std::vector<TagValue>& exif,
                       std::vector<TagValue>& gps, Bytes& out, const char** why);

struct Resolution {
  std::uint32_t x = 72, y = 72;
  std::uint16_t unit = 2;  // 2 inches, 3 centimetres
};

// The frame header's size: false when there is none before SOS or EOI, it is cut short or a
// side is 0.
bool ReadFrameSize(const Bytes& jpeg, std::uint32_t& width, std::uint32_t& height);
// The JFIF densities when the file starts with a JFIF APP0 that gives them, else 72 x 72 per inch.
Resolution ReadJfifResolution(const Bytes& jpeg);

void AddBuiltTag(TransplantTiff& built, std::vector<TagValue>& list, std::uint32_t ifdKind, TagValue&& value);
bool BuildTransplantTiff(const Bytes& captured, const TransplantOptions& options, std::uint32_t width,
                         std::uint32_t height, const Resolution& resolution, TransplantTiff& out, const char** why);
bool SpliceExifApp1(const Bytes& jpeg, const Bytes& tiff, Bytes& out, const char** why);
// The spliced image's head only: SOI, the JFIF APP0s, the new APP1 and the segments kept, up
// to the first SOS or EOI; `tail` is where the rest of `jpeg` begins, which follows the head
// unchanged. SpliceExifApp1 is the head and that rest in one buffer.
bool SpliceExifHead(const Bytes& jpeg, const Bytes& tiff, Bytes& head, std::size_t& tail, const char** why);

// Reads `size` bytes from the descriptor's start in pieces of at most 16 MiB; false on a
// failed or empty read before the end, or when the vector cannot be sized.
bool ReadWholeFile(int fd, std::uint64_t size, Bytes& out);
// Moves the file open as `fd` from `currentPath` to `newPath`, never replacing a file there:
// only while `currentPath` still names that file (device and inode). False with errno.
bool RenameByHandle(int fd, const std::wstring& currentPath, const std::wstring& newPath);
// target + ".xqold", then ".xqold2" ... ".xqold9999": the first free name (the last when all are taken).
std::wstring MakeOldSiblingPath(const std::wstring& target);

// Test seams of the replacement: `pause` runs with the target's path after the target was
// read (stage 1) and after the last check of its name, just before the renames (stage 2);
// `noExchange` makes the exchange report EINVAL, as a file system without it does.
struct TransplantTestHooks {
  void (*pause)(int stage, const std::string& target) = nullptr;
  bool noExchange = false;
};
void SetTransplantHooksForTest(const TransplantTestHooks* hooks);

}  // namespace metadata
