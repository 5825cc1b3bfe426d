// The desktop theme's name as XSETTINGS carries it, the high-contrast names and the kernel's
// version number.
#include "platform/sys/desktop_theme.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

// An _XSETTINGS_SETTINGS block in either byte order: an integer, a colour and the strings.
std::string Block(bool big, const std::vector<std::pair<std::string, std::string>>& strings) {
  std::string b;
  // Writes the highest byte first when big, else the lowest: 7 becomes 00 00 00 07 or 07 00 00 00.
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>(big ? v >> (24 - 8 * i) : v >> (8 * i)));
  };
  auto u16 = [&](uint32_t v) {
    for (int i = 0; i < 2; ++i) b.push_back(static_cast<char>(big ? v >> (8 - 8 * i) : v >> (8 * i)));
  };
  // Pads the whole block to a multiple of four, which pads the string itself because each one
  // starts on such a boundary: "Color" takes 8 bytes.
  auto padded = [&](const std::string& s) {
    b += s;
    while (b.size() % 4) b.push_back('\0');
  };
  b.push_back(big ? 'B' : 'l');
  b.append(3, '\0');
  u32(7);
  // The 2 counts the integer and the colour below, which a reader must step over, each by its own
  // size, to reach the strings.
  u32(static_cast<uint32_t>(2 + strings.size()));
  b.push_back(0);
  b.push_back(0);
  u16(20);
  padded("Net/DndDragThreshold");
  u32(1);
  u32(8);
  b.push_back(2);
  b.push_back(0);
  u16(5);
  padded("Color");
  u32(1);
  // Four 16-bit channels with equal bytes, so the colour reads the same in either byte order.
  b.append(8, '\x7f');
  for (const auto& [name, value] : strings) {
    b.push_back(1);
    b.push_back(0);
    u16(static_cast<uint32_t>(name.size()));
    padded(name);
    u32(3);
    // The length leaves out the padding: "Adwaita" is stored as 7 but fills 8 bytes.
    u32(static_cast<uint32_t>(value.size()));
    padded(value);
  }
  return b;
}

TEST(DesktopTheme, TheThemeNameIsFoundInEitherByteOrder) {
  for (bool big : {false, true}) {
    const std::string b = Block(big, {{"Gtk/FontName", "Sans 10"}, {"Net/ThemeName", "HighContrast"}});
    EXPECT_EQ(plat::XSettingsString(b, "Net/ThemeName"), "HighContrast") << big;
    EXPECT_EQ(plat::XSettingsString(b, "Gtk/FontName"), "Sans 10") << big;
    EXPECT_EQ(plat::XSettingsString(b, "Net/IconThemeName"), "") << big;
  }
}

TEST(DesktopTheme, MalformedBlocksGiveNoName) {
  const std::string whole = Block(false, {{"Net/ThemeName", "Adwaita"}});
  // Tries each proper prefix, the empty one included. The longest lacks just the final padding
  // byte and must still give no name.
  for (size_t cut = 0; cut < whole.size(); ++cut)
    EXPECT_EQ(plat::XSettingsString(whole.substr(0, cut), "Net/ThemeName"), "") << cut;
  std::string huge = whole;
  // The block ends with a 4-byte length and 8 bytes of padded value, so size - 12 is the length's
  // low byte in this little-endian block; 7 becomes 255.
  huge[huge.size() - 12] = '\xff';  // the string's length byte: far past the block's end
  EXPECT_EQ(plat::XSettingsString(huge, "Net/ThemeName"), "");
  std::string order = whole;
  order[0] = 'x';
  EXPECT_EQ(plat::XSettingsString(order, "Net/ThemeName"), "");
}

TEST(DesktopTheme, HighContrastNames) {
  EXPECT_TRUE(plat::IsHighContrastThemeName("HighContrast"));
  EXPECT_TRUE(plat::IsHighContrastThemeName("HighContrastInverse"));
  EXPECT_TRUE(plat::IsHighContrastThemeName("High Contrast"));
  EXPECT_FALSE(plat::IsHighContrastThemeName("Adwaita-dark"));
  EXPECT_FALSE(plat::IsHighContrastThemeName(""));
}

// The number depends on the running machine, so only a lower bound can be checked.
TEST(DesktopTheme, TheKernelVersionReads) { EXPECT_GE(plat::KernelVersionNumber(), 20000u); }

}  // namespace
