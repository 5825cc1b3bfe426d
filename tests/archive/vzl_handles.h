#pragma once
// The archive library's handles as the tests hold them: owned pointers that release the
// library and close the archive, and an open by path that expects success.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "archive/common/temp_files.h"
#include "archive/common/text.h"
#include "archive/include/vrellzip.h"

namespace vzltest {

inline std::wstring W(const std::string& s) { return VrellZip::PathFromOs(s); }

struct LibCloser {
  void operator()(VZL_Lib_t* lib) const { VZL_ReleaseLib(lib); }
};
struct ArchiveCloser {
  void operator()(VZL_Archive_t* a) const { VZL_ArchiveClose(a); }
};
using LibPtr = std::unique_ptr<VZL_Lib_t, LibCloser>;
using ArchivePtr = std::unique_ptr<VZL_Archive_t, ArchiveCloser>;

inline LibPtr NewLib() { return LibPtr(VZL_CreateLib(VZL_HEADER_VERSION)); }

inline ArchivePtr Open(VZL_Lib_t* lib, const std::string& path, const wchar_t* password = nullptr) {
  VZL_Archive_t* a = nullptr;
  EXPECT_EQ(VZL_OpenArchiveW(lib, W(path).c_str(), password, &a), VZL_S_OK) << path;
  return ArchivePtr(a);
}

// The names in the library's private temporary folder right now.
inline std::set<std::string> TempNames() {
  std::wstring folder;
  std::set<std::string> names;
  if (!VrellZip::PrivateTempFolder(folder)) return names;
  for (const auto& e : std::filesystem::directory_iterator(VrellZip::PathToOs(folder)))
    names.insert(e.path().filename().string());
  return names;
}

}  // namespace vzltest
