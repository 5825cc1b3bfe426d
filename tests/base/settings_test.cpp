#include "core/base/settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/base/regsettings.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"

namespace {

using vrellcore::Settings;
using vrellcore::SettingsValues;

constexpr const wchar_t* kMain = L"Software\\Pellavo";

void ClearRegistry() { RegDeleteTreeW(HKEY_CURRENT_USER, kMain); }

void PutRaw(const wchar_t* name, DWORD type, const std::vector<BYTE>& data) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kMain, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            static_cast<LSTATUS>(ERROR_SUCCESS));
  ASSERT_EQ(RegSetValueExW(key, name, 0, type, data.data(), static_cast<DWORD>(data.size())),
            static_cast<LSTATUS>(ERROR_SUCCESS));
  RegCloseKey(key);
}

void PutDword(const wchar_t* name, DWORD v) {
  PutRaw(name, REG_DWORD, {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16),
                           static_cast<BYTE>(v >> 24)});
}

void PutText(const wchar_t* name, const std::wstring& text) { PutRaw(name, REG_SZ, plat::RegStringBytes(text)); }

// Value names of the main key with their types; empty when the key is absent.
std::vector<std::pair<std::wstring, DWORD>> StoredValues() {
  std::vector<std::pair<std::wstring, DWORD>> out;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kMain, 0, KEY_READ, &key) != ERROR_SUCCESS) return out;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD chars = 256, type = 0;
    if (RegEnumValueW(key, i, name, &chars, nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS) break;
    out.emplace_back(std::wstring(name, chars), type);
  }
  RegCloseKey(key);
  return out;
}

std::set<std::wstring> StoredNames() {
  std::set<std::wstring> names;
  for (const auto& [name, type] : StoredValues()) names.insert(name);
  return names;
}

DWORD Stored(const wchar_t* name) {
  DWORD v = 0xDEADBEEF;
  regsettings::ReadDword(name, v);
  return v;
}

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearRegistry(); }
};

TEST_F(SettingsTest, FreshObjectHoldsTheDefaults) {
  Settings s;
  EXPECT_FALSE(s.savedValid);
  EXPECT_FALSE(s.placementSnapshot.valid);
  EXPECT_EQ(s.placementSnapshot.x, -1);
  EXPECT_EQ(s.placementSnapshot.height, -1);
  EXPECT_FALSE(s.placementSnapshot.maximized);
  const SettingsValues& v = s.values;
  EXPECT_EQ(v.FitMode, 0);
  EXPECT_EQ(v.InterpolationMode, 3);
  EXPECT_TRUE(v.TwoStageDisplay);
  EXPECT_TRUE(v.NavShowEvery);
  EXPECT_EQ(v.CacheCapMB, 4096);
  EXPECT_EQ(v.ArchiveRingMB, 256);
  EXPECT_EQ(v.TitleBarColor, -1);
  EXPECT_EQ(v.WelcomeMsg, L"펠라보 - 세상에서 가장 빠른 이미지 뷰어");
  EXPECT_EQ(v.TransparencyColor, 0x808080);
  EXPECT_EQ(v.WebtoonInterp, 1);
  EXPECT_EQ(v.MouseDoubleAction, 6);
  EXPECT_EQ(v.BrowserTreeWidth, 240);
  EXPECT_EQ(v.PlaylistMgrH, -1);
  EXPECT_EQ(v.RegionSearchUrl.rfind(L"https://", 0), 0u);
  EXPECT_EQ(v.RegionSearchUrl.substr(v.RegionSearchUrl.size() - 18), L"/api/v1/upload.php");
  EXPECT_TRUE(v.RegionSearchApiKey.empty());
  EXPECT_EQ(vrellcore::StoredSettingCount(), 126u);
  EXPECT_STREQ(vrellcore::StoredSettingName(0), L"FitMode");
  EXPECT_STREQ(vrellcore::StoredSettingName(10), L"CacheCapMB");  // NavShowEvery is skipped
  EXPECT_STREQ(vrellcore::StoredSettingName(125), L"PlaylistMgrH");
  EXPECT_EQ(vrellcore::StoredSettingName(126), nullptr);
}

struct DwordCase {
  const wchar_t* name;
  DWORD stored;
  std::function<std::int32_t(const SettingsValues&)> member;
  std::int32_t expected;
};

