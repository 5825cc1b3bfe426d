#include "viewer/commands/save_type.h"

#include <string_view>

#include "core/base/extensions.h"

namespace commands {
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

}  // namespace

bool NameKeepsPictureType(const std::wstring& sourceExt, const std::wstring& chosenPath) {
  const std::wstring chosenExt = vrellcore::LowerExtension(chosenPath);
  if (!IsPictureExtension(sourceExt) || !IsPictureExtension(chosenExt)) return true;
  return FormatOf(sourceExt) == FormatOf(chosenExt);
}

}  // namespace commands
