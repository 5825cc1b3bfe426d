// The property bar's emoji through a real editor window: the cells and the size preview show
// colour glyphs, a cell and the picker behind "more" both give the canvas its emoji and make it
// the most recent one, and a second press on "more" closes the picker.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/app/editor_args.h"
#include "editor/app/host_app.h"
#include "editor/base/editor_log.h"
#include "editor/base/editor_settings.h"
#include "editor/ui/editor_window.h"
#include "editor/ui/emoji/emoji_table.h"
#include "platform/window/font_families.h"
#include "platform/window/resources.h"
#include "tests/editor/editor_files.h"
#include "tests/support/qt_app.h"

namespace {

class ToolbarEmojiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::EnsureQtApp();
    editortest::ClearLogFolder();
    setenv("PELLAVO_EDITOR_LOG", "1", 1);
    editorlog::Start();
    for (const wchar_t* name : {L"EditorWindowPlace", L"EditorStyles", L"EditorLastTool", L"EmojiRecent"})
      editorsettings::WriteString(name, L"");
    editorsettings::WriteDword(L"EmojiCategory", 0);
    EditorArgs args;
    args.lang = L"ko";
    args.themeMode = 1;
    host_ = std::make_unique<CEditorHostApp>();
    ASSERT_TRUE(host_->Create(nullptr, args));
    auto image = std::make_shared<SBgraImage>();
    image->width = image->height = 64;
    image->stride = 4 * 64;
    image->pixels.assign(static_cast<std::size_t>(image->stride) * 64, 255);
    ASSERT_TRUE(host_->OpenImageWindow(image, L"a.png"));
    Pump();
    w_ = host_->WindowAt(host_->WindowCount() - 1);
    ASSERT_NE(w_, nullptr);
    RECT frame{};
    GetWindowRect(w_->Hwnd(), &frame);
    MoveWindow(w_->Hwnd(), frame.left, frame.top, w_->toolbar.PreferredWidth(static_cast<int>(w_->dpi)) + 80, 600, TRUE);
    w_->SelectTool(10);
    Pump();
  }
  void TearDown() override {
    host_.reset();
    editorlog::Close();
  }
  static void Pump() {
    MSG msg;
    for (int round = 0; round < 3; ++round)
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
  }
  static void Click(HWND hwnd, const RECT& r) {
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(hwnd, WM_LBUTTONUP, 0, at);
  }
  // Pixels of the rectangle whose channels differ widely: an emoji's colours, not the band's
  // greys or the pale selection fill.
  int ColouredIn(const RECT& r) {
    std::vector<std::uint32_t> pixels;
    int width = 0, height = 0;
    EXPECT_TRUE(plat::GrabWindowPixels(w_->toolbar.hwnd, pixels, width, height));
    int count = 0;
    for (int y = std::max(0, static_cast<int>(r.top)); y < std::min(height, static_cast<int>(r.bottom)); ++y)
      for (int x = std::max(0, static_cast<int>(r.left)); x < std::min(width, static_cast<int>(r.right)); ++x) {
        const std::uint32_t p = pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
        const int b = p & 0xFF, g = (p >> 8) & 0xFF, red = (p >> 16) & 0xFF;
        if (std::max({red, g, b}) - std::min({red, g, b}) > 80) ++count;
      }
    return count;
  }
  // A cell less its frame: only the glyph lies there.
  static RECT Inside(const RECT& cell) { return RECT{cell.left + 4, cell.top + 4, cell.right - 4, cell.bottom - 4}; }
  static std::wstring FirstRecent() {
    std::vector<std::wstring> stored;
    editorsettings::LoadEmojiRecent(stored);
    return stored.empty() ? std::wstring() : stored.front();
  }
  std::unique_ptr<CEditorHostApp> host_;
  CEditorWindow* w_ = nullptr;
};

