// The check of a name typed for a folder of the tree.
#include <cwctype>

#include "platform/text/text.h"
#include "viewer/explorer/treeops/tree_node_class.h"

namespace explorer {
namespace {

constexpr std::size_t kMaxNameBytes = 255;

// CON, PRN, AUX, NUL, COM1..COM9, LPT1..LPT9, in any case.
bool IsDeviceName(const std::wstring& stem) {
  std::wstring u;
  for (wchar_t c : stem) u.push_back(static_cast<wchar_t>(std::towupper(c)));
  if (u == L"CON" || u == L"PRN" || u == L"AUX" || u == L"NUL") return true;
  return u.size() == 4 && (u.compare(0, 3, L"COM") == 0 || u.compare(0, 3, L"LPT") == 0) && u[3] >= L'1' &&
         u[3] <= L'9';
}

}  // namespace

bool ValidateTreeName(std::wstring& name) {
  while (!name.empty() && (name.back() == L' ' || name.back() == L'.')) name.pop_back();
  if (name.empty() || plat::WideToUtf8(name).size() > kMaxNameBytes) return false;
  if (name.find_first_of(L"\\/:*?\"<>|") != std::wstring::npos) return false;
  return !IsDeviceName(name.substr(0, name.find(L'.')));
}

}  // namespace explorer
