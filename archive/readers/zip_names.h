#pragma once
// Entry names of ZIP archives: UTF-8 where the bytes are UTF-8, a chosen code
// page where the caller set one, otherwise one code page for the whole archive
// picked by how plausible the decoded names look. Always NFC.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace VrellZip {

// The raw bytes of one entry name still waiting for a code page.
struct PendingName {
  std::string bytes;
  size_t position = 0;  // index of its entry
};

std::wstring DecodeZipName(const char* bytes, size_t length, bool utf8Archive, int32_t codePage,
                           bool* needsDetection);
std::wstring DecodeWithCodePage(const char* bytes, size_t length, int32_t codePage);
int32_t ScoreDecodedName(const std::wstring& name);
int32_t DetectCodePage(const std::vector<PendingName>& pending);

}  // namespace VrellZip
