/*
 * Chooses between copying, converting and refusing by comparing two extensions; no file is opened,
 * so the contents play no part. One table folds the spellings of a format together, and a second,
 * narrower one holds what can be written.
 */
#include "viewer/commands/save_type.h"

#include <string_view>

#include "core/base/extensions.h"

namespace commands {

using output::kOutAvif;
using output::kOutBmp;
using output::kOutJpeg;
using output::kOutJxl;
using output::kOutPng;
using output::kOutTiff;
using output::kOutWebp;
using output::OutputFormat;

namespace {

// Extensions that are spellings of one format; any extension not here is a format of its own.
constexpr std::wstring_view kSpellings[][7] = {
    {L"jpg", L"jpeg", L"jpe", L"jfif", L"jif", L"jfi", L"jiff"},
    {L"tif", L"tiff"},
    {L"png", L"apng"},
    {L"bmp", L"dib", L"rle"},
    {L"jxr", L"wdp", L"hdp"},
    {L"heic", L"heif", L"hif"},
};

// Short rows are padded with empty views, so without the emptiness test an empty extension would
// match the "tif" row. An unlisted extension comes back as the caller's own view, valid only while
// that string lives.
std::wstring_view FormatOf(std::wstring_view ext) {
  for (const auto& row : kSpellings)
    for (std::wstring_view spelling : row)
      if (!spelling.empty() && spelling == ext) return row[0];
  return ext;
}

bool IsPictureExtension(std::wstring_view ext) {
  const vrellcore::FileKind kind = vrellcore::ClassifyExtension(ext);
  return kind != vrellcore::FileKind::Unsupported && kind != vrellcore::FileKind::Archive;
}

// The image writer's formats by the extensions a user types for them.
bool WriterFormatOf(std::wstring_view ext, OutputFormat& out) {
  static constexpr struct {
    std::wstring_view ext;
    OutputFormat format;
  } kWriter[] = {{L"jpg", kOutJpeg},  {L"jpeg", kOutJpeg}, {L"jpe", kOutJpeg}, {L"jfif", kOutJpeg},
                 {L"png", kOutPng},   {L"webp", kOutWebp}, {L"avif", kOutAvif}, {L"jxl", kOutJxl},
                 {L"bmp", kOutBmp},   {L"tif", kOutTiff},  {L"tiff", kOutTiff}};
  for (const auto& w : kWriter)
    if (w.ext == ext) return out = w.format, true;
  // `out` stays untouched here, so a refusal keeps the default format.
  return false;
}

}  // namespace

// `sourceExt` must already be lower case, as only the chosen name is lowered. With "jpeg" and
// "b.JPG" both sides fold to "jpg": Copy.
SaveDecision DecideSaveRoute(const std::wstring& sourceExt, const std::wstring& chosenPath) {
  SaveDecision d;
  const std::wstring chosenExt = vrellcore::LowerExtension(chosenPath);
  if (chosenExt.empty() || !IsPictureExtension(chosenExt)) return d;
  if (IsPictureExtension(sourceExt) && FormatOf(sourceExt) == FormatOf(chosenExt)) return d;
  d.route = WriterFormatOf(chosenExt, d.format) ? SaveRoute::Convert : SaveRoute::Refuse;
  return d;
}

}  // namespace commands
