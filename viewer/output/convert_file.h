#pragma once
// Converting one file (or one archive entry, "archive::inner") into the format and place the
// options ask for: decoded at full size with its colour profile, turned, resized, encoded into
// a reserved temporary sibling that then replaces the target, with backups and the deletion
// of the source.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "core/decode/image_data.h"
#include "platform/imaging/metadata_blocks.h"
#include "viewer/output/convert_options.h"

namespace output {

// A source decoded, turned and resized for its conversion, with what its output takes along:
// the colour profile to embed, the metadata to copy and the decode statistics.
struct PreparedConversion {
  vrellcore::ImageData image;
  vrellcore::DecodeStats stats;
  std::vector<std::uint8_t> icc;
  plat::imaging::MetadataBlocks metadata;
  std::chrono::steady_clock::time_point started;
};

// False with one fixed text in `error`. `backup` (may be null) receives the backup's path when
// one was made; `planned` (may be null or empty) is used as the output path unchanged.
bool ConvertFile(const std::wstring& source, const ConvertOptions& options, std::wstring& outputPath,
                 std::wstring& error, std::wstring* backup, const std::wstring* planned);
// ConvertFile in its two halves, which may run on different threads: the load with the turn and
// the resize ("이미지 로드 실패", "회전 처리 실패"), then the output's name, encode, replace,
// backup and source deletion. The load touches no output, so it may run while another file is
// written; it sets and resets the calling thread's decode colour context.
bool LoadForConversion(const std::wstring& source, const ConvertOptions& options, PreparedConversion& prepared,
                       std::wstring& error);
bool WriteConversion(const std::wstring& source, const ConvertOptions& options, PreparedConversion& prepared,
                     std::wstring& outputPath, std::wstring& error, std::wstring* backup, const std::wstring* planned);
// The output path for the source; with auto-rename the first free one (not on disk and not in
// `planned`, compared without regard to case). False when no name is free.
bool BuildOutputPath(const std::wstring& source, const ConvertOptions& options, std::wstring& outputPath,
                     const std::vector<std::wstring>* planned);
// The extension an output format is written with ("jpg", "png" …; "png" for others).
const wchar_t* OutputExtension(OutputFormat format);

}  // namespace output
