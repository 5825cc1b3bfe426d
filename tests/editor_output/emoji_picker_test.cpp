// The emoji picker: its stored tab, the search, keys, scrolling, hit tests and the choice.
#include <gtest/gtest.h>

#include "editor/base/editor_settings.h"
#include "editor/ui/emoji/emoji_picker.h"
#include "editor/ui/emoji/emoji_table.h"
#include "platform/window/vkeys.h"
#include "tests/support/qt_app.h"

namespace {

struct Listener : CEmojiPickerListener {
  std::vector<int> picked;
  void OnEmojiPicked(int index) override { picked.push_back(index); }
};

DWORD Category() {
  DWORD v = 99;
  editorsettings::ReadDword(L"EmojiCategory", v);
  return v;
}

class PickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::EnsureQtApp();
    theme_.dark = true;
  }
  void Open(EmojiPicker& picker, DWORD stored) {
    editorsettings::WriteDword(L"EmojiCategory", stored);
    ASSERT_TRUE(picker.Create(nullptr, nullptr, &theme_, &listener_));
    picker.ShowAt(RECT{100, 100, 130, 130}, 3, 96);
  }
  EditorTheme theme_;
  Listener listener_;
};

}  // namespace

TEST_F(PickerTest, OpensOnTheStoredTabAndStoresCategoryPlusOne) {
  struct Case {
    DWORD stored;
    int category;
  };
  for (const Case& c : {Case{0, -1}, Case{1, 0}, Case{9, -1}, Case{3, 2}}) {
    EmojiPicker picker;
    Open(picker, c.stored);
    EXPECT_EQ(picker.category, c.category) << c.stored;
  }
  EmojiPicker picker;
  Open(picker, 0);
  picker.SetCategory(0);
  EXPECT_EQ(Category(), 1u);
  editorsettings::WriteDword(L"EmojiCategory", 77);
  picker.SetCategory(0);  // the same tab again: nothing written, filtered again
  EXPECT_EQ(Category(), 77u);
  picker.SetCategory(7);  // outside -1..6: ignored
  EXPECT_EQ(picker.category, 0);
  EmojiPicker none;
  EXPECT_FALSE(none.Create(nullptr, nullptr, nullptr, nullptr));
}

TEST_F(PickerTest, SearchingGreenAndEnterPlacesTheGreenHeartFirstInTheRecentList) {
  EmojiPicker picker;
  Open(picker, 0);
  ASSERT_EQ(picker.results.size(), 130u);
  picker.OnSearchChanged(L"green");
  EXPECT_EQ(picker.results, std::vector<int>({80, 103}));
  EXPECT_TRUE(picker.HandleKey(VK_RETURN, true));
  ASSERT_EQ(listener_.picked, std::vector<int>({80}));
  EXPECT_EQ(picker.currentEmoji, 80);
  EXPECT_FALSE(IsWindowVisible(picker.hwnd));
  std::wstring stored;
  editorsettings::ReadString(L"EmojiRecent", stored);
  EXPECT_EQ(stored.rfind(emoji::kTable[80].glyph, 0), 0u);
  // The next show starts with an empty search.
  picker.ShowAt(RECT{0, 0, 10, 10}, 80, 96);
  EXPECT_TRUE(picker.query.empty());
  EXPECT_EQ(picker.results.size(), 130u);
  picker.OnSearchChanged(L"nothing at all");
  EXPECT_TRUE(picker.results.empty());
  EXPECT_TRUE(picker.HandleKey(VK_DOWN, false));  // consumed, nothing to move
}

TEST_F(PickerTest, KeysMoveTheSelectionAndScrollItIntoView) {
  EmojiPicker picker;
  Open(picker, 0);
  ASSERT_EQ(picker.TotalRows(), 17);
  EXPECT_TRUE(picker.HandleKey(VK_NEXT, false));
  EXPECT_EQ(picker.selection, 40);
  EXPECT_EQ(picker.topRow, 1);  // row 5 is the bottom row
  EXPECT_TRUE(picker.HandleKey(VK_END, false));
  EXPECT_EQ(picker.selection, 129);
  EXPECT_EQ(picker.topRow, 12);  // rows 12..16
  EXPECT_FALSE(picker.HandleKey(VK_HOME, true));  // the search box keeps Home without Ctrl
  EXPECT_TRUE(picker.HandleKey(VK_HOME, false));
  EXPECT_EQ(picker.selection, 0);
  EXPECT_EQ(picker.topRow, 0);
  EXPECT_TRUE(picker.HandleKey(VK_UP, false));
  EXPECT_EQ(picker.selection, 0);
  EXPECT_TRUE(picker.HandleKey(VK_RIGHT, false));
  EXPECT_TRUE(picker.HandleKey(VK_DOWN, false));
  EXPECT_EQ(picker.selection, 9);
  EXPECT_FALSE(picker.HandleKey('A', false));
}

TEST_F(PickerTest, TheWheelScrollsByWholeNotchesAndHitTestsFollow) {
  EmojiPicker picker;
  Open(picker, 0);
  picker.OnWheel(-60);
  EXPECT_EQ(picker.topRow, 0);
  picker.OnWheel(-60);
  EXPECT_EQ(picker.topRow, 1);
  picker.OnWheel(-240);
  EXPECT_EQ(picker.topRow, 3);
  EXPECT_EQ(picker.selection, 24);  // moved into the view, column kept
  picker.OnWheel(120);
  EXPECT_EQ(picker.topRow, 2);
  const RECT g = picker.gridRect;
  EXPECT_EQ(g.right - g.left, 320);
  EXPECT_EQ(picker.CellAt(POINT{g.left + 1, g.top + 1}), 16);
  EXPECT_EQ(picker.CellAt(POINT{g.left + 45, g.top + 85}), 33);
  EXPECT_EQ(picker.CellAt(POINT{g.left - 1, g.top + 1}), -1);
  EXPECT_EQ(picker.TabAt(POINT{picker.tabRects[1].left + 1, picker.tabRects[1].top + 1}), 0);
  EXPECT_EQ(picker.TabAt(POINT{picker.tabRects[0].left + 1, picker.tabRects[0].top + 1}), -1);
  EXPECT_EQ(picker.TabAt(POINT{0, 0}), -2);
  picker.ScrollTo(99);
  EXPECT_EQ(picker.topRow, 12);
  InvalidateRect(picker.hwnd, nullptr, FALSE);
  UpdateWindow(picker.hwnd);  // a scrolled grid with its emoji paints
}
