/*
 * Checks that explorer settings survive the trip through the registry and that a saved window
 * placement is refused when its size is unusable. Values enter through the explorer write
 * functions, a raw registry handle or a command line tool run by Reg, and come back through the
 * explorer read functions. The tests share one key, so the placement cases set or delete all five
 * window values before each read.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/base/regsettings.h"
#include "platform/registry/registry.h"
#include "viewer/explorer/explorer_frame.h"
#include "tests/support/test_env.h"
#include "viewer/explorer/explorer_settings.h"

namespace {

void Clear(const wchar_t* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Pellavo\\Explorer", 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
    return;
  RegDeleteValueW(key, name);
  RegCloseKey(key);
}

// An empty optional means the value must be absent, which differs from a stored 0, so whatever an
// earlier case left is deleted.
void Put(const wchar_t* name, std::optional<DWORD> value) {
  if (value)
    explorer::WriteExplorerDword(name, static_cast<int>(*value));
  else
    Clear(name);
}

TEST(ExplorerSettings, ADwordRoundTripsUnderTheExplorerKey) {
  explorer::WriteExplorerDword(L"ToolbarLabels", 1);
  DWORD v = 7;
  ASSERT_TRUE(explorer::ReadExplorerDword(L"ToolbarLabels", v));
  EXPECT_EQ(v, 1u);
  // A failed read has to leave the output alone: v still holds the 1 from the read before.
  EXPECT_FALSE(explorer::ReadExplorerDword(L"NoSuchValue", v));
  EXPECT_EQ(v, 1u);
}

TEST(ExplorerSettings, SavedPlacementNeedsAUsableSize) {
  const std::optional<DWORD> none;
  // Registry inputs come first, then the expected outcome. Width 400 and height 300 pass while 399
  // and 299 fail, and 0xFFFFFFFF as a width is -1 when taken as signed. A missing x gives up the
  // position but keeps the size.
  const struct {
    std::optional<DWORD> x, y, w, h, max;
    bool valid, positioned, maximized;
    LONG outX, outY;
  } cases[] = {
      {100, 50, 800, 600, 0, true, true, false, 100, 50},
      {100, 50, 800, 600, 5, true, true, true, 100, 50},
      {none, 50, 800, 600, none, true, false, false, 0, 0},  // centred
      {0xFFFFFF9C, 0xFFFFFFF6, 400, 300, 1, true, true, true, -100, -10},
      {100, 50, 399, 600, 0, false, false, false, 0, 0},
      {100, 50, 800, 299, 0, false, false, false, 0, 0},
      {100, 50, 0xFFFFFFFF, 600, 0, false, false, false, 0, 0},
      {100, 50, none, 600, 0, false, false, false, 0, 0},
  };
  for (const auto& c : cases) {
    Put(L"WindowX", c.x);
    Put(L"WindowY", c.y);
    Put(L"WindowW", c.w);
    Put(L"WindowH", c.h);
    Put(L"WindowMaximized", c.max);
    explorer::SavedPlacement p;
    EXPECT_EQ(explorer::ReadSavedPlacementValues(p), c.valid) << (c.w ? *c.w : 0);
    // This also keeps *c.w below away from the row whose width is absent.
    if (!c.valid) continue;
    EXPECT_EQ(p.positioned, c.positioned);
    EXPECT_EQ(p.maximized, c.maximized);
    EXPECT_EQ(p.x, c.outX);
    EXPECT_EQ(p.y, c.outY);
    EXPECT_EQ(p.width, static_cast<LONG>(*c.w));
  }
}

TEST(ExplorerSettings, WrittenPlacementReadsBack) {
  explorer::WriteSavedPlacementValues({-20, 30, 1200, 800, true, true});
  explorer::SavedPlacement p;
  ASSERT_TRUE(explorer::ReadSavedPlacementValues(p));
  EXPECT_EQ(p.x, -20);
  EXPECT_EQ(p.y, 30);
  EXPECT_EQ(p.width, 1200);
  EXPECT_EQ(p.height, 800);
  EXPECT_TRUE(p.positioned);
  EXPECT_TRUE(p.maximized);
}

}  // namespace

namespace {

// The arguments pass through the shell, so quotes in them count: '' arrives as an empty argument.
// The result is the exit code, or -1 when the command did not exit normally.
int Reg(const std::string& args) {
  const int rc = std::system((testenv::BinDir() + "/pellavo-reg " + args + " > /dev/null 2>&1").c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

TEST(ExplorerSettings, TheRegistryToolReachesTheExplorerKey) {
  // One below the smallest accepted width, so the refusal further down comes from this value; 600
  // is fine as a height.
  ASSERT_EQ(Reg("-k Explorer set WindowW dword 399"), 0);
  ASSERT_EQ(Reg("-k Explorer set WindowH dword 600"), 0);
  DWORD w = 0;
  ASSERT_TRUE(explorer::ReadExplorerDword(L"WindowW", w));
  EXPECT_EQ(w, 399u);
  explorer::SavedPlacement p;
  EXPECT_FALSE(explorer::ReadSavedPlacementValues(p));
  EXPECT_EQ(Reg("-k Explorer del WindowW"), 0);
  EXPECT_FALSE(explorer::ReadExplorerDword(L"WindowW", w));
  EXPECT_EQ(Reg("get WindowH"), 1);  // not under the product key itself
  for (const char* bad : {"-k", "-k Explorer", "-k '' get X", "-k 'Explorer\\' get X"}) EXPECT_EQ(Reg(bad), 2) << bad;
}

}  // namespace

namespace {

TEST(ExplorerSettings, AStringReadsOnlyAsItsOwnType) {
  Clear(L"StartFolder");
  EXPECT_EQ(explorer::ReadExplorerString(L"StartFolder"), L"");
  // The last character lies above U+FFFF and needs a surrogate pair in UTF-16, so cutting it to
  // one 16-bit unit would show here.
  explorer::WriteExplorerString(L"StartFolder", L"/pictures/\U0001F600");
  EXPECT_EQ(explorer::ReadExplorerString(L"StartFolder"), L"/pictures/\U0001F600");
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Pellavo\\Explorer", 0, KEY_ALL_ACCESS, &key),
            static_cast<LSTATUS>(ERROR_SUCCESS));
  DWORD type = 0;
  std::vector<BYTE> data;
  ASSERT_EQ(plat::RegGetValue(key, L"StartFolder", type, data), static_cast<LSTATUS>(ERROR_SUCCESS));
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(data.size() % 2, 0u);
  EXPECT_EQ(data[data.size() - 1], 0);  // the terminating NUL is stored
  EXPECT_EQ(data[data.size() - 2], 0);
  plat::RegSetString(key, L"StartFolder", L"/x", REG_EXPAND_SZ);
  EXPECT_EQ(explorer::ReadExplorerString(L"StartFolder"), L"") << "another type reads as missing";
  plat::RegSetDword(key, L"StartFolder", 3);
  EXPECT_EQ(explorer::ReadExplorerString(L"StartFolder"), L"");
  RegCloseKey(key);
  explorer::WriteExplorerDword(L"GridCellSize", 192);
  DWORD v = 0;
  ASSERT_TRUE(explorer::ReadExplorerDword(L"GridCellSize", v));
  EXPECT_EQ(v, 192u);
  Clear(L"StartFolder");
  Clear(L"GridCellSize");
}

}  // namespace
