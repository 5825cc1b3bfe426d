// The window's command and property slots through a real editor window: the item-to-action
// table, Undo and Redo following the history, Rotate, Flip with annotations burnt in, Clear
// all renumbering from the floor, Pin and commands during a save only logging, and the
// property slots' clamps, saves and the fill colour's steps.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "editor/app/editor_args.h"
#include "editor/app/host_app.h"
#include "editor/base/editor_log.h"
#include "editor/base/editor_settings.h"
#include "editor/ui/editor_window.h"
#include "tests/editor/editor_files.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_env.h"

namespace {

// Each test gets its own host app and opens a real window with Open(), then calls the window's
// slots directly and compares the document, the toolbar, the per-tool styles and the canvas, which
// have to agree. Tests that check log lines call editorlog::Close() before reading them, so
// TearDown's Close() can be the second one in a test.
class WindowCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::EnsureQtApp();
    editortest::ClearLogFolder();
    setenv("PELLAVO_EDITOR_LOG", "1", 1);
    editorlog::Start();
    // Emptied before the host is created, so that a window place, styles or a last tool stored by
    // an earlier test can't change the defaults the tests start from, such as tool 5's fill
    // opacity of 0.
    for (const wchar_t* name : {L"EditorWindowPlace", L"EditorStyles", L"EditorLastTool"}) editorsettings::WriteString(name, L"");
    EditorArgs args;
    args.lang = L"ko";
    args.themeMode = 1;
    host_ = std::make_unique<CEditorHostApp>();
    ASSERT_TRUE(host_->Create(nullptr, args));
  }
  void TearDown() override {
    // The host goes first, so whatever it still logs while shutting down comes before the log is
    // closed.
    host_.reset();
    editorlog::Close();
  }
  // A window over a w × h image whose left half is red and right half blue.
  CEditorWindow* Open(int w, int h) {
    auto image = std::make_shared<SBgraImage>();
    image->width = w;
    image->height = h;
    image->stride = 4 * w;
    // Every byte starts at 255 and the loop rewrites only blue, green and red, so the alpha byte
    // stays opaque.
    image->pixels.assign(static_cast<std::size_t>(image->stride) * static_cast<std::size_t>(h), 255);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        std::uint8_t* p = &image->pixels[static_cast<std::size_t>(y * image->stride + 4 * x)];
        const bool left = x < w / 2;
        p[0] = left ? 0 : 255;
        p[1] = 0;
        p[2] = left ? 255 : 0;
      }
    // A failed open gives nullptr, which is why each test asserts on the result before using it.
    if (!host_->OpenImageWindow(image, L"a.png")) return nullptr;
    Pump();
    return host_->WindowAt(host_->WindowCount() - 1);
  }
  static void Pump() {
    MSG msg;
    // The inner loop runs until the queue is empty; the further rounds pick up messages that
    // arrive just after that. It never waits, so work that finishes later is not covered.
    for (int round = 0; round < 3; ++round)
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
  }
  // Sets only the annotation's own number. The document's nextNumber is left alone, so a test that
  // needs it must set it itself.
  static SAnnotation Badge(int number) {
    SAnnotation a;
    a.kind = 7;
    a.number = number;
    a.points = {POINT{10, 10}};
    return a;
  }
  std::unique_ptr<CEditorHostApp> host_;
};

TEST_F(WindowCommandsTest, ToolItemsSelectTheirToolsInTheTableOrder) {
  CEditorWindow* w = Open(80, 60);
  ASSERT_NE(w, nullptr);
  const struct {
    int item, tool;
  } cases[] = {{24, 10}, {25, 9}, {12, 13}, {13, 11}, {15, 0}, {16, 1}, {17, 2}, {18, 3},
               {19, 4},  {20, 5}, {21, 6},  {22, 7},  {23, 8}};
  for (const auto& c : cases) {
    w->OnToolbarCommand(c.item);
    EXPECT_EQ(w->currentTool, c.tool) << c.item;
    EXPECT_EQ(w->toolbar.currentTool, c.tool) << c.item;
  }
  // Mosaic means Blur once the region mode is Blur.
  w->OnRegionModeChanged(true);
  // Item 16 first moves to tool 1, so the 12 below must come from item 13 itself. The same item
  // gave tool 11 in the table above, before the region mode changed.
  w->OnToolbarCommand(16);
  w->OnToolbarCommand(13);
  EXPECT_EQ(w->currentTool, 12);
}

