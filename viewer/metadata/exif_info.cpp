/*
 * Collects generation settings and stores a reader's result; settings must be added before
 * SetSdResult is called, because it counts them as a find.
 */
#include "viewer/metadata/exif_info.h"

namespace metadata {

void ExifInfo::AddSdParam(const wchar_t* name, std::wstring&& value) {
  std::wstring taken = std::move(value);
  if (taken.empty() || sdParams.size() >= kMaxSdParams) return;
  // A null name becomes an empty key, so only the first unnamed value is kept.
  const std::wstring_view key = name ? std::wstring_view(name) : std::wstring_view();
  for (const auto& p : sdParams)
    if (p.first == key) return;
  sdParams.emplace_back(std::wstring(key), std::move(taken));
}

bool ExifInfo::SetSdResult(const wchar_t* tool, std::wstring&& prompt, std::wstring&& negative) {
  if (prompt.empty() && negative.empty() && sdParams.empty()) return false;
  sdTool = tool ? tool : L"";
  sdPrompt = std::move(prompt);
  sdNegative = std::move(negative);
  hasSd = true;
  return true;
}

}  // namespace metadata