TEST_F(SettingsTest, StoredNumbersFollowTheirRules) {
  const DwordCase cases[] = {
      {L"CacheCapMB", 100, [](auto& v) { return v.CacheCapMB; }, 200},
      {L"CacheCapMB", 20000, [](auto& v) { return v.CacheCapMB; }, 16384},
      {L"CacheCapMB", 0xFFFFFFFF, [](auto& v) { return v.CacheCapMB; }, 16384},
      {L"CacheCapMB", 300, [](auto& v) { return v.CacheCapMB; }, 300},
      {L"ArchiveRingMB", 10, [](auto& v) { return v.ArchiveRingMB; }, 64},
      {L"WebtoonWidth", 0, [](auto& v) { return v.WebtoonWidth; }, 0},
      {L"WebtoonWidth", 1, [](auto& v) { return v.WebtoonWidth; }, 320},
      {L"WebtoonWidth", 5000, [](auto& v) { return v.WebtoonWidth; }, 3840},
      {L"SlideshowInterval", 0, [](auto& v) { return v.SlideshowInterval; }, 1},
      {L"SlideshowInterval", 61, [](auto& v) { return v.SlideshowInterval; }, 60},
      {L"SlideshowInterval", 0xFFFFFFFF, [](auto& v) { return v.SlideshowInterval; }, 60},
      {L"WebtoonGap", 101, [](auto& v) { return v.WebtoonGap; }, 100},
      {L"DualGap", 51, [](auto& v) { return v.DualGap; }, 50},
      {L"DualGap", 50, [](auto& v) { return v.DualGap; }, 50},
      {L"InterpolationMode", 7, [](auto& v) { return v.InterpolationMode; }, 3},
      {L"InterpolationMode", 0, [](auto& v) { return v.InterpolationMode; }, 0},
      {L"ColorManagement", 9, [](auto& v) { return v.ColorManagement; }, 2},
      {L"HdrDisplayOutput", 3, [](auto& v) { return v.HdrDisplayOutput; }, 1},
      {L"FilmstripLayout", 3, [](auto& v) { return v.FilmstripLayout; }, 1},
      {L"BlurBgLevel", 4, [](auto& v) { return v.BlurBgLevel; }, 2},
      {L"SingleInstance", 2, [](auto& v) { return v.SingleInstance; }, 0},
      {L"EscAction", 1, [](auto& v) { return v.EscAction; }, 1},
      {L"PreloadWorkers", 0xFFFFFFFF, [](auto& v) { return v.PreloadWorkers; }, 0},
      {L"SortType", 7, [](auto& v) { return v.SortType; }, 7},
      {L"SortType", 8, [](auto& v) { return v.SortType; }, 0},
      {L"MouseX1Action", 64, [](auto& v) { return v.MouseX1Action; }, 1},
      {L"MouseX1Action", 63, [](auto& v) { return v.MouseX1Action; }, 63},
      {L"TransparencyColor", 0xFF123456, [](auto& v) { return v.TransparencyColor; }, 0x123456},
      {L"TitleBarColor", 0xFFFFFFFF, [](auto& v) { return v.TitleBarColor; }, -1},
      {L"CanvasColor", 0x00112233, [](auto& v) { return v.CanvasColor; }, 0x00112233},
      {L"BrowserThumbSize", 1000, [](auto& v) { return v.BrowserThumbSize; }, 256},
      {L"ShowFilmstrip", 5, [](auto& v) { return v.ShowFilmstrip ? 1 : 0; }, 1},
      {L"TwoStageDisplay", 0, [](auto& v) { return v.TwoStageDisplay ? 1 : 0; }, 0},
  };
  for (const DwordCase& c : cases) {
    SCOPED_TRACE(plat::WideToUtf8(c.name) + " stored " + std::to_string(c.stored));
    ClearRegistry();
    PutDword(c.name, c.stored);
    Settings s;
    s.Load();
    EXPECT_EQ(c.member(s.values), c.expected);
    EXPECT_TRUE(s.savedValid);
  }
}

