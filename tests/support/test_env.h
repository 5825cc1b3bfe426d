#pragma once
#include <string>

namespace testenv {

// The private root folder of this test process: HOME and the XDG folders live below it.
const std::string& Root();

// A fresh empty folder below Root(), unique per call.
std::string MakeTempDir(const std::string& hint);

// Folder of the built programs and libraries (bin/ of the build tree).
std::string BinDir();

}  // namespace testenv
