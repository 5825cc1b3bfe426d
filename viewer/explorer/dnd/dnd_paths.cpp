// Path helpers the drops, the file operations and the folder tree share.
#include "viewer/explorer/pane/explorer_paths.h"
#include "viewer/explorer/pane/pane_dnd.h"

namespace explorer {

std::wstring ParentFolder(const std::wstring& path) {
  const std::size_t at = path.find_last_of(L"\\/");
  if (at == std::wstring::npos) return {};
  if (at == 0 && path[0] == L'/') return L"/";
  return NormalizePath(path.substr(0, at));
}

std::wstring LongPathForm(const std::wstring& path) { return NormalizePath(path); }

std::wstring JoinPath(const std::wstring& folder, const std::wstring& name) {
  if (folder.empty() || folder.back() == L'/') return folder + name;
  return folder + L"/" + name;
}

}  // namespace explorer
