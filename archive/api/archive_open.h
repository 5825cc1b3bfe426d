#pragma once
// Chooses and opens the decoder of an archive path. This build reads ZIP
// listings with the central-directory reader; every other kind is unsupported.
#include <memory>
#include <string>

#include "archive/readers/archive_decoder.h"
#include "archive/readers/format_kind.h"

namespace VrellZip::api {

struct OpenOptions {
  std::wstring sevenZipPath;
  std::wstring password;
  int32_t codePage = -1;
};

ExtractResult OpenDecoderForPath(const std::wstring& path, const OpenOptions& options,
                                 std::unique_ptr<IArchiveDecoder>& decoder, FormatKind& kind);

}  // namespace VrellZip::api
