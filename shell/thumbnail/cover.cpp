/*
 * Picks and decodes the image that stands for a file. DecodeThumbnail sends a plain image straight
 * to DecodeEntry; archive bytes go through TarCover or ArchiveCover, which choose, among the
 * non-empty entries with a cover extension, the one whose name sorts first under LogicalCompare,
 * and hand its bytes to the same DecodeEntry. Tar entries are decoded where they lie in the
 * caller's buffer, others from an extracted buffer. PsdFileThumbnail and ArchiveFileCover begin
 * from a path instead of bytes.
 */
#include "shell/thumbnail/cover.h"

#include <cstring>
#include <cwctype>
#include <vector>

#include "core/archive/archive.h"
#include "core/decode/dispatch.h"
#include "core/decode/jpeg_decoder.h"
#include "core/decode/psd_composite.h"
#include "platform/fs/read_open.h"
#include "platform/shell/shell.h"
#include "platform/text/text.h"

namespace vrellshell {

namespace {

constexpr size_t kTarBlock = 512;

bool DecodeEntry(const uint8_t* data, uint64_t size, uint32_t side, const std::wstring& ext,
                 vrellcore::ImageData& out) {
  // A thumbnail of a large JPEG is made from its decode at 1/8, which needs the DC terms
  // alone: their reader splits the entropy data over the band pool, where libjpeg reads it
  // all on one thread. What that reader refuses is decoded by libjpeg as before.
  const vrellcore::JpegEighthFromDcScope fromDc;
  // The scope object above is a named local so that it lasts until this call returns; an unnamed
  // temporary would end with its own statement.
  return vrellcore::LoadImageFromMemory(data, size, side, side, vrellcore::ScaleMode::Thumb, out, nullptr, nullptr,
                                        ext.empty() ? nullptr : ext.c_str());
}

// Header text up to its first NUL, each byte one character.
std::wstring TarText(const uint8_t* field, size_t length) {
  std::wstring text;
  for (size_t i = 0; i < length && field[i] != 0; ++i) text.push_back(static_cast<wchar_t>(field[i]));
  return text;
}

// The octal size field; false for anything else (a base-256 size among them).
bool TarSize(const uint8_t* field, uint64_t& size) {
  // Leading blanks and NULs are skipped, and the first one after a digit ends the number:
  // "00000001274" gives 700. A field with no digit at all gives 0 and true.
  size = 0;
  bool digits = false;
  for (size_t i = 0; i < 12; ++i) {
    const uint8_t c = field[i];
    if (c == 0 || c == ' ') {
      if (digits) break;
      continue;
    }
    if (c < '0' || c > '7') return false;
    if (size > (UINT64_MAX >> 3)) return false;
    size = (size << 3) | static_cast<uint64_t>(c - '0');
    digits = true;
  }
  return true;
}

}  // namespace

// Compares exactly, so ext must already be lower-case, as ExtensionOf returns it; "JPG" is no
// match.
bool IsCoverExtension(std::wstring_view ext) {
  for (const wchar_t* e : kCoverExtensions)
    if (ext == e) return true;
  return false;
}

std::wstring ExtensionOf(std::wstring_view name) {
  const size_t dot = name.find_last_of(L'.');
  if (dot == std::wstring_view::npos) return {};
  // A dot in a folder's name starts no extension: "vol.1/cover" has its separator after the dot
  // and gives empty.
  const size_t sep = name.find_last_of(L"\\/");
  if (sep != std::wstring_view::npos && sep > dot) return {};
  std::wstring ext(name.substr(dot + 1));
  for (wchar_t& c : ext) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return ext;
}

bool HasTarSignature(const uint8_t* data, size_t size) {
  return size >= 262 && std::memcmp(data + 257, "ustar", 5) == 0;
}

bool HasArchiveSignature(const uint8_t* data, size_t size) {
  static const uint8_t kRar[] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07};
  static const uint8_t kSevenZip[] = {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C};
  if (size >= 4 && data[0] == 'P' && data[1] == 'K' && (data[2] == 3 || data[2] == 5 || data[2] == 7)) return true;
  if (size >= 6 && std::memcmp(data, kRar, 6) == 0) return true;
  return size >= 6 && std::memcmp(data, kSevenZip, 6) == 0;
}

bool HasPsdSignature(const uint8_t* data, size_t size) { return size >= 4 && std::memcmp(data, "8BPS", 4) == 0; }

bool PsdFileThumbnail(const std::string& path, uint32_t side, const std::wstring& extension, uint64_t wholeLimit,
                      vrellcore::ImageData& out) {
  const vrellcore::PsdOutcome o =
      vrellcore::LoadPsdFileForBox(plat::Utf8ToWide(path), side, side, true, out, nullptr);
  if (o.result == vrellcore::PsdResult::Decoded) return true;
  // Only NotTaken leads on to the whole-file decode; any other failure of the reader is final.
  if (o.result != vrellcore::PsdResult::NotTaken) return false;
  // A kind the reader leaves goes to the whole-file decode, within what a stream is read to.
  std::vector<uint8_t> bytes;
  // A read that reaches wholeLimit may have been cut there, so it is refused rather than decoded
  // in part: with a limit of 1000, the longest file taken has 999 bytes.
  if (!plat::ReadRegularFileHead(path, static_cast<size_t>(wholeLimit), bytes) || bytes.size() >= wholeLimit)
    return false;
  return DecodeEntry(bytes.data(), bytes.size(), side, extension, out);
}