TEST_F(SettingsTest, ValuesOfAnotherTypeOrMissingLeaveTheMember) {
  PutText(L"CacheCapMB", L"100");
  PutRaw(L"SortType", REG_QWORD, {3, 0, 0, 0, 0, 0, 0, 0});
  PutDword(L"ExternalEditorPath", 7);
  Settings s;
  s.Load();
  EXPECT_EQ(s.values.CacheCapMB, 4096);
  EXPECT_EQ(s.values.SortType, 0);
  EXPECT_TRUE(s.values.ExternalEditorPath.empty());

  // Loading again keeps what the object holds where the registry has nothing acceptable.
  ClearRegistry();
  PutDword(L"CacheCapMB", 300);
  s.Load();
  EXPECT_EQ(s.values.CacheCapMB, 300);
  ClearRegistry();
  PutText(L"CacheCapMB", L"999");
  s.Load();
  EXPECT_EQ(s.values.CacheCapMB, 300);
}

TEST_F(SettingsTest, OldFitModeIsMigratedInTheRegistry) {
  PutDword(L"FitMode", 1);
  PutDword(L"FitUpscaleSmall", 0);
  Settings s;
  s.Load();
  EXPECT_EQ(s.values.FitMode, 0);
  EXPECT_TRUE(s.values.FitUpscaleSmall);
  EXPECT_EQ(Stored(L"FitMode"), 0u);
  EXPECT_EQ(Stored(L"FitUpscaleSmall"), 1u);

  ClearRegistry();
  PutDword(L"FitMode", 9);
  Settings t;
  t.Load();
  EXPECT_EQ(t.values.FitMode, 0);
  EXPECT_FALSE(t.values.FitUpscaleSmall);
  EXPECT_EQ(Stored(L"FitMode"), 9u);  // only the old form is rewritten
}

TEST_F(SettingsTest, WelcomeMessageRules) {
  const struct {
    const wchar_t* stored;
    const wchar_t* expected;
  } cases[] = {
      {L"당신을 사랑합니다.", vrellcore::kDefaultWelcomeMsg},
      {L"", vrellcore::kDefaultWelcomeMsg},
      {L"Hello", L"Hello"},
      {L"당신을 사랑합니다", L"당신을 사랑합니다"},
  };
  for (const auto& c : cases) {
    ClearRegistry();
    PutText(L"WelcomeMsg", c.stored);
    Settings s;
    s.Load();
    EXPECT_EQ(s.values.WelcomeMsg, c.expected) << plat::WideToUtf8(c.stored);
  }
}

