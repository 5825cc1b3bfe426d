#include "core/decode/extension_kind.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vrellcore {

namespace {

struct Row {
  const wchar_t* ext;
  uint8_t kind;
};

constexpr Row kTable[] = {
    {L"bmp", 1}, {L"png", 1}, {L"gif", 1}, {L"ico", 1}, {L"cur", 1}, {L"tiff", 1}, {L"tif", 1}, {L"wdp", 1},
    {L"jxr", 1}, {L"hdp", 1}, {L"dib", 1}, {L"rle", 1}, {L"apng", 1},
    {L"jpg", 2}, {L"jpeg", 2}, {L"jpe", 2}, {L"jfif", 2}, {L"jif", 2}, {L"jfi", 2}, {L"jiff", 2},
    {L"cr2", 3}, {L"cr3", 3}, {L"crw", 3}, {L"nef", 3}, {L"nrw", 3}, {L"arw", 3}, {L"srf", 3}, {L"sr2", 3},
    {L"orf", 3}, {L"rw2", 3}, {L"rwl", 3}, {L"dng", 3}, {L"raf", 3}, {L"pef", 3}, {L"ptx", 3}, {L"srw", 3},
    {L"raw", 3}, {L"3fr", 3}, {L"fff", 3}, {L"dcr", 3}, {L"kdc", 3}, {L"k25", 3}, {L"mrw", 3}, {L"erf", 3},
    {L"mef", 3}, {L"mdc", 3}, {L"mos", 3}, {L"iiq", 3}, {L"x3f", 3}, {L"bay", 3}, {L"eip", 3}, {L"cap", 3},
    {L"rwz", 3}, {L"r3d", 3}, {L"drf", 3}, {L"kc2", 3}, {L"cs1", 3}, {L"ia", 3}, {L"cri", 3},
    {L"webp", 4}, {L"psd", 5}, {L"psb", 5}, {L"bpg", 6}, {L"exr", 7},
    {L"j2k", 8}, {L"jp2", 8}, {L"jpf", 8}, {L"jpx", 8}, {L"jpm", 8}, {L"j2c", 8}, {L"jpc", 8},
    {L"heif", 9}, {L"heifs", 9}, {L"heic", 9}, {L"heics", 9}, {L"avif", 9}, {L"avifs", 9}, {L"hif", 9},
    {L"svg", 10}, {L"svgz", 10}, {L"jxl", 11},
    {L"tga", 12}, {L"dds", 12}, {L"pcx", 12}, {L"pnm", 12}, {L"ppm", 12}, {L"pgm", 12}, {L"pbm", 12}, {L"hdr", 12},
    {L"qoi", 13}, {L"ugoira", 14}, {L"clip", 15},
    {L"zip", 16}, {L"7z", 16}, {L"rar", 16}, {L"tar", 16}, {L"gz", 16}, {L"tgz", 16}, {L"bz2", 16}, {L"tbz", 16},
    {L"tbz2", 16}, {L"xz", 16}, {L"txz", 16}, {L"lzh", 16}, {L"cbz", 16}, {L"cbr", 16}, {L"cb7", 16}, {L"cbt", 16},
    {L"cbgz", 16}, {L"apk", 16}, {L"jar", 16}, {L"pak", 16}, {L"pk3", 16}, {L"pk4", 16}, {L"alz", 16}, {L"egg", 16},
};

}  // namespace

uint8_t DecodeExtensionKind(std::wstring_view ext) {
  if (ext.empty() || ext.size() > 8) return 0;
  for (const Row& r : kTable)
    if (ext == r.ext) return r.kind;
  return 0;
}

std::vector<std::wstring_view> DecodeExtensions() {
  std::vector<std::wstring_view> out;
  out.reserve(std::size(kTable));
  for (const Row& r : kTable) out.emplace_back(r.ext);
  return out;
}

std::wstring LowerExtensionOf(std::wstring_view path) {
  const size_t dot = path.rfind(L'.');
  if (dot == std::wstring_view::npos) return {};
  const std::wstring_view tail = path.substr(dot + 1);
  if (tail.find_first_of(L"/\\") != std::wstring_view::npos) return {};
  std::wstring r(tail);
  for (wchar_t& c : r)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return r;
}

}  // namespace vrellcore