TEST_F(ToolbarEmojiTest, TheCellsAndThePreviewShowColourGlyphs) {
  ASSERT_TRUE(plat::FontFamilyInstalled(L"Noto Color Emoji")) << "the colour emoji font comes with fonts-noto-color-emoji";
  const SPropBarRects& r = w_->toolbar.prop;
  ASSERT_LT(r.emoji[15].left, r.emoji[15].right);
  // Cells 1, 9 and 15 do not hold the current emoji, so nothing but the glyph can colour them.
  for (int cell : {1, 9, 15}) EXPECT_GT(ColouredIn(Inside(r.emoji[cell])), 20) << cell;
  EXPECT_GT(ColouredIn(r.preview), 20);
  // A current emoji beyond the cells shows in the first one.
  w_->toolbar.emojiIndex = 100;  // the red circle
  w_->toolbar.RepaintPropertyBar();
  Pump();
  EXPECT_GT(ColouredIn(Inside(r.emoji[0])), 40);
}

TEST_F(ToolbarEmojiTest, ACellAndThePickerGiveTheCanvasItsEmojiAndMakeItRecent) {
  CEditorToolbar& bar = w_->toolbar;
  Click(bar.hwnd, bar.prop.emoji[3]);
  EXPECT_EQ(bar.emojiIndex, 3);
  EXPECT_EQ(w_->styles[10].emojiIndex, 3);
  EXPECT_EQ(w_->canvas.emojiText, std::wstring(emoji::kTable[3].glyph));
  EXPECT_EQ(FirstRecent(), std::wstring(emoji::kTable[3].glyph));

  ASSERT_NE(bar.picker, nullptr);
  Click(bar.hwnd, bar.prop.emojiMore);
  ASSERT_TRUE(bar.EmojiPickerVisible());
  EXPECT_EQ(bar.picker->currentEmoji, 3);
  ASSERT_EQ(bar.picker->results.size(), emoji::kCount);
  // The eleventh cell of the grid, row 1: row 10 of the table.
  const RECT& g = bar.picker->gridRect;
  const int cell = (g.right - g.left) / 8;
  const LPARAM at = MAKELPARAM(g.left + 2 * cell + cell / 2, g.top + cell + cell / 2);
  SendMessageW(bar.picker->hwnd, WM_MOUSEMOVE, 0, at);
  SendMessageW(bar.picker->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(bar.picker->hwnd, WM_LBUTTONUP, 0, at);
  EXPECT_FALSE(bar.EmojiPickerVisible());
  EXPECT_EQ(bar.emojiIndex, 10);
  EXPECT_EQ(w_->styles[10].emojiIndex, 10);
  EXPECT_EQ(w_->canvas.emojiText, std::wstring(emoji::kTable[10].glyph));
  EXPECT_EQ(FirstRecent(), std::wstring(emoji::kTable[10].glyph));
  ASSERT_GE(emoji::RecentIndexes().size(), 2u);
  EXPECT_EQ(emoji::RecentIndexes()[0], 10);
  EXPECT_EQ(emoji::RecentIndexes()[1], 3);

  // A press on "more" while the picker is shown only closes it.
  Click(bar.hwnd, bar.prop.emojiMore);
  ASSERT_TRUE(bar.EmojiPickerVisible());
  const LPARAM more = MAKELPARAM((bar.prop.emojiMore.left + bar.prop.emojiMore.right) / 2, (bar.prop.emojiMore.top + bar.prop.emojiMore.bottom) / 2);
  SendMessageW(bar.hwnd, WM_LBUTTONDOWN, MK_LBUTTON, more);
  EXPECT_FALSE(bar.EmojiPickerVisible());
  SendMessageW(bar.hwnd, WM_LBUTTONUP, 0, more);
  EXPECT_FALSE(bar.EmojiPickerVisible());
  // Leaving the Emoji tool closes it too.
  Click(bar.hwnd, bar.prop.emojiMore);
  ASSERT_TRUE(bar.EmojiPickerVisible());
  w_->SelectTool(1);
  EXPECT_FALSE(bar.EmojiPickerVisible());
  editorlog::Close();
  EXPECT_TRUE(editortest::HasMessage("[Editor] 이모지 3"));
  EXPECT_TRUE(editortest::HasMessage("[Editor] 이모지 10"));
}

}  // namespace
