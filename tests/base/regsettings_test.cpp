#include "core/base/regsettings.h"

#include <gtest/gtest.h>

#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/ipc/named_mutex.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"

namespace {

constexpr const wchar_t* kMain = L"Software\\Pellavo";
constexpr const wchar_t* kEditor = L"Software\\Pellavo\\Editor";
constexpr const wchar_t* kExplorer = L"Software\\Pellavo\\Explorer";

void Put(const wchar_t* keyPath, const wchar_t* name, DWORD type, const std::vector<BYTE>& data) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, keyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            static_cast<LSTATUS>(ERROR_SUCCESS));
  ASSERT_EQ(RegSetValueExW(key, name, 0, type, data.data(), static_cast<DWORD>(data.size())),
            static_cast<LSTATUS>(ERROR_SUCCESS));
  RegCloseKey(key);
}

void PutDword(const wchar_t* keyPath, const wchar_t* name, DWORD v = 1) {
  Put(keyPath, name, REG_DWORD,
      {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16), static_cast<BYTE>(v >> 24)});
}

bool KeyExists(const wchar_t* keyPath) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

std::set<std::wstring> Names(const wchar_t* keyPath) {
  std::set<std::wstring> out;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return out;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD chars = 256;
    if (RegEnumValueW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    out.emplace(name, chars);
  }
  RegCloseKey(key);
  return out;
}

class RegSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, kMain); }
};

TEST_F(RegSettingsTest, DwordsRoundTripAndRequireTheirType) {
  EXPECT_TRUE(regsettings::WriteDword(L"Number", 0xFFFFFFFE));
  DWORD v = 0;
  EXPECT_TRUE(regsettings::ReadDword(L"NUMBER", v));
  EXPECT_EQ(v, 0xFFFFFFFEu);
  const struct {
    DWORD type;
    std::vector<BYTE> data;
  } refused[] = {
      {REG_SZ, plat::RegStringBytes(L"12")},
      {REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}},
      {REG_BINARY, {1, 0, 0, 0}},
      {REG_DWORD, {1, 0}},
  };
  for (const auto& c : refused) {
    Put(kMain, L"Odd", c.type, c.data);
    DWORD out = 77;
    EXPECT_FALSE(regsettings::ReadDword(L"Odd", out)) << c.type << "/" << c.data.size();
    EXPECT_EQ(out, 77u);
  }
  DWORD out = 77;
  EXPECT_FALSE(regsettings::ReadDword(L"Missing", out));
  EXPECT_EQ(out, 77u);
}

TEST_F(RegSettingsTest, StringLimits) {
  EXPECT_TRUE(regsettings::WriteString(L"Text", L"a"));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kMain, 0, KEY_READ, &key), static_cast<LSTATUS>(ERROR_SUCCESS));
  DWORD type = 0, size = 0;
  ASSERT_EQ(RegQueryValueExW(key, L"Text", nullptr, &type, nullptr, &size), static_cast<LSTATUS>(ERROR_SUCCESS));
  RegCloseKey(key);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 4u);

  struct Case {
    const char* what;
    DWORD type;
    std::vector<BYTE> data;
    bool ok;
    std::wstring expected;
  };
  std::vector<BYTE> max(65536, 'x');
  max[65534] = max[65535] = 0;
  std::vector<BYTE> tooBig(65538, 'x');
  const Case cases[] = {
      {"expandable text", REG_EXPAND_SZ, plat::RegStringBytes(L"%HOME%"), false, L""},
      {"zero bytes", REG_SZ, {}, false, L""},
      {"65538 bytes", REG_SZ, tooBig, false, L""},
      {"65536 bytes", REG_SZ, max, true, std::wstring(32767, L'\x7878')},
      {"inner NUL", REG_SZ, {'a', 0, 0, 0, 'b', 0, 0, 0}, true, L"a"},
      {"only the NUL", REG_SZ, {0, 0}, true, L""},
      {"no NUL", REG_SZ, {'h', 0, 'i', 0}, true, L"hi"},
      {"odd size", REG_SZ, {'h', 0, 'i'}, true, L"hi"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put(kMain, L"S", c.type, c.data);
    std::wstring out = L"unchanged";
    EXPECT_EQ(regsettings::ReadString(L"S", out), c.ok);
    EXPECT_EQ(out, c.ok ? c.expected : L"unchanged");
  }
}

