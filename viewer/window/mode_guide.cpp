// Whether the first-run viewer/explorer mode guide was completed: the REG_DWORD ModeGuideDone
// under HKCU\Software\Pellavo\Explorer, which the guide stores, equals 1.
#include "platform/registry/registry.h"
#include "viewer/commands/window_fit_state.h"

namespace window {

bool IsModeGuideDone() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Pellavo\\Explorer", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return false;
  DWORD type = 0, value = 0, size = sizeof value;
  const bool read = RegQueryValueExW(key, L"ModeGuideDone", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
                        ERROR_SUCCESS &&
                    type == REG_DWORD && size == sizeof value;
  RegCloseKey(key);
  return read && value == 1;
}

}  // namespace window
