// The detection exports.
#include "archive/api/last_error.h"
#include "archive/readers/format_kind.h"

using namespace VrellZip;

extern "C" {

// Gives 0 for a null path and for any exception, such as a failed allocation of the string copy,
// and sets no last error itself.
VZL_API int32_t VZL_DetectFormatFromPath(const wchar_t* path) {
  if (!path) return 0;
  try {
    return PublicFormatCode(DetectFormatKind(std::wstring(path)));
  } catch (...) {
    return 0;
  }
}

VZL_API int32_t VZL_DetectFormatFromBuffer(const void* data, uint64_t size) {
  return DetectPublicFormatOfBuffer(static_cast<const unsigned char*>(data), size);
}

VZL_API const wchar_t* VZL_FormatToString(int32_t format) { return PublicFormatName(format); }

}  // extern "C"
