// The JPEG segment walk: APP1 EXIF and XMP, APP2 ICC_PROFILE pieces joined in their sequence
// order, and COM texts that may carry generation parameters.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "viewer/metadata/exif_info.h"
#include "viewer/metadata/meta_dump.h"
#include "viewer/metadata/read/container_walk.h"
#include "viewer/metadata/read/icc_summary.h"
#include "viewer/metadata/read/meta_text.h"
#include "viewer/metadata/read/tiff_reader.h"
#include "viewer/metadata/read/xmp_reader.h"

namespace metadata {
namespace {

constexpr char kXmpSignature[] = "http://ns.adobe.com/xap/1.0/";              // 28 + zero byte
constexpr char kExtendedXmpSignature[] = "http://ns.adobe.com/xmp/extension/";  // 34 + zero byte
constexpr char kIccSignature[] = "ICC_PROFILE";                               // 11 + zero byte

// sigWithZero counts the closing zero, so "ICC_PROFILE" compares 12 bytes and a longer word that
// merely starts alike does not match. The length test comes first to keep memcmp inside the
// payload.
bool Begins(const std::uint8_t* p, std::size_t n, const char* sig, std::size_t sigWithZero) {
  return n >= sigWithZero && std::memcmp(p, sig, sigWithZero) == 0;
}

// A view into the caller's file bytes, not a copy, so a piece is valid only while that buffer
// lives; JoinIcc makes the one joined copy.
struct IccPiece {
  std::uint8_t sequence;
  const std::uint8_t* data;
  std::size_t size;
};

void ReadComment(const std::uint8_t* payload, std::size_t size, ExifInfo& out) {
  // The first comment that looks like parameters wins; once it is stored, later COM segments are
  // not even decoded.
  if (!out.sdParametersText.empty()) return;
  std::wstring text = TextFromBytes(payload, size);
  if ((text.size() > 5 && text.find(L"Steps:") != std::wstring::npos) ||
      (text.size() > 15 && text.find(L"Negative prompt:") != std::wstring::npos))
    out.sdParametersText = std::move(text);
  else if (!text.empty() && out.userComment.empty())
    out.userComment = std::move(text);
}

void JoinIcc(std::vector<IccPiece>& pieces, MetaDump& dump) {
  if (pieces.empty() || dump.iccSeen) return;
  // The stable sort keeps file order between pieces that carry the same sequence number.
  std::stable_sort(pieces.begin(), pieces.end(),
                   [](const IccPiece& a, const IccPiece& b) { return a.sequence < b.sequence; });
  std::size_t total = 0;
  for (const IccPiece& p : pieces) total += p.size;
  // Checked on the sum before anything is reserved, so the allocation never exceeds kMaxIccBytes;
  // the smallest profile passed on has 132 bytes.
  if (total <= 131 || total > kMaxIccBytes) return;
  std::vector<std::uint8_t> profile;
  profile.reserve(total);
  for (const IccPiece& p : pieces) profile.insert(profile.end(), p.data, p.data + p.size);
  ParseIccProfile(profile.data(), profile.size(), dump);
}

}  // namespace

bool ReadJpegMetadata(const std::uint8_t* data, std::size_t size, ExifInfo& out, MetaDump* dump) {
  if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
  std::vector<IccPiece> icc;
  std::size_t at = 2;
  // The subtraction cannot wrap: size is at least 4 here, and the length check below keeps at
  // within size after every step.
  while (size - at >= 4) {
    if (data[at] != 0xFF) break;
    const std::uint8_t marker = data[at + 1];
    // EOI ends the image and SOS starts the coded picture data, which is not made of
    // length-prefixed segments.
    if (marker == 0xD9 || marker == 0xDA) break;
    const std::size_t length = (std::size_t(data[at + 2]) << 8) | data[at + 3];
    // The length counts its own two bytes but not the marker's. With at = 2, size = 20 and length
    // = 16 the segment just fits: n is 14, at becomes 20 and the loop ends.
    if (length < 2 || length > size - at - 2) break;
    const std::uint8_t* payload = data + at + 4;
    const std::size_t n = length - 2;
    if (marker == 0xE1) {
      if (length >= 14 && std::memcmp(payload, "Exif\0\0", 6) == 0) {
        ParseExifTiff(payload + 6, n - 6, out, dump);
      } else if (dump) {
        // More than 30 means n is at least 29, the signature with its zero, so n - 29 cannot wrap
        // but may be 0.
        if (length > 30 && Begins(payload, n, kXmpSignature, sizeof kXmpSignature))
          ParseXmpPacket(payload + 29, n - 29, *dump);
        else if (length > 36 && Begins(payload, n, kExtendedXmpSignature, sizeof kExtendedXmpSignature))
          dump->extendedXmp = true;
      }
    } else if (marker == 0xE2 && dump) {
      // Byte 12 is the sequence number and the profile data starts at byte 14, hence the need for
      // n >= 14.
      if (length > 15 && Begins(payload, n, kIccSignature, sizeof kIccSignature) && icc.size() < kMaxIccChunks)
        icc.push_back({payload[12], payload + 14, n - 14});
    } else if (marker == 0xFE && length > 2) {
      ReadComment(payload, n, out);
    }
    at += 2 + length;
  }
  // Joined only after the walk, because pieces may appear out of order. A walk that broke off
  // early still gets here and keeps what it had gathered.
  if (dump) JoinIcc(icc, *dump);
  out.ResolveSdComment();
  out.parsed = true;
  return true;
}

}  // namespace metadata