TEST_F(SettingsTest, BlurLevelsAndTheirOlderForms) {
  struct Case {
    const char* what;
    std::vector<std::pair<const wchar_t*, DWORD>> stored;
    std::int32_t blur;
    std::int32_t viewBlur;
  };
  const Case cases[] = {
      {"nothing stored", {}, 2, 0},
      {"slideshow blur off, no level", {{L"SlideshowBlurBg", 0}}, 0, 0},
      {"slideshow blur off, level stored", {{L"SlideshowBlurBg", 0}, {L"BlurBgLevel", 3}}, 3, 0},
      {"older always-blur switch", {{L"BlurBgLevel", 3}, {L"BlurBgAlways", 1}}, 3, 3},
      {"older switch off", {{L"BlurBgLevel", 3}, {L"BlurBgAlways", 0}}, 3, 0},
      {"view level wins over the older switch", {{L"BlurBgLevel", 3}, {L"BlurBgAlways", 1}, {L"ViewBlurBgLevel", 1}}, 3, 1},
      {"view level out of range", {{L"ViewBlurBgLevel", 4}}, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearRegistry();
    for (const auto& [name, v] : c.stored) PutDword(name, v);
    Settings s;
    s.Load();
    EXPECT_EQ(s.values.BlurBgLevel, c.blur);
    EXPECT_EQ(s.values.ViewBlurBgLevel, c.viewBlur);
  }
  Settings s;
  s.Save();
  EXPECT_EQ(StoredNames().count(L"BlurBgAlways"), 0u);
}

TEST_F(SettingsTest, EditorModeDerivedFromAnExternalEditorIsSavedNext) {
  PutText(L"ExternalEditorPath", L"/usr/bin/gimp");
  Settings s;
  s.Load();
  EXPECT_EQ(s.values.EditorMode, 1);
  EXPECT_EQ(s.saved.EditorMode, -1);
  ClearRegistry();
  s.Save();
  EXPECT_EQ(StoredNames(), std::set<std::wstring>{L"EditorMode"});
  EXPECT_EQ(Stored(L"EditorMode"), 1u);

  ClearRegistry();
  PutText(L"ExternalEditorPath", L"/usr/bin/gimp");
  PutDword(L"EditorMode", 0);
  Settings t;
  t.Load();
  EXPECT_EQ(t.values.EditorMode, 0);
  EXPECT_EQ(t.saved.EditorMode, 0);
}

TEST_F(SettingsTest, FreshSaveWritesEveryStoredValue) {
  Settings s;
  s.Save();
  const auto values = StoredValues();
  EXPECT_EQ(values.size(), 126u);
  std::set<std::wstring> names;
  for (const auto& [name, type] : values) {
    names.insert(name);
    const DWORD expectedType =
        name == L"RegionSearchApiKey" ? REG_BINARY
        : (name == L"WelcomeMsg" || name == L"SlideshowMusicTrack" || name == L"AlbumFolder1" ||
           name == L"AlbumFolder2" || name == L"CustomExtIncludes" || name == L"CustomExtExcludes" ||
           name == L"RegionSearchUrl" || name == L"ExternalEditorPath" || name == L"BrowserTreePath")
            ? REG_SZ
            : REG_DWORD;
    EXPECT_EQ(type, expectedType) << plat::WideToUtf8(name);
  }
  for (size_t i = 0; i < vrellcore::StoredSettingCount(); ++i) EXPECT_EQ(names.count(vrellcore::StoredSettingName(i)), 1u);
  EXPECT_EQ(names.count(L"NavShowEvery"), 0u);
  EXPECT_TRUE(s.savedValid);
  EXPECT_TRUE(s.placementSnapshot.valid);

  ClearRegistry();
  Settings noPlacement;
  noPlacement.values.RememberWindowPos = false;
  noPlacement.Save();
  const auto rest = StoredNames();
  EXPECT_EQ(rest.size(), 121u);
  EXPECT_EQ(rest.count(L"RememberWindowPos"), 1u);
  EXPECT_EQ(rest.count(L"WindowX"), 0u);
  EXPECT_FALSE(noPlacement.placementSnapshot.valid);
}

TEST_F(SettingsTest, SaveWritesOnlyWhatChanged) {
  {
    Settings seed;
    seed.values.SortType = 3;
    seed.values.AlbumFolder1 = L"/home/u/Pictures/Album";
    seed.values.RegionSearchApiKey = L"key-1";
    seed.Save();
  }
  Settings s;
  s.Load();
  EXPECT_EQ(s.values.SortType, 3);
  EXPECT_EQ(s.values.AlbumFolder1, L"/home/u/Pictures/Album");
  EXPECT_EQ(s.values.RegionSearchApiKey, L"key-1");
  ClearRegistry();
  s.Save();
  EXPECT_TRUE(StoredValues().empty());

  s.values.SortType = 5;
  s.Save();
  EXPECT_EQ(StoredNames(), std::set<std::wstring>{L"SortType"});
  EXPECT_EQ(Stored(L"SortType"), 5u);

  ClearRegistry();
  s.values.AlbumFolder1 = L"/home/u/Pictures/Album2";
  s.values.RegionSearchApiKey = L"key-2";
  s.values.KeepZoom = true;
  s.Save();
  EXPECT_EQ(StoredNames(), (std::set<std::wstring>{L"AlbumFolder1", L"RegionSearchApiKey", L"KeepZoom"}));
}

TEST_F(SettingsTest, PlacementValuesFollowRememberWindowPos) {
  PutDword(L"RememberWindowPos", 0);
  PutDword(L"WindowX", 100);
  PutDword(L"WindowMaximized", 1);
  Settings s;
  s.Load();
  EXPECT_FALSE(s.values.RememberWindowPos);
  EXPECT_EQ(s.values.WindowX, -1);
  EXPECT_FALSE(s.values.WindowMaximized);
  EXPECT_FALSE(s.SaveWindowPlacement());

  ClearRegistry();
  PutDword(L"WindowX", 0xFFFFFF9C);  // -100: left of the primary monitor
  PutDword(L"WindowW", 800);
  Settings t;
  t.LoadWindowPlacement();
  EXPECT_EQ(t.values.WindowX, -100);
  EXPECT_EQ(t.values.WindowW, 800);
  EXPECT_TRUE(t.placementSnapshot.valid);
  EXPECT_EQ(t.placementSnapshot.x, -100);
  EXPECT_FALSE(t.savedValid);
}

TEST_F(SettingsTest, SaveWindowPlacementWritesChangesOnce) {
  Settings s;
  s.Load();
  EXPECT_FALSE(s.SaveWindowPlacement());
  s.values.WindowX = 40;
  s.values.WindowMaximized = true;
  EXPECT_TRUE(s.SaveWindowPlacement());
  EXPECT_EQ(StoredNames(), (std::set<std::wstring>{L"WindowX", L"WindowMaximized"}));
  EXPECT_EQ(Stored(L"WindowX"), 40u);
  EXPECT_FALSE(s.SaveWindowPlacement());
  EXPECT_EQ(s.saved.WindowX, 40);
  ClearRegistry();
  s.Save();  // the snapshot already holds them
  EXPECT_TRUE(StoredValues().empty());

  // Without a valid snapshot every placement value is written.
  Settings fresh;
  EXPECT_TRUE(fresh.SaveWindowPlacement());
  EXPECT_EQ(StoredNames().size(), 5u);
  EXPECT_FALSE(fresh.savedValid);
}

TEST_F(SettingsTest, ProtectedKeyAndItsClearTextForm) {
  Settings s;
  s.values.RegionSearchApiKey = L"sk-region-키";
  s.Save();
  std::vector<std::uint8_t> blob;
  ASSERT_TRUE(regsettings::ReadBinary(L"RegionSearchApiKey", blob));
  const std::string raw(blob.begin(), blob.end());
  EXPECT_EQ(raw.find("s\0k\0-\0r", 0, 8), std::string::npos);
  Settings loaded;
  loaded.Load();
  EXPECT_EQ(loaded.values.RegionSearchApiKey, L"sk-region-키");

  // A key stored in clear by older versions is taken as it is, and protected at once.
  PutText(L"RegionSearchApiKey", L"legacy-clear");
  loaded.Load();
  EXPECT_EQ(loaded.values.RegionSearchApiKey, L"legacy-clear");
  std::vector<std::uint8_t> migrated;
  ASSERT_TRUE(regsettings::ReadBinary(L"RegionSearchApiKey", migrated));
  Settings again;
  again.Load();
  EXPECT_EQ(again.values.RegionSearchApiKey, L"legacy-clear");
  // A blob that does not unprotect leaves the member alone.
  blob[blob.size() / 2] ^= 0x40;
  PutRaw(L"RegionSearchApiKey", REG_BINARY, blob);
  loaded.Load();
  EXPECT_EQ(loaded.values.RegionSearchApiKey, L"legacy-clear");
}

TEST_F(SettingsTest, ResetToDefaultsKeepsTheWindowRectangles) {
  Settings s;
  s.values.WindowX = 10;
  s.values.WindowMaximized = true;
  s.values.WebtoonWindowH = 900;
  s.values.BrowserWindowX = 33;
  s.values.SortType = 4;
  s.Save();
  s.ResetToDefaultsKeepingWindows();
  EXPECT_EQ(s.values.WindowX, 10);
  EXPECT_TRUE(s.values.WindowMaximized);
  EXPECT_EQ(s.values.WebtoonWindowH, 900);
  EXPECT_EQ(s.values.BrowserWindowX, -1);
  EXPECT_EQ(s.values.SortType, 0);
  EXPECT_FALSE(s.savedValid);
  EXPECT_FALSE(s.placementSnapshot.valid);
  ClearRegistry();
  s.Save();
  EXPECT_EQ(StoredValues().size(), 126u);
  EXPECT_EQ(Stored(L"WindowX"), 10u);
}

TEST_F(SettingsTest, SuppressedWritesTouchNothing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Suppression lasts for the rest of the process, so it runs in a child of its own.
  EXPECT_EXIT(
      {
        Settings s;
        s.Load();
        regsettings::SuppressWrites();
        s.values.SortType = 6;
        s.values.WindowX = 5;
        s.Save();
        const bool ok = StoredValues().empty() && s.saved.SortType == 6 && !s.SaveWindowPlacement() &&
                        s.placementSnapshot.x == -1 && regsettings::WriteDword(L"Probe", 1) &&
                        regsettings::WriteString(L"Probe", L"x") && StoredValues().empty();
        PutDword(L"Visible", 9);
        DWORD v = 0;
        std::exit(ok && regsettings::ReadDword(L"Visible", v) && v == 9 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
