// The mode guide's state as the UI-mode switch reads it before the guide window exists: the
// "already shown" mark is read from the registry as the guide stores it; no guide window is open.
#include "platform/registry/registry.h"
#include "viewer/commands/window_fit_state.h"

namespace appwindow {

[[gnu::weak]] bool IsModeGuideDone() {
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

[[gnu::weak]] bool ModeGuideOpen(AppContext&) { return false; }

}  // namespace appwindow
