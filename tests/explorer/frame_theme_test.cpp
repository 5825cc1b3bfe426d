/*
 * Checks how the colour theme setting, the system's preference, high contrast and the ability to
 * show dark combine into one palette. BuildPalette takes all of these as arguments, so its tests
 * can run through the combinations in tables. The remaining tests cover the functions that find
 * those inputs on the running system, steering two of them through environment variables.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "viewer/explorer/frame_theme.h"

namespace {

using explorer::BuildPalette;

// Theme 1 is dark and 2 follows the system; 0 and the unknown numbers 7, 99 and -1 give light.
// High contrast overrides them all: the colours come from the system and dark stays false, even
// for theme 1.
TEST(FrameTheme, ThemeChoosesLightDarkOrSystemColours) {
  const struct {
    int colorTheme;
    bool highContrast, systemLight;
    bool dark;
    COLORREF chrome, text;
  } cases[] = {
      {0, false, true, false, RGB(245, 245, 250), RGB(27, 27, 31)},
      {0, false, false, false, RGB(245, 245, 250), RGB(27, 27, 31)},
      {1, false, true, true, RGB(38, 38, 38), RGB(232, 232, 232)},
      {1, false, false, true, RGB(38, 38, 38), RGB(232, 232, 232)},
      {2, false, true, false, RGB(245, 245, 250), RGB(27, 27, 31)},
      {2, false, false, true, RGB(38, 38, 38), RGB(232, 232, 232)},
      {7, false, false, false, RGB(245, 245, 250), RGB(27, 27, 31)},
      {99, false, false, false, RGB(245, 245, 250), RGB(27, 27, 31)},
      {-1, false, false, false, RGB(245, 245, 250), RGB(27, 27, 31)},
      {0, true, true, false, GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNTEXT)},
      {1, true, true, false, GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNTEXT)},
      {2, true, false, false, GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNTEXT)},
  };
  for (const auto& c : cases) {
    const auto p = BuildPalette(c.colorTheme, true, c.highContrast, c.systemLight);
    EXPECT_EQ(p.dark, c.dark) << c.colorTheme << " hc=" << c.highContrast << " light=" << c.systemLight;
    EXPECT_EQ(p.highContrast, c.highContrast);
    EXPECT_EQ(p.colors[explorer::kChrome], c.chrome) << c.colorTheme;
    EXPECT_EQ(p.colors[explorer::kText], c.text) << c.colorTheme;
  }
}

TEST(FrameTheme, DarkNeedsADarkCapableOs) {
  // Theme 1 asks for dark, but the second argument says the system cannot show it, so the light
  // palette comes back.
  const auto p = BuildPalette(1, false, false, false);
  EXPECT_FALSE(p.dark);
  EXPECT_EQ(p.colors[explorer::kContent], RGB(255, 255, 255));
}

TEST(FrameTheme, PalettesHoldEveryEntryOfTheirTables) {
  const auto light = BuildPalette(0, true, false, true);
  const auto dark = BuildPalette(1, true, false, true);
  const struct {
    int index;
    COLORREF light, dark;
  } rows[] = {
      {explorer::kStatusBg, RGB(240, 240, 244), RGB(27, 27, 27)},
      {explorer::kField, RGB(255, 255, 255), RGB(47, 47, 47)},
      {explorer::kLine, RGB(220, 221, 228), RGB(51, 51, 51)},
      {explorer::kChecked, RGB(255, 240, 180), RGB(31, 58, 82)},
      {explorer::kCheckedBorder, RGB(227, 203, 114), RGB(47, 106, 154)},
      {explorer::kIcon, RGB(58, 58, 64), RGB(224, 224, 224)},
      {explorer::kIconDisabled, RGB(180, 180, 187), RGB(102, 102, 102)},
      {explorer::kPressedBorder, RGB(185, 218, 245), RGB(74, 74, 74)},
      {explorer::kSep, RGB(220, 221, 228), RGB(58, 58, 58)},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(light.colors[r.index], r.light) << r.index;
    EXPECT_EQ(dark.colors[r.index], r.dark) << r.index;
  }
}

TEST(FrameTheme, TheKernelPassesTheBuildTestAndEveryDesktopCanShowDark) {
  // The build is held against a lower bound, not an exact number, so the test does not depend on
  // one particular kernel.
  EXPECT_GE(explorer::GetOsBuild(), 17763u);
  EXPECT_TRUE(explorer::DarkCapableOs());
}

TEST(FrameTheme, AHighContrastGtkThemeIsHighContrast) {
  const char* saved = std::getenv("GTK_THEME");
  // The text is copied because setenv may invalidate the pointer from getenv. Afterwards the
  // pointer serves only to tell an unset variable from an empty one.
  const std::string keep = saved ? saved : "";
  struct Case {
    const char* theme;
    bool high;
  };
  // The name may carry a suffix or be written in lower case with a hyphen. A dark variant alone is
  // not high contrast.
  for (const Case& c : {Case{"HighContrast", true}, Case{"HighContrastInverse:dark", true},
                        Case{"high-contrast", true}, Case{"Adwaita", false}, Case{"Adwaita:dark", false}}) {
    ::setenv("GTK_THEME", c.theme, 1);
    // The variable changes between calls, so the answer must be read afresh each time.
    EXPECT_EQ(explorer::IsHighContrast(), c.high) << c.theme;
  }
  if (saved) ::setenv("GTK_THEME", keep.c_str(), 1);
  else ::unsetenv("GTK_THEME");
}

TEST(FrameTheme, NoPortalAnswerReadsAsLight) {
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/pellavo-bus", 1);
  // No bus listens at that address, so the preference cannot be read and light is assumed. Theme 2
  // follows that answer, while theme 1 is dark without it.
  EXPECT_TRUE(explorer::SystemUsesLightTheme());
  EXPECT_FALSE(explorer::ResolveTheme(2, true).dark);
  EXPECT_TRUE(explorer::ResolveTheme(1, true).dark);
}

}  // namespace
