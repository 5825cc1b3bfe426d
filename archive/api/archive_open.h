#pragma once
// The open shared by the path, memory and stream opens, and the temporary
// copies of the latter two.
#include <string>

#include "archive/api/archive_handle.h"
#include "archive/api/library_handle.h"

namespace VrellZip::api {

// Opens path into a new handle (*out); on failure sets the last error ("open
// failed") and returns the public code.
int32_t OpenCommon(VZL_Lib_t* lib, const std::wstring& path, const wchar_t* password, VZL_Archive_t** out);

// A new temporary file in the private folder named
// "VrellZipLib-<pid>-<tid>-<counter><extension>"; -1 when none can be made.
int CreateTempCopy(const std::wstring& extension, std::wstring& path);

}  // namespace VrellZip::api