TEST_F(RegSettingsTest, ResetAllRemovesListedValuesOnly) {
  PutDword(kMain, L"FITMODE");
  PutDword(kMain, L"FILEVER_jpg");
  PutDword(kMain, L"filever_png");
  PutDword(kMain, L"NavShowEvery");
  PutDword(kMain, L"DiagLog");
  PutDword(kMain, L"AiApiKeyEnc");
  PutDword(kMain, L"PlaylistMgrH");
  PutDword(kMain, L"ConvertSrcDir");
  PutDword(kMain, L"WallpaperBgMode");
  PutDword(kMain, L"fileve");
  PutDword(kMain, (L"filever_" + std::wstring(600, L'x')).c_str());  // longer than any usual name
  PutDword(kMain, L"UiMode");
  PutDword(L"Software\\Pellavo\\ThumbBackup", L"Kept");
  PutDword(kEditor, L"EditorStyles");
  PutDword(kExplorer, L"ColorTheme");
  PutDword(kExplorer, L"WindowX");
  EXPECT_TRUE(regsettings::ResetAllSettings());
  EXPECT_EQ(Names(kMain), (std::set<std::wstring>{L"ConvertSrcDir", L"WallpaperBgMode", L"fileve"}));
  EXPECT_EQ(Names(L"Software\\Pellavo\\ThumbBackup"), std::set<std::wstring>{L"Kept"});
  EXPECT_FALSE(KeyExists(kEditor));
  EXPECT_TRUE(Names(kExplorer).empty());
}

TEST_F(RegSettingsTest, ResetAllWithoutAnyStoredConfiguration) {
  ASSERT_FALSE(KeyExists(kMain));
  EXPECT_TRUE(regsettings::ResetAllSettings());
  EXPECT_FALSE(KeyExists(kMain));
}

TEST_F(RegSettingsTest, ExplorerReset) {
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "keeping the frame placement" : "with the frame placement");
    RegDeleteTreeW(HKEY_CURRENT_USER, kMain);
    for (const wchar_t* n : {L"SemRoot0", L"semroot12", L"ColorTheme", L"sortrev", L"WindowX", L"WindowMaximized",
                             L"Unlisted"}) {
      PutDword(kExplorer, n);
    }
    for (const wchar_t* n : {L"StartUiMode", L"PrintFit", L"PrintMarginB", L"UiMode", L"SortType"}) PutDword(kMain, n);
    EXPECT_TRUE(regsettings::ResetExplorerSettings(kMain, keep));
    const std::set<std::wstring> expected =
        keep ? std::set<std::wstring>{L"WindowX", L"WindowMaximized", L"Unlisted"} : std::set<std::wstring>{L"Unlisted"};
    EXPECT_EQ(Names(kExplorer), expected);
    EXPECT_EQ(Names(kMain), (std::set<std::wstring>{L"UiMode", L"SortType"}));
  }
  RegDeleteTreeW(HKEY_CURRENT_USER, kMain);
  EXPECT_TRUE(regsettings::ResetExplorerSettings(kMain, false));
}

TEST_F(RegSettingsTest, EditorResetRemovesTheKeyOnlyWhenEmpty) {
  PutDword(kEditor, L"EditorStyles");
  PutDword(kEditor, L"emojirecent");
  EXPECT_TRUE(regsettings::ResetEditorSettings(kMain));
  EXPECT_FALSE(KeyExists(kEditor));

  PutDword(kEditor, L"EditorStyles");
  PutDword(kEditor, L"SomethingElse");
  EXPECT_TRUE(regsettings::ResetEditorSettings(kMain));
  EXPECT_EQ(Names(kEditor), std::set<std::wstring>{L"SomethingElse"});

  RegDeleteTreeW(HKEY_CURRENT_USER, kEditor);
  PutDword(kEditor, L"EditorStyles");
  PutDword(L"Software\\Pellavo\\Editor\\Sub", L"x");
  EXPECT_TRUE(regsettings::ResetEditorSettings(kMain));
  EXPECT_TRUE(KeyExists(kEditor));
  EXPECT_TRUE(Names(kEditor).empty());

  RegDeleteTreeW(HKEY_CURRENT_USER, kEditor);
  EXPECT_TRUE(regsettings::ResetEditorSettings(kMain));
}

