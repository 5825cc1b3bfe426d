/*
 * Declares the state behind one open archive: its decoder, the path and format recorded at open,
 * the caller's callbacks, and the volume list and temporary copy used by the query and close
 * exports.
 */
#pragma once
// What an archive handle holds.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/include/vrellzip.h"
#include "archive/readers/format_kind.h"
#include "archive/readers/unified_decoder.h"

struct VZL_Archive {
  std::unique_ptr<VrellZip::UnifiedDecoder> decoder;
  VrellZip::FormatKind kind = VrellZip::FormatKind::Unknown;
  int32_t format = 0;
  std::wstring path;
  std::wstring comment;  // nothing fills it
  VZL_PasswordCallback passwordCallback = nullptr;
  void* passwordUser = nullptr;
  VZL_ProgressCallback progressCallback = nullptr;
  void* progressUser = nullptr;
  VZL_ConflictCallback conflictCallback = nullptr;
  void* conflictUser = nullptr;
  std::atomic<int32_t> passwordAttempts{0};
  std::vector<std::wstring> volumes;
  bool volumesBuilt = false;
  // While this is -1, OpenCommon gives the decoder the library's default codepage.
  int32_t codepage = -1;
  int32_t threadCount = 0;  // stored, read by nothing
  std::wstring tempFile;
};
