#pragma once
// The viewer's preferences: the live values, a snapshot of what the registry holds, and
// the main-window placement snapshot. Changes are written back by difference, so a Save
// after changing one member writes one registry value. UI thread only; no lock.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/base/settings_fields.h"

namespace vrellcore {

inline constexpr const wchar_t* kDefaultWelcomeMsg = L"펠라보 - 세상에서 가장 빠른 이미지 뷰어";
inline constexpr const wchar_t* kDefaultRegionSearchUrl = L"https://lens.pellavo.app/api/v1/upload.php";

struct SettingsValues {
#define VRELLCORE_DECLARE_BOOL(name, def, rule) bool name = def;
#define VRELLCORE_DECLARE_INT(name, def, rule, lo, hi, fb) std::int32_t name = def;
#define VRELLCORE_DECLARE_TEXT(name, def, rule) std::wstring name = def;
  VRELLCORE_SETTINGS_FIELDS(VRELLCORE_DECLARE_BOOL, VRELLCORE_DECLARE_INT, VRELLCORE_DECLARE_TEXT)
#undef VRELLCORE_DECLARE_BOOL
#undef VRELLCORE_DECLARE_INT
#undef VRELLCORE_DECLARE_TEXT

  SettingsValues();
  ~SettingsValues();
  SettingsValues(const SettingsValues&);
  SettingsValues(SettingsValues&&) noexcept;
  SettingsValues& operator=(const SettingsValues&);
  SettingsValues& operator=(SettingsValues&&) noexcept;
};

struct WindowPlacementSnapshot {
  std::int32_t x = -1;
  std::int32_t y = -1;
  std::int32_t width = -1;
  std::int32_t height = -1;
  bool maximized = false;
  bool valid = false;
};

struct Settings {
  SettingsValues values;
  SettingsValues saved;
  bool savedValid = false;
  WindowPlacementSnapshot placementSnapshot;

  Settings();
  ~Settings();

  // Reads RememberWindowPos and, when it is on, the main-window placement values; takes
  // the placement snapshot. Runs before the main window exists.
  void LoadWindowPlacement();
  // Reads every stored value (missing or unacceptable ones leave their member as it is),
  // then takes the snapshot `saved`.
  void Load();
  // Writes what differs from `saved` (everything while `savedValid` is false).
  void Save();
  // Writes the placement values that differ from the placement snapshot; true when it
  // wrote at least one.
  bool SaveWindowPlacement();

  // Back to defaults, keeping the members the options dialog's reset keeps: the main-window
  // and continuous-strip window rectangles. The next Save writes every value.
  void ResetToDefaultsKeepingWindows();
  // Back to defaults, keeping the members copied by `keep` (called with the live values
  // and the fresh ones).
  template <class Keep>
  void ResetToDefaultsKeeping(Keep&& keep) {
    Settings fresh;
    keep(static_cast<const SettingsValues&>(values), fresh.values);
    values = std::move(fresh.values);
    saved = std::move(fresh.saved);
    savedValid = fresh.savedValid;
    placementSnapshot = fresh.placementSnapshot;
  }
};

// Registry value names of the stored members in declaration order (every member but
// NavShowEvery).
std::size_t StoredSettingCount();
const wchar_t* StoredSettingName(std::size_t index);

}  // namespace vrellcore
