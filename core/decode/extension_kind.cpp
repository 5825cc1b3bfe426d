/*
 * Maps file extensions to the kinds the decoders are chosen by, from one constant table.
 * LowerExtensionOf brings a path's extension into the form the table uses, DecodeExtensionKind
 * looks it up, and DecodeExtensions lists what the table holds. The lookup does not change case
 * itself, so text from a path should go through LowerExtensionOf first.
 */
#include "core/decode/extension_kind.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vrellcore {

namespace {

using K = FileKind;

struct Row {
  const wchar_t* ext;
  FileKind kind;
};

// Entries are lower case, have no dot and must not exceed the 8 characters the lookup accepts. The
// first match wins. A kind is only a hint about content: avif is listed as Heif, yet the
// dispatcher picks its AVIF decoder from the bytes.
constexpr Row kTable[] = {
    {L"bmp", K::Common}, {L"png", K::Common}, {L"gif", K::Common}, {L"ico", K::Common}, {L"cur", K::Common},
    {L"tiff", K::Common}, {L"tif", K::Common}, {L"wdp", K::Common}, {L"jxr", K::Common}, {L"hdp", K::Common},
    {L"dib", K::Common}, {L"rle", K::Common}, {L"apng", K::Common},
    {L"jpg", K::Jpeg}, {L"jpeg", K::Jpeg}, {L"jpe", K::Jpeg}, {L"jfif", K::Jpeg}, {L"jif", K::Jpeg}, {L"jfi", K::Jpeg},
    {L"jiff", K::Jpeg},
    {L"cr2", K::Raw}, {L"cr3", K::Raw}, {L"crw", K::Raw}, {L"nef", K::Raw}, {L"nrw", K::Raw}, {L"arw", K::Raw},
    {L"srf", K::Raw}, {L"sr2", K::Raw}, {L"orf", K::Raw}, {L"rw2", K::Raw}, {L"rwl", K::Raw}, {L"dng", K::Raw},
    {L"raf", K::Raw}, {L"pef", K::Raw}, {L"ptx", K::Raw}, {L"srw", K::Raw}, {L"raw", K::Raw}, {L"3fr", K::Raw},
    {L"fff", K::Raw}, {L"dcr", K::Raw}, {L"kdc", K::Raw}, {L"k25", K::Raw}, {L"mrw", K::Raw}, {L"erf", K::Raw},
    {L"mef", K::Raw}, {L"mdc", K::Raw}, {L"mos", K::Raw}, {L"iiq", K::Raw}, {L"x3f", K::Raw}, {L"bay", K::Raw},
    {L"eip", K::Raw}, {L"cap", K::Raw}, {L"rwz", K::Raw}, {L"r3d", K::Raw}, {L"drf", K::Raw}, {L"kc2", K::Raw},
    {L"cs1", K::Raw}, {L"ia", K::Raw}, {L"cri", K::Raw},
    {L"webp", K::WebP},
    {L"psd", K::Psd}, {L"psb", K::Psd},
    {L"bpg", K::Bpg},
    {L"exr", K::Exr},
    {L"j2k", K::Jpeg2000}, {L"jp2", K::Jpeg2000}, {L"jpf", K::Jpeg2000}, {L"jpx", K::Jpeg2000}, {L"jpm", K::Jpeg2000},
    {L"j2c", K::Jpeg2000}, {L"jpc", K::Jpeg2000},
    {L"heif", K::Heif}, {L"heifs", K::Heif}, {L"heic", K::Heif}, {L"heics", K::Heif}, {L"avif", K::Heif},
    {L"avifs", K::Heif}, {L"hif", K::Heif},
    {L"svg", K::Svg}, {L"svgz", K::Svg},
    {L"jxl", K::JpegXl},
    {L"tga", K::LegacyRaster}, {L"dds", K::LegacyRaster}, {L"pcx", K::LegacyRaster}, {L"pnm", K::LegacyRaster},
    {L"ppm", K::LegacyRaster}, {L"pgm", K::LegacyRaster}, {L"pbm", K::LegacyRaster}, {L"hdr", K::LegacyRaster},
    {L"qoi", K::Qoi},
    {L"ugoira", K::Ugoira},
    {L"clip", K::Clip},
    {L"zip", K::Archive}, {L"7z", K::Archive}, {L"rar", K::Archive}, {L"tar", K::Archive}, {L"gz", K::Archive},
    {L"tgz", K::Archive}, {L"bz2", K::Archive}, {L"tbz", K::Archive}, {L"tbz2", K::Archive}, {L"xz", K::Archive},
    {L"txz", K::Archive}, {L"lzh", K::Archive}, {L"cbz", K::Archive}, {L"cbr", K::Archive}, {L"cb7", K::Archive},
    {L"cbt", K::Archive}, {L"cbgz", K::Archive}, {L"apk", K::Archive}, {L"jar", K::Archive}, {L"pak", K::Archive},
    {L"pk3", K::Archive}, {L"pk4", K::Archive}, {L"alz", K::Archive}, {L"egg", K::Archive},
};

}  // namespace

// Empty or overlong text is turned away before the scan. The comparison is exact, so "png" gives
// Common while "PNG" and ".png" give Unsupported.
FileKind DecodeExtensionKind(std::wstring_view ext) {
  if (ext.empty() || ext.size() > 8) return FileKind::Unsupported;
  for (const Row& r : kTable)
    if (ext == r.ext) return r.kind;
  return FileKind::Unsupported;
}

// Returned in table order. The views point at string literals, so they stay valid for the life of
// the program.
std::vector<std::wstring_view> DecodeExtensions() {
  std::vector<std::wstring_view> out;
  out.reserve(std::size(kTable));
  for (const Row& r : kTable) out.emplace_back(r.ext);
  return out;
}

// Returns an owned string that does not depend on the path. "a/b.JPG" gives "jpg", "x.tar.gz"
// gives "gz", and "name." gives an empty string.
std::wstring LowerExtensionOf(std::wstring_view path) {
  const size_t dot = path.rfind(L'.');
  if (dot == std::wstring_view::npos) return {};
  const std::wstring_view tail = path.substr(dot + 1);
  // A separator after the last dot means the dot belongs to a folder: "dir.x/file" has no
  // extension.
  if (tail.find_first_of(L"/\\") != std::wstring_view::npos) return {};
  std::wstring r(tail);
  // Only A to Z are changed, so the result does not vary with the locale.
  for (wchar_t& c : r)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return r;
}

}  // namespace vrellcore