TEST_F(WindowCommandsTest, AClickOnTheStripLogsTheItemAndRunsIt) {
  CEditorWindow* w = Open(80, 60);
  ASSERT_NE(w, nullptr);
  RECT frame{};
  GetWindowRect(w->Hwnd(), &frame);
  // Wider than the strip's preferred width, so that no item falls into the overflow and item 24
  // has a rectangle on the strip to click.
  MoveWindow(w->Hwnd(), frame.left, frame.top, w->toolbar.PreferredWidth(static_cast<int>(w->dpi)) + 80, 600, TRUE);
  Pump();
  for (int i = 0; i < 27; ++i) EXPECT_FALSE(w->toolbar.inOverflow[i]) << i;
  const RECT r = w->toolbar.itemRects[24];
  ASSERT_LT(r.left, r.right);
  const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
  // SendMessageW returns only after the toolbar has handled the message, so the tool can be
  // checked straight after the button goes up, without Pump().
  SendMessageW(w->toolbar.hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  SendMessageW(w->toolbar.hwnd, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  EXPECT_EQ(w->currentTool, 10);
  editorlog::Close();
  EXPECT_TRUE(editortest::HasMessage("[Editor] 도구바 항목 24"));
}

TEST_F(WindowCommandsTest, UndoAndRedoMoveOneStepAndTheirItemsFollow) {
  CEditorWindow* w = Open(80, 60);
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(w->toolbar.enabled[7]);
  w->OnToolbarCommand(7);  // nothing to undo: no snapshot
  EXPECT_TRUE(w->document.redo.empty());
  w->OnToolbarCommand(9);
  // The flip keeps the width at 80 and the rotation makes it 60, so the width alone tells which
  // step Undo and Redo moved over.
  w->OnToolbarCommand(11);
  EXPECT_EQ(w->document.undo.size(), 2u);
  EXPECT_TRUE(w->toolbar.enabled[7]);
  EXPECT_FALSE(w->toolbar.enabled[8]);
  w->OnToolbarCommand(7);
  EXPECT_EQ(w->document.raster.width, 80);
  EXPECT_EQ(w->document.undo.size(), 1u);
  EXPECT_EQ(w->document.redo.size(), 1u);
  EXPECT_TRUE(w->toolbar.enabled[8]);
  w->OnToolbarCommand(8);
  EXPECT_EQ(w->document.raster.width, 60);
  EXPECT_FALSE(w->toolbar.enabled[8]);
}

TEST_F(WindowCommandsTest, RotateTurnsAndFlipMirrorsWithAnnotationsBurntIn) {
  CEditorWindow* w = Open(800, 600);
  ASSERT_NE(w, nullptr);
  w->OnToolbarCommand(11);
  EXPECT_EQ(w->document.raster.width, 600);
  EXPECT_EQ(w->document.raster.height, 800);
  w->OnToolbarCommand(11);
  w->OnToolbarCommand(11);
  // Four quarter turns in all bring the picture back to 800 × 600 with red on the left again,
  // which the flip check below relies on.
  w->OnToolbarCommand(11);
  ASSERT_EQ(w->document.raster.width, 800);
  SAnnotation r;
  r.kind = 5;
  r.points = {POINT{0, 0}, POINT{100, 100}};
  w->document.AddAnnotation(r);
  w->OnToolbarCommand(9);
  // The red left half is now on the right.
  const std::uint8_t* right = &w->document.raster.pixels[static_cast<std::size_t>(300 * w->document.raster.stride + 4 * 700)];
  EXPECT_EQ(right[2], 255);
  EXPECT_EQ(right[0], 0);
  EXPECT_TRUE(w->document.annotations.empty());
  editorlog::Close();
  EXPECT_TRUE(editortest::HasMessage("[Editor] 회전 800x600 → 600x800"));
  EXPECT_TRUE(editortest::HasMessage("[Editor] 좌우 반전 800x600"));
}

TEST_F(WindowCommandsTest, ClearAllIsOneStepAndNumbersRestartAtTheFloor) {
  CEditorWindow* w = Open(80, 60);
  ASSERT_NE(w, nullptr);
  w->document.numberFloor = 4;
  for (int n = 4; n < 7; ++n) w->document.AddAnnotation(Badge(n));
  w->document.nextNumber = 7;
  // Counted after the badges are added, so the checks below measure only what Clear all and the
  // number reset add.
  const std::size_t steps = w->document.undo.size();
  // The annotations and nextNumber were changed directly on the document, so the window has to be
  // told before the toolbar's items can follow.
  w->OnDocumentChanged();
  EXPECT_TRUE(w->toolbar.enabled[26]);
  w->OnToolbarCommand(26);
  EXPECT_TRUE(w->document.annotations.empty());
  EXPECT_EQ(w->document.undo.size(), steps + 1);
  EXPECT_EQ(w->document.nextNumber, 4);
  EXPECT_EQ(w->toolbar.nextNumber, 4);
  EXPECT_FALSE(w->toolbar.enabled[26]);
  // Unlike Clear all, which returns to the floor of 4, this puts both the floor and the next
  // number back to 1, and it adds no undo step.
  w->OnNumberReset();
  EXPECT_EQ(w->document.nextNumber, 1);
  EXPECT_EQ(w->document.numberFloor, 1);
  EXPECT_EQ(w->document.undo.size(), steps + 1);
  editorlog::Close();
  EXPECT_TRUE(editortest::HasMessage("[Editor] 모두 지우기 3개"));
}

TEST_F(WindowCommandsTest, PinOnlyLogsAndCommandsDuringASaveAreIgnored) {
  CEditorWindow* w = Open(80, 60);
  ASSERT_NE(w, nullptr);
  w->OnToolbarCommand(6);
  EXPECT_TRUE(w->document.undo.empty());
  // The flag is set by hand; no save runs. A rotation let through would show as a width of 60,
  // while for item 16 the log line is the evidence.
  w->saving = true;
  w->OnToolbarCommand(11);
  w->OnToolbarCommand(16);
  w->saving = false;
  EXPECT_EQ(w->document.raster.width, 80);
  EXPECT_TRUE(w->document.undo.empty());
  editorlog::Close();
  EXPECT_TRUE(editortest::HasMessage("[Editor] 핀 — 펠라보 편집기에는 핀이 없다 (무시)"));
  EXPECT_TRUE(editortest::HasMessage("[Editor] 명령 무시 — 저장 중 (item=11)"));
  EXPECT_TRUE(editortest::HasMessage("[Editor] 명령 무시 — 저장 중 (item=16)"));
}

TEST_F(WindowCommandsTest, PropertySlotsClampStoreAndReachTheCanvas) {
  CEditorWindow* w = Open(80, 60);
  ASSERT_NE(w, nullptr);
  const struct {
    // The limits depend on the tool: 30 becomes 21 for tool 2 but 50 becomes 40 for tool 7, and 0
    // is a valid thickness there.
    int tool, given, stored;
  } thickness[] = {{2, 30, 21}, {2, 1, 4}, {7, 0, 0}, {7, 50, 40}, {10, 8, 16}, {1, 24, 24}, {1, 99, 24}};
  for (const auto& c : thickness) {
    w->SelectTool(c.tool);
    w->toolbar.thickness = c.given;  // what the slider shows when it reports
    w->OnThicknessChanged(c.given);
    EXPECT_EQ(w->styles[c.tool].thickness, c.stored) << c.tool << " " << c.given;
    // The toolbar was just given the raw value, so this holds only if the slot writes the clamped
    // one back to it.
    EXPECT_EQ(w->toolbar.thickness, c.stored) << c.tool << " " << c.given;
    EXPECT_EQ(w->canvas.strokeWidth, c.stored);
  }
  w->OnSliderReleased();
  EXPECT_EQ(w->pendingStyleSaves, 0u);
  w->SelectTool(8);
  w->OnTextSizeChanged(300);
  EXPECT_EQ(w->styles[8].textSize, 200);
  EXPECT_EQ(w->canvas.textSize, 200);
  w->OnAlignChanged(7);
  EXPECT_EQ(w->styles[8].align, 2);
  w->OnFontChanged(L"");
  EXPECT_EQ(w->styles[8].fontName, L"Segoe UI");
  w->SelectTool(1);
  w->OnColorChanged(RGB(0x2D, 0xB8, 0x4D));
  EXPECT_EQ(w->styles[1].color, RGB(0x2D, 0xB8, 0x4D));
  EXPECT_EQ(w->canvas.color, RGB(0x2D, 0xB8, 0x4D));
  // The table has 130 entries, so 130 is one past the last valid index, 129. Neither it nor -1 may
  // replace the stored 0.
  w->OnEmojiChanged(130);
  w->OnEmojiChanged(-1);
  EXPECT_EQ(w->styles[10].emojiIndex, 0);
  editorlog::Close();
  EXPECT_TRUE(editortest::HasMessage("[Editor] 이모지 인덱스 범위 밖 130 (표 130개)"));
}

TEST_F(WindowCommandsTest, AFillColourGivesAShapeWithoutFillHalfOpacityAndTextKeepsItsOwn) {
  CEditorWindow* w = Open(80, 60);
  ASSERT_NE(w, nullptr);
  w->SelectTool(5);
  ASSERT_EQ(w->styles[5].fillOpacity, 0);
  w->toolbar.fillMode = true;
  w->OnFillColorChanged(RGB(0xFF, 0x8C, 0x00));
  EXPECT_EQ(w->styles[5].fillColor, RGB(0xFF, 0x8C, 0x00));
  EXPECT_EQ(w->styles[5].fillOpacity, 128);
  EXPECT_TRUE(w->styles[5].fillSwitch);
  EXPECT_EQ(w->toolbar.fillOpacity, 128);
  // The colour change alone must have put the shape's record in the styles cache; no slider
  // release comes before this.
  const std::wstring saved = editorsettings::FindRecord(w->prefs->stylesCache, L"Rect");
  EXPECT_FALSE(saved.empty());
  w->SelectTool(8);
  // For tool 8 the colour goes to the canvas as the text background, and the opacity stays 0
  // instead of rising to 128.
  w->OnFillColorChanged(RGB(0x2D, 0xB8, 0x4D));
  EXPECT_EQ(w->styles[8].fillColor, RGB(0x2D, 0xB8, 0x4D));
  EXPECT_EQ(w->styles[8].fillOpacity, 0);
  EXPECT_EQ(w->canvas.textBgColor, RGB(0x2D, 0xB8, 0x4D));
}

}  // namespace

namespace {

TEST_F(WindowCommandsTest, AfterTheSizeBoxTheKeyboardIsBackOnTheWindow) {
  CEditorWindow* w = Open(80, 60);
  ASSERT_NE(w, nullptr);
  w->OnToolbarCommand(23);
  HWND box = w->toolbar.sizeBox;
  ASSERT_NE(box, nullptr);
  SetFocus(box);
  SetWindowTextW(box, L"300");
  // Enter commits the typed 300, which ends as 200, the same upper limit OnTextSizeChanged keeps.
  SendMessageW(box, WM_KEYDOWN, VK_RETURN, 0);
  Pump();
  EXPECT_EQ(w->styles[8].textSize, 200);
  // The window hands its focus on to its canvas, whose keys reach the window's shortcuts.
  EXPECT_NE(GetFocus(), box);
  EXPECT_TRUE(GetFocus() == w->Hwnd() || (w->canvas.hwnd && GetFocus() == w->canvas.hwnd));
}

}  // namespace

namespace {

TEST_F(WindowCommandsTest, TheFontListIsBuiltOnceTheFirstTimeTheTextOptionsShow) {
  CEditorWindow* w = Open(80, 60);
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(w->toolbar.fontListLoaded);
  // Item 23 shows the text options three times with other tools between, so a list rebuilt on each
  // showing would log three lines instead of one.
  for (int item : {23, 16, 23, 20, 23}) w->OnToolbarCommand(item);
  EXPECT_TRUE(w->toolbar.fontListLoaded);
  editorlog::Close();
  int lines = 0;
  for (const std::string& m : editortest::LogMessages()) lines += m.rfind("[Editor] 글꼴 목록 ", 0) == 0 ? 1 : 0;
  EXPECT_EQ(lines, 1);
  const std::string line = editortest::MessageStartingWith("[Editor] 글꼴 목록 ");
  // The font count and the time differ between machines, so only the fixed text around them is
  // compared.
  EXPECT_NE(line.find("개 ("), std::string::npos) << line;
  EXPECT_NE(line.find(" ms)"), std::string::npos) << line;
}

}  // namespace