bool IsArchiveData(const uint8_t* data, size_t size, const std::wstring& extension) {
  if (HasArchiveSignature(data, size) || HasTarSignature(data, size)) return true;
  return extension == L"cbt" || extension == L"tar";
}

bool DecodeThumbnail(const uint8_t* data, size_t size, uint32_t side, const std::wstring& extension, bool archive,
                     vrellcore::ImageData& out) {
  if (!archive) return DecodeEntry(data, size, side, extension, out);
  // When TarCover gives nothing, for example over a size that is not octal, the same bytes get a
  // second try through ArchiveCover.
  if (HasTarSignature(data, size) || extension == L"cbt" || extension == L"tar")
    return TarCover(data, size, side, out) || ArchiveCover(data, size, side, out);
  return ArchiveCover(data, size, side, out);
}

// Walks the headers in place, remembering the best entry so far, and decodes once after the walk.
// A size that is unreadable or runs past the buffer returns false even when a cover was already
// chosen; a zero first byte or a tail shorter than one block just ends the walk.
bool TarCover(const uint8_t* data, size_t size, uint32_t side, vrellcore::ImageData& out) {
  if (size < kTarBlock) return false;
  size_t offset = 0;
  bool chosen = false;
  std::wstring chosenName, chosenExt;
  size_t chosenBody = 0;
  uint64_t chosenSize = 0;
  for (;;) {
    const uint8_t* h = data + offset;
    if (h[0] == 0) break;
    uint64_t entrySize = 0;
    if (!TarSize(h + 124, entrySize)) return false;
    const size_t body = offset + kTarBlock;
    // Comparing with size - body, once body > size is ruled out, avoids a sum that could overflow
    // and proves that the entry lies wholly in the buffer.
    if (entrySize > size || body > size || entrySize > size - body) return false;
    const uint8_t type = h[156];
    // Type '0' and the older NUL both mark a regular file; folders, links and long-name records
    // are passed over.
    if ((type == '0' || type == 0) && entrySize > 0) {
      const std::wstring prefix = TarText(h + 345, 155);
      std::wstring name = TarText(h, 100);
      if (!prefix.empty()) name = prefix + L"\\" + name;
      const std::wstring ext = ExtensionOf(name);
      if (IsCoverExtension(ext) && (!chosen || plat::LogicalCompare(name, chosenName) < 0)) {
        chosen = true;
        chosenName = name;
        chosenExt = ext;
        chosenBody = body;
        chosenSize = entrySize;
      }
    }
    // Contents are padded to whole blocks: 700 bytes at body 512 take two blocks, so the next
    // header is at 1536.
    const uint64_t next = body + ((entrySize + kTarBlock - 1) / kTarBlock) * kTarBlock;
    if (next > size || size - next < kTarBlock) break;
    offset = static_cast<size_t>(next);
  }
  if (!chosen) return false;
  return DecodeEntry(data + chosenBody, chosenSize, side, chosenExt, out);
}

namespace {

// The naturally first image entry of an open archive, decoded; the archive closes with it.
bool CoverOf(vrellarc::Archive& archive, uint32_t side, vrellcore::ImageData& out) {
  const vrellarc::ArchiveItem* kept = nullptr;
  std::wstring keptExt;
  for (size_t i = 0; i < archive.ItemCount(); ++i) {
    const vrellarc::ArchiveItem& item = archive.Item(i);
    if (item.size == 0) continue;
    const std::wstring ext = ExtensionOf(item.path);
    if (!IsCoverExtension(ext)) continue;
    // Strictly less, so the first of two entries that compare equal stays.
    if (!kept || plat::LogicalCompare(item.path, kept->path) < 0) {
      kept = &item;
      keptExt = ext;
    }
  }
  // An encrypted first image means no cover; the next image is not tried in its place.
  if (!kept || kept->encrypted) return false;
  vrellarc::Buffer buffer;
  if (archive.Extract(kept->index, buffer, nullptr) != vrellarc::ArchiveResult::Ok || !buffer.data || buffer.size == 0) return false;
  return DecodeEntry(buffer.data.get(), buffer.size, side, keptExt, out);
}

}  // namespace

bool ArchiveCover(const uint8_t* data, size_t size, uint32_t side, vrellcore::ImageData& out) {
  vrellarc::Archive archive;
  return archive.OpenMemory(data, size) == vrellarc::ArchiveResult::Ok && CoverOf(archive, side, out);
}

bool ArchiveFileCover(const std::string& path, uint32_t side, vrellcore::ImageData& out) {
  vrellarc::Archive archive;
  return archive.Open(plat::Utf8ToWide(path), nullptr, false) == vrellarc::ArchiveResult::Ok &&
         CoverOf(archive, side, out);
}

}  // namespace vrellshell
