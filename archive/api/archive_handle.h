#pragma once
// What an archive handle holds.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "archive/include/vrellzip.h"
#include "archive/readers/archive_decoder.h"
#include "archive/readers/format_kind.h"

struct VZL_Archive {
  std::unique_ptr<VrellZip::IArchiveDecoder> decoder;
  VrellZip::FormatKind kind = VrellZip::FormatKind::Unknown;
  int32_t format = 0;
  std::wstring path;
  std::wstring comment;  // nothing fills it
  int32_t codepage = -1;
};
