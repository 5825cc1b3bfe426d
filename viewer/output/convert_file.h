#pragma once
// Converting one file (or one archive entry, "archive::inner") into the format and place the
// options ask for: decoded at full size with its colour profile, turned, resized, encoded into
// a reserved temporary sibling that then replaces the target, with backups and the deletion
// of the source.
#include <string>
#include <vector>

#include "viewer/output/convert_options.h"

namespace imageconvert {

// False with one fixed text in `error`. `backup` (may be null) receives the backup's path when
// one was made; `planned` (may be null or empty) is used as the output path unchanged.
bool ConvertFile(const std::wstring& source, const ConvertOptions& options, std::wstring& outputPath,
                 std::wstring& error, std::wstring* backup, const std::wstring* planned);
// The output path for the source; with auto-rename the first free one (not on disk and not in
// `planned`, compared without regard to case). False when no name is free.
bool BuildOutputPath(const std::wstring& source, const ConvertOptions& options, std::wstring& outputPath,
                     const std::vector<std::wstring>* planned);
// The extension an output format is written with ("jpg", "png" …; "png" for others).
const wchar_t* OutputExtension(OutputFormat format);

}  // namespace imageconvert