TEST_F(RegSettingsTest, EditorResetGoesOnWhenTheEditorHoldsItsMutex) {
  PutDword(kEditor, L"EditorWindowPlace");
  std::promise<void> held, done;
  auto holder = std::async(std::launch::async, [&] {
    HANDLE h = CreateMutexW(nullptr, FALSE, L"Local\\PellavoEditor.Settings");
    const DWORD w = WaitForSingleObject(h, 5000);
    held.set_value();
    done.get_future().wait();
    ReleaseMutex(h);
    CloseHandle(h);
    return w;
  });
  held.get_future().wait();
  EXPECT_TRUE(regsettings::ResetEditorSettings(kMain));
  EXPECT_FALSE(KeyExists(kEditor));
  done.set_value();
  EXPECT_EQ(holder.get(), WAIT_OBJECT_0);
  // Once free, the reset takes and gives back the mutex.
  PutDword(kEditor, L"EditorWindowPlace");
  EXPECT_TRUE(regsettings::ResetEditorSettings(kMain));
  HANDLE h = CreateMutexW(nullptr, FALSE, L"Local\\PellavoEditor.Settings");
  EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);
  ReleaseMutex(h);
  CloseHandle(h);
}

TEST_F(RegSettingsTest, DeleteMatchingValuesReportsWhatRemains) {
  const wchar_t* names[] = {L"A", L"b"};
  const wchar_t* prefixes[] = {L"pre_"};
  bool remains = true;
  EXPECT_TRUE(regsettings::DeleteMatchingValues(L"Software\\Pellavo\\Other", names, 2, prefixes, 1, &remains));
  EXPECT_FALSE(remains);
  for (const wchar_t* n : {L"a", L"B", L"PRE_x", L"pre", L"c"}) PutDword(L"Software\\Pellavo\\Other", n);
  EXPECT_TRUE(regsettings::DeleteMatchingValues(L"Software\\Pellavo\\Other", names, 2, prefixes, 1, &remains));
  EXPECT_TRUE(remains);
  EXPECT_EQ(Names(L"Software\\Pellavo\\Other"), (std::set<std::wstring>{L"pre", L"c"}));
  const wchar_t* rest[] = {L"pre", L"C"};
  EXPECT_TRUE(regsettings::DeleteMatchingValues(L"Software\\Pellavo\\Other", rest, 2, nullptr, 0, &remains));
  EXPECT_FALSE(remains);
  EXPECT_TRUE(regsettings::DeleteMatchingValues(L"Software\\Pellavo\\Other", rest, 2, nullptr, 0, nullptr));
}

TEST_F(RegSettingsTest, ProtectedStringsNeverStoreClearText) {
  EXPECT_TRUE(regsettings::WriteProtectedString(L"AiApiKeyEnc", L"sk-ant-secret"));
  std::vector<std::uint8_t> blob;
  ASSERT_TRUE(regsettings::ReadBinary(L"AiApiKeyEnc", blob));
  std::wstring out;
  EXPECT_TRUE(regsettings::ReadProtectedString(L"AiApiKeyEnc", out, false));
  EXPECT_EQ(out, L"sk-ant-secret");
  EXPECT_TRUE(regsettings::WriteString(L"ClearKey", L"plain"));
  out = L"unchanged";
  EXPECT_FALSE(regsettings::ReadProtectedString(L"ClearKey", out, false));
  EXPECT_EQ(out, L"unchanged");
  EXPECT_TRUE(regsettings::ReadProtectedString(L"ClearKey", out, true));
  EXPECT_EQ(out, L"plain");
}

TEST_F(RegSettingsTest, SuppressedWritesReturnTrueAndChangeNothing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        regsettings::WriteDword(L"Before", 1);
        regsettings::SuppressWrites();
        const bool ok = regsettings::WritesSuppressed() && regsettings::WriteDword(L"Before", 2) &&
                        regsettings::WriteDword(L"New", 3) && regsettings::WriteString(L"S", L"x") &&
                        regsettings::WriteProtectedString(L"K", L"y") && regsettings::WriteBinary(L"B", "z", 1);
        DWORD v = 0;
        const bool read = regsettings::ReadDword(L"Before", v) && v == 1;
        std::exit(ok && read && Names(kMain) == std::set<std::wstring>{L"Before"} ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
