// The chrome's state dump through the frame's test command: written whole with its byte-order
// mark, the groups of the state, the menus and dropdowns as they fill, the image toolbar's
// fourteen slots, and texts kept on their line.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/text/text.h"
#include "platform/window/menu.h"
#include "tests/support/dump_value.h"
#include "tests/support/log_capture.h"
#include "tests/window/explorer_chrome/chrome_fixture.h"
#include "viewer/explorer/chrome/chrome_dump.h"
#include "viewer/explorer/chrome/chrome_state.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/explorer/pane/pane_lists.h"

using views::UiState;

namespace {

using chrometest::ChromeTest;
using explorer::Chrome;

// Read in binary so that the byte-order mark and line ends arrive unchanged. A file that cannot be
// opened gives an empty string, which the size check in the image test catches.
std::string ReadDump() {
  std::ifstream f(plat::PathToOs(explorer::TempFilePath(L"xq-uimode-chrome.txt")), std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

using testtext::DumpValue;

TEST_F(ChromeTest, TheDumpWritesEveryGroupOfTheImageState) {
  ASSERT_TRUE(AttachAs(UiState::Image));
  Size(1600, 600);
  // Clears a partial file left by an earlier run; the result is ignored, since usually there is
  // none.
  std::remove((plat::PathToOs(explorer::TempFilePath(L"xq-uimode-chrome.txt")) + ".part").c_str());
  LogCapture log;
  explorer::HandleTestCommand(*ctx, 5, 0);
  const std::string dump = ReadDump();
  ASSERT_GE(dump.size(), 3u);
  EXPECT_EQ(dump.substr(0, 3), "\xEF\xBB\xBF");
  // The text starts after the three bytes of the mark, and "frame=1" with its line end is eight
  // characters.
  EXPECT_EQ(dump.substr(3, 8), "frame=1\n");
  EXPECT_EQ(DumpValue(dump, "state"), "1");
  EXPECT_EQ(DumpValue(dump, "bands"), "0,62,24");
  EXPECT_EQ(DumpValue(dump, "theme.uahSwitch"), "1");
  EXPECT_EQ(DumpValue(dump, "menu.count"), "7");
  EXPECT_EQ(DumpValue(dump, "menubar"), "1");
  for (const char* key : {"popup.0", "popup.1", "popup.2", "popup.3", "popup.5", "popup.6", "ctx", "dd.more", "dd.info"})
    EXPECT_NE(DumpValue(dump, key), "<none>") << key;
  EXPECT_EQ(DumpValue(dump, "dd.style"), "<none>");
  EXPECT_NE(DumpValue(dump, "sample.tbar"), "<none>");
  EXPECT_EQ(DumpValue(dump, "sample.menubar"), "<none>");  // light: the bar keeps the desktop's look
  // Fourteen slots, separators at 3, 6 and 12.
  std::string buttons = DumpValue(dump, "tb.main");
  std::vector<std::string> slots;
  // Cuts off one piece per semicolon. Text after the last semicolon would not be counted, so
  // fourteen slots means fourteen terminators.
  for (size_t p = 0; (p = buttons.find(';')) != std::string::npos; buttons.erase(0, p + 1)) slots.push_back(buttons.substr(0, p));
  ASSERT_EQ(slots.size(), 14u);
  // Compares both ways: a separator at any other index fails just as a button at 3, 6 or 12 does.
  for (size_t i = 0; i < slots.size(); ++i) EXPECT_EQ(slots[i] == "sep", i == 3 || i == 6 || i == 12) << i;
  EXPECT_NE(DumpValue(dump, "split.zone.39006"), "<none>");
  EXPECT_TRUE(log.Has("chrome dump written state=1 dark=0 labels=1 chevron=0 hidden=0"));
}

TEST_F(ChromeTest, TheListDumpHasTheViewStyleMenuAndTheSlider) {
  ASSERT_TRUE(AttachAs(UiState::List));
  Size(1600, 600);
  explorer::SetColorTheme(1, ctx.get());
  explorer::HandleTestCommand(*ctx, 5, 0);
  const std::string dump = ReadDump();
  EXPECT_EQ(DumpValue(dump, "state"), "0");
  EXPECT_EQ(DumpValue(dump, "bands"), "38,62,24");
  EXPECT_NE(DumpValue(dump, "dd.style"), "<none>");
  EXPECT_EQ(DumpValue(dump, "dd.info"), "<none>");
  EXPECT_EQ(DumpValue(dump, "sizeSlider.visible"), "1");
  EXPECT_EQ(DumpValue(dump, "theme.uah"), "1");
  EXPECT_NE(DumpValue(dump, "sample.menubar"), "<none>");
  EXPECT_NE(DumpValue(dump, "sample.addr"), "<none>");
  // The sample's colour is what follows its last comma, and it must equal the palette's chrome
  // colour.
  EXPECT_EQ(DumpValue(dump, "palette.chrome"), DumpValue(dump, "sample.menubar").substr(DumpValue(dump, "sample.menubar").rfind(',') + 1));
}

TEST(ChromeDumpText, MenuTextsKeepToTheirLine) {
  HMENU m = CreatePopupMenu();
  // The first tab divides the label from the shortcut. The line break and the second tab would
  // split the record, so they are expected as the two characters \n and \t.
  AppendMenuW(m, MF_STRING, 7, L"Two\nlines\tCtrl+X\textra");
  AppendMenuW(m, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(m, MF_STRING | MF_GRAYED | MF_CHECKED, 8, std::wstring(10000, L'w').c_str());
  char* buffer = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&buffer, &size);
  explorer::DumpMenuItems(f, m, "menu");
  // The stream's buffer and size are settled only once it is flushed or closed. The buffer then
  // belongs to the caller, so it is copied into text before being freed.
  std::fclose(f);
  const std::string text(buffer, size);
  std::free(buffer);
  DestroyMenu(m);
  const size_t first = text.find('\n');
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(text.substr(0, first), "menu=7\tTwo\\nlines\tCtrl+X\\textra\t\t1\t0\t0");
  const std::string second = text.substr(first + 1);
  // The 10000 letters are cut to 511. This is all that follows the first line, so the separator
  // between the items wrote nothing. The 0 and 1 after the tabs are the greyed and checked states.
  EXPECT_EQ(second, "menu=8\t" + std::string(511, 'w') + "\t\t\t0\t1\t0\n");
}

}  // namespace
