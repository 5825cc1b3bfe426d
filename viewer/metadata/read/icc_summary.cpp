/*
 * Turns the fixed header of an ICC profile, and the description found through its tag table, into
 * text rows on the dump. Header fields are read at constant offsets once the size is known to
 * cover them, while the description follows offsets stored in the profile, so each is checked
 * against the profile or tag size first. A description that fails a check is left out and the
 * other rows stay.
 */
#include "viewer/metadata/read/icc_summary.h"

#include <cstring>

#include "viewer/metadata/meta_dump.h"
#include "viewer/metadata/read/meta_text.h"

namespace metadata {
namespace {

constexpr std::size_t kHeaderBytes = 132;  // the 128-byte header and the tag count
constexpr std::uint32_t kMaxTags = 256;
constexpr std::uint32_t kMaxMlucBytes = 1024;

std::uint32_t Be32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// The description of the first "desc" entry of the tag table; empty when it has none.
std::wstring Description(const std::uint8_t* data, std::size_t size) {
  const std::uint32_t n = Be32(data + 128);
  // Nine tags, for example, need 132 + 12 * 9 = 240 bytes.
  if (n == 0 || n > kMaxTags || std::uint64_t(size) < kHeaderBytes + 12ull * n) return {};
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint8_t* entry = data + kHeaderBytes + 12 * std::size_t(i);
    if (std::memcmp(entry, "desc", 4) != 0) continue;
    const std::uint64_t offset = Be32(entry + 4), tagSize = Be32(entry + 8);
    // The first test keeps `size - offset` from wrapping in the last one.
    if (offset + 12 > size || tagSize < 12 || tagSize > size - offset) return {};
    const std::uint8_t* tag = data + offset;
    if (std::memcmp(tag, "desc", 4) == 0) {
      const std::uint64_t count = Be32(tag + 8);
      if (count == 0 || count + 12 > tagSize) return {};
      return TextFromBytes(tag + 12, static_cast<std::size_t>(count));
    }
    if (std::memcmp(tag, "mluc", 4) == 0) {
      if (tagSize < 28 || Be32(tag + 8) == 0) return {};
      // Only the first name record is read; its offset counts from the start of the tag, not of
      // the profile.
      const std::uint64_t length = Be32(tag + 20), at = Be32(tag + 24);
      if (at >= tagSize || length > tagSize - at || length < 2 || length > kMaxMlucBytes) return {};
      return DecodeUtf16(tag + at, static_cast<std::size_t>(length / 2), false);
    }
    return {};
  }
  return {};
}

}  // namespace

std::wstring IccSignatureText(const std::uint8_t* signature) {
  std::wstring t;
  for (int i = 0; i < 4; ++i)
    if (signature[i] >= 32 && signature[i] <= 126) t.push_back(static_cast<wchar_t>(signature[i]));
  while (!t.empty() && t.back() == L' ') t.pop_back();
  return t;
}

void ParseIccProfile(const std::uint8_t* data, std::size_t size, MetaDump& dump) {
  if (!data || size < kHeaderBytes) return;
  dump.iccSeen = true;
  dump.iccBytes = size;
  const std::size_t first = dump.iccRows.size();
  // Bytes 0x04 0x30 give "4.3.0".
  dump.iccRows.emplace_back(L"ver", UIntText(data[8]) + L"." + UIntText(data[9] >> 4) + L"." + UIntText(data[9] & 15));
  dump.iccRows.emplace_back(L"class", IccSignatureText(data + 12));
  dump.iccRows.emplace_back(L"cs", IccSignatureText(data + 16));
  dump.iccRows.emplace_back(L"pcs", IccSignatureText(data + 20));
  std::wstring desc = Description(data, size);
  // The position is kept as an index because the appends above may reallocate the rows.
  if (!desc.empty()) dump.iccRows.insert(dump.iccRows.begin() + static_cast<std::ptrdiff_t>(first), {L"desc", std::move(desc)});
}

}  // namespace metadata
