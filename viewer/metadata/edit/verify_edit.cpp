/*
 * Walks a finished image again from its bytes and checks that its EXIF still parses, that its IFD
 * chains hold and that the expected tags carry the exact bytes. VerifyEditedImage measures the
 * chains against the source's old structure, while VerifyTransplant measures a JPEG against the
 * block built for it. Both locate the block first, then parse it, then test the chains, and
 * compare tags last. The first failed check stores its word in why, which stays untouched on
 * success.
 */
#include "viewer/metadata/edit/verify_edit.h"

#include <cstring>

#include "viewer/metadata/edit/byte_order.h"

namespace metadata {

namespace {

int Fail(const char** why, const char* word) {
  *why = word;
  return 3;
}

// The new image walked by its magic; false for another magic or a failed walk.
bool WalkByMagic(const Bytes& image, MetadataLocation& loc) {
  // Up to 12 bytes are read below without a size test, so the caller must have checked the length;
  // VerifyEditedImage asks for 16.
  const std::uint8_t* d = image.data();
  const std::size_t n = image.size();
  if (d[0] == 0xFF && d[1] == 0xD8) return WalkJpeg(d, n, loc);
  if (d[0] == 0x89 && d[1] == 'P') return WalkPng(d, n, loc, false, nullptr);
  if (std::memcmp(d, "RIFF", 4) == 0 && std::memcmp(d + 8, "WEBP", 4) == 0) return WalkWebP(d, n, loc);
  if (std::memcmp(d, "II*\0", 4) == 0 || std::memcmp(d, "MM\0*", 4) == 0) {
    // A plain TIFF file is its own block, so there is no container to walk and ParseTiff does the
    // checking.
    loc.kind = ContainerKind::Tiff;
    loc.hasExif = true;
    loc.tiffOffset = 0;
    loc.tiffLength = n;
    return true;
  }
  // In an ISO media file the type of the first box follows its 4-byte size.
  if (std::memcmp(d + 4, "ftyp", 4) == 0) return WalkHeif(d, n, loc);
  return false;
}

const char* CheckExpected(const TiffStructure& t, const std::uint8_t* block, const std::vector<ExpectedTag>& expected) {
  for (const ExpectedTag& x : expected) {
    const IfdRecord& ifd = x.ifdKind == 0 ? t.ifd0 : x.ifdKind == 1 ? t.exif : t.gps;
    if (!ifd.present) return "verify-ifd-lost";
    const IfdEntry* e = FindEntry(ifd, x.tag);
    // The order matters: valid says the value lies inside the block, and equal lengths bound the
    // memcmp that follows.
    if (!e || e->type != x.type || e->count != x.count || !e->valid || e->valueLength != x.value.size() ||
        std::memcmp(block + e->valuePos, x.value.data(), x.value.size()) != 0)
      return "verify-tag-mismatch";
  }
  return nullptr;
}

}  // namespace

bool Ifd1Readable(const std::uint8_t* block, std::uint64_t length, bool littleEndian, const IfdRecord& ifd0) {
  // Having no IFD1 counts as readable. Just this one link is tested, not a longer chain.
  if (ifd0.nextOffset == 0) return true;
  IfdRecord r;
  return ReadIfd(block, length, littleEndian, ifd0.nextOffset, r);
}

bool InteropReadable(const std::uint8_t* block, std::uint64_t length, bool littleEndian, const IfdRecord& exif) {
  const IfdEntry* e = FindEntry(exif, kTagInteropPointer);
  // A missing or malformed pointer also counts as readable; the answer is false only when a
  // well-formed pointer leads to a table that cannot be read.
  if (!e || (e->type != kShort && e->type != kLong) || e->count != 1 || !e->valid) return true;
  const std::uint64_t at =
      e->type == kShort ? LoadU16(block + e->valuePos, littleEndian) : LoadU32(block + e->valuePos, littleEndian);
  IfdRecord r;
  return ReadIfd(block, length, littleEndian, at, r);
}

int VerifyEditedImage(const EditSource& src, const EditPlan& plan, const Bytes& image, const char** why) {
  // With no EXIF before and none planned there is nothing to compare, so the image is not even
  // walked.
  if (!src.location.hasExif && plan.expected.empty() && !plan.gpsRemoved) return 0;
  if (image.size() < 16) return Fail(why, "verify-container");
  MetadataLocation loc;
  if (!WalkByMagic(image, loc)) return Fail(why, "verify-container");
  // An image without EXIF passes only if the plan expects no tags.
  if (!loc.hasExif) return plan.expected.empty() ? 0 : Fail(why, "verify-exif-missing");
  const std::uint8_t* block = image.data() + loc.tiffOffset;
  TiffStructure t;
  if (!ParseTiff(block, loc.tiffLength, t, false)) return Fail(why, "verify-tiff");
  const TiffStructure& old = src.tiff;
  if (old.ok) {
    const std::uint8_t* oldBlock = src.bytes.data() + src.location.tiffOffset;
    if (old.exif.present && !t.exif.present) return Fail(why, "verify-exif-chain");
    if (old.gps.present && !plan.gpsRemoved && !t.gps.present) return Fail(why, "verify-gps-chain");
    // An IFD1 that was already unreadable in the source is not held against the edit, and a new
    // link of 0 passes.
    if (Ifd1Readable(oldBlock, old.length, old.littleEndian, old.ifd0) && t.ifd0.nextOffset != 0 &&
        !Ifd1Readable(block, t.length, t.littleEndian, t.ifd0))
      return Fail(why, "verify-ifd1-chain");
    if (old.exif.present && t.exif.present && InteropReadable(oldBlock, old.length, old.littleEndian, old.exif) &&
        !InteropReadable(block, t.length, t.littleEndian, t.exif))
      return Fail(why, "verify-interop-chain");
  }
  // The pointer entry is searched for rather than gps.present, which is also false when a leftover
  // pointer leads to an unreadable table.
  if (plan.gpsRemoved && FindEntry(t.ifd0, kTagGpsPointer)) return Fail(why, "verify-gps-left");
  if (const char* word = CheckExpected(t, block, plan.expected)) return Fail(why, word);
  return 0;
}

namespace {

// Exif APP1 segments from SOI up to SOS or EOI.
int CountExifApp1(const Bytes& jpeg) {
  const std::uint8_t* d = jpeg.data();
  const std::size_t n = jpeg.size();
  int count = 0;
  // Starts behind the two SOI bytes. The loop asks for 4 bytes because a marker and its length
  // field are read together.
  std::size_t pos = 2;
  while (pos + 4 <= n) {
    if (d[pos] != 0xFF) break;
    const std::uint8_t m = d[pos + 1];
    if (m == 0xFF) {
      ++pos;
      continue;
    }
    if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
      pos += 2;
      continue;
    }
    if (m == 0xDA || m == 0xD9) break;
    const std::size_t len = LoadU16(d + pos + 2, false);
    if (len < 2 || pos + 2 + len > n) break;
    // The length counts its own 2 bytes, so at least 8 are needed for the 6-byte identifier to lie
    // within the segment.
    if (m == 0xE1 && len > 7 && std::memcmp(d + pos + 4, "Exif\0\0", 6) == 0) ++count;
    pos += 2 + len;
  }
  return count;
}

bool FailT(const char** why, const char* word) {
  *why = word;
  return false;
}

}  // namespace

