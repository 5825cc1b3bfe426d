#pragma once
// What a library handle holds: library-wide settings copied into each archive
// at open.
#include <cstdint>
#include <string>

#include "archive/include/vrellzip.h"

struct VZL_Lib {
  std::wstring sevenZipPath;
  int32_t defaultCodepage = -1;
  VZL_LogCallback logCallback = nullptr;
  void* logUser = nullptr;
};
