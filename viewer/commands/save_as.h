#pragma once
// The copy behind save as: the source's bytes into a temporary sibling of the chosen path,
// which then replaces it. When the preparation refuses, a new file is written directly and an
// existing one is left unchanged (stage "refused"): it is never written in place.
#include <cstdint>
#include <string>

#include "platform/win/types.h"

namespace commands {

struct SaveCopyOutcome {
  bool sourceRead = false;  // false: the source was unreadable or empty, nothing was written
  bool ok = false;
  const char* stage = "write";  // "write", "replace", "refused" or "direct"
  const char* why = nullptr;    // the preparation's refusal word
  DWORD error = 0;
  std::uint64_t bytes = 0;
};

SaveCopyOutcome SaveSourceCopy(const std::wstring& sourcePath, int listIndex, const std::wstring& chosenPath);

}  // namespace commands