bool VerifyTransplant(const Bytes& jpeg, const TransplantTiff& built, bool keepGps, const char** why) {
  MetadataLocation loc;
  if (jpeg.size() < 4 || !WalkJpeg(jpeg.data(), jpeg.size(), loc) || !loc.hasExif) return FailT(why, "verify-container");
  // WalkJpeg records the first Exif segment and passes over later ones, so a second one shows up
  // only in this count.
  if (jpeg.size() <= 5 || CountExifApp1(jpeg) != 1) return FailT(why, "verify-app1-count");
  const std::uint8_t* block = jpeg.data() + loc.tiffOffset;
  TiffStructure t;
  if (!ParseTiff(block, loc.tiffLength, t, false)) return FailT(why, "verify-tiff");
  if (t.ifd0.nextOffset != 0) return FailT(why, "verify-ifd1-left");
  if (!t.exif.present) return FailT(why, "verify-exif-chain");
  // 0x927C is the MakerNote tag.
  if (FindEntry(t.exif, 0x927C)) return FailT(why, "verify-makernote-left");
  if (!keepGps && FindEntry(t.ifd0, kTagGpsPointer)) return FailT(why, "verify-gps-left");
  TiffStructure builtTiff;
  // Whether GPS has to be there is learnt by parsing the built block itself.
  const bool builtGps = ParseTiff(built.bytes.data(), built.bytes.size(), builtTiff, false) && builtTiff.gps.present;
  if (builtGps && !t.gps.present) return FailT(why, "verify-gps-chain");
  if (const char* word = CheckExpected(t, block, built.expected)) return FailT(why, word);
  return true;
}

}  // namespace metadata
