// The panel's file rows: name, size, modification time and format name. The file system is
// asked through stat(2) only, which opens nothing, so a FIFO or a device cannot block.
#include <sys/stat.h>

#include <ctime>
#include <string>

#include "core/base/archive_path.h"
#include "platform/text/text.h"
#include "viewer/metadata/exif_info.h"
#include "viewer/metadata/metadata_parse.h"
#include "viewer/metadata/read/meta_text.h"

namespace metadata {
namespace {

struct FormatRow {
  const wchar_t* extension;
  const wchar_t* name;
};

constexpr FormatRow kFormats[] = {
    {L"jpg", L"JPEG"},  {L"jpeg", L"JPEG"},   {L"jpe", L"JPEG"},  {L"jfif", L"JPEG"}, {L"png", L"PNG"},
    {L"gif", L"GIF"},   {L"bmp", L"BMP"},     {L"dib", L"BMP"},   {L"tif", L"TIFF"},  {L"tiff", L"TIFF"},
    {L"webp", L"WebP"}, {L"heif", L"HEIF"},   {L"heic", L"HEIF"}, {L"avif", L"AVIF"}, {L"jxl", L"JPEG-XL"},
    {L"svg", L"SVG"},   {L"ico", L"ICO"},     {L"psd", L"PSD"},   {L"raw", L"RAW"},   {L"cr2", L"RAW"},
    {L"cr3", L"RAW"},   {L"nef", L"RAW"},     {L"arw", L"RAW"},   {L"dng", L"RAW"},   {L"orf", L"RAW"},
    {L"rw2", L"RAW"},   {L"raf", L"RAW"},     {L"exr", L"OpenEXR"}, {L"bpg", L"BPG"},
};
static_assert(sizeof(kFormats) / sizeof(kFormats[0]) == 29);

std::wstring FormatNameOf(const std::wstring& fileName) {
  const std::size_t dot = fileName.rfind(L'.');
  if (dot == std::wstring::npos || dot + 1 >= fileName.size()) return {};
  std::wstring ext = fileName.substr(dot + 1);
  for (wchar_t& c : ext)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  for (const FormatRow& row : kFormats)
    if (ext == row.extension) return row.name;
  for (wchar_t& c : ext)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  return ext;
}

// "%04d-%02d-%02d %02d:%02d:%02d" in the zone's rule for that date.
bool LocalTimeText(const struct timespec& when, std::wstring& out) {
  struct tm local {};
  const time_t seconds = when.tv_sec;
  if (!localtime_r(&seconds, &local)) return false;
  out = FormatText(L"%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                   local.tm_hour, local.tm_min, local.tm_sec);
  return true;
}

}  // namespace

std::wstring FormatNameFromExtension(const std::wstring& fileName) { return FormatNameOf(fileName); }

void FillFileInfo(const std::wstring& path, std::uint64_t sizeHint, ExifInfo& out) {
  std::wstring inner;
  const bool entry = archivepath::SplitEntryPath(path, nullptr, &inner);
  // Inside an archive both separators divide folders; on the file system only '/' does
  // ("x\y.jpg" is a Linux file name).
  const std::wstring& named = entry ? inner : path;
  const std::size_t slash = entry ? named.find_last_of(L"/\\") : named.rfind(L'/');
  out.fileName = slash == std::wstring::npos ? named : named.substr(slash + 1);

  std::uint64_t size = sizeHint;
  if (!entry) {
    struct stat st {};
    if (::stat(plat::PathToOs(path).c_str(), &st) == 0) {
      size = static_cast<std::uint64_t>(st.st_size);
      LocalTimeText(st.st_mtim, out.modifiedDate);
    }
  }
  if (size != 0) {
    if (size < 1048576)
      out.fileSize = FixedText(static_cast<double>(size) / 1024.0, 2) + L" KB";
    else
      out.fileSize = FixedText(static_cast<double>(size) / 1048576.0, 2) + L" MB";
  }
  out.formatName = FormatNameOf(out.fileName);
}

}  // namespace metadata
