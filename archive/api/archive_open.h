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
// "VrellZipLib-<pid>-<tid>-<counter><extension>"; -1 when none can be made. Before its
// first copy a process takes "VrellZipLib-<pid>.lock" in the same folder and holds it locked
// (flock) while it lives, so a kill leaves copies whose owner can be seen to be gone.
int CreateTempCopy(const std::wstring& extension, std::wstring& path);

// Removes the copies of processes that are gone (their lock file missing or not held) and
// their lock files, then takes this process's lock; the number of copies removed. Run when a
// library handle is created.
int SweepDeadTempCopies();

}  // namespace VrellZip::api
