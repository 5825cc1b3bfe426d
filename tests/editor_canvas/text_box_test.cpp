// The text box through the canvas's messages and the keys of its EDIT: opening at the anchor,
// growing while typed, committing and discarding, line breaks, reopening, the clamp into the
// image and the keys the box keeps.
#include <gtest/gtest.h>

#include <string>

#include "editor/document/annot_text.h"
#include "platform/window/dialog.h"
#include "tests/editor/editor_files.h"
#include "tests/editor_canvas/canvas_fixture.h"
#include "tests/support/key_events.h"

namespace {

using canvastest::CanvasHost;
using TextBox = canvastest::LoggedTest;

RECT EditRect(const CanvasHost& h) {
  RECT r{};
  GetWindowRect(h.canvas.textEdit, &r);
  POINT tl{r.left, r.top}, br{r.right, r.bottom};
  ScreenToClient(h.canvas.hwnd, &tl);
  ScreenToClient(h.canvas.hwnd, &br);
  return RECT{tl.x, tl.y, br.x, br.y};
}

std::wstring EditText(const CanvasHost& h) {
  wchar_t buffer[256] = {};
  GetWindowTextW(h.canvas.textEdit, buffer, 256);
  return buffer;
}

void Type(const CanvasHost& h, const std::wstring& text) {
  for (wchar_t c : text) {
    const int key = (c >= L'a' && c <= L'z') ? c - 32 : c;
    testenv::SendToolkitKey(h.canvas.textEdit, key, (c >= L'A' && c <= L'Z') ? testenv::kShift : 0, c);
  }
}

void Press(const CanvasHost& h, int key, int mods = 0) { testenv::SendToolkitKey(h.canvas.textEdit, key, mods, 0); }

// An 800 × 600 image shown at 100 % in a larger canvas, the Text tool on.
struct TextHost : CanvasHost {
  TextHost() : CanvasHost(1000, 800, 800, 600) {
    canvas.SetZoomPercent(100);
    canvas.SetTool(kToolText);
  }
};

TEST_F(TextBox, ClickOpensAtTheAnchorTypingGrowsEnterCommitsOneStep) {
  TextHost h;
  h.Click(POINT{200, 150});
  ASSERT_NE(h.canvas.textEdit, nullptr);
  const RECT opened = EditRect(h);
  const POINT anchor = h.Client(POINT{200, 150});
  EXPECT_EQ(opened.left, anchor.x - 2);
  EXPECT_EQ(opened.top, anchor.y - 2);
  EXPECT_EQ(opened.right - opened.left, 80);  // 5 × the 16-pixel font, while empty
  const std::size_t steps = h.document.undo.size();
  Type(h, L"WWWWWWWW");
  EXPECT_EQ(EditText(h), L"WWWWWWWW");
  EXPECT_GT(EditRect(h).right - opened.left, 80);
  EXPECT_TRUE(h.document.annotations.empty());  // nothing reaches the document while typing
  Press(h, testenv::kKeyReturn);
  EXPECT_EQ(h.canvas.textEdit, nullptr);
  EXPECT_EQ(GetFocus(), h.canvas.hwnd);  // the canvas takes the keys again
  ASSERT_EQ(h.document.annotations.size(), 1u);
  const SAnnotation& a = h.document.annotations[0];
  EXPECT_EQ(a.kind, kToolText);
  EXPECT_EQ(a.text, L"WWWWWWWW");
  EXPECT_EQ(a.color, 0x2433EBu);
  EXPECT_EQ(a.size, 16);
  EXPECT_EQ(a.points[0].x, 200);
  EXPECT_EQ(a.points[0].y, 150);
  EXPECT_EQ(h.document.undo.size(), steps + 1);
  EXPECT_EQ(h.canvas.selected, 0);
  EXPECT_TRUE(editortest::HasMessage("[Editor] 텍스트 확정 글꼴=Segoe UI 크기=16 스타일=- 정렬=0 배경=0 길이=8"));
}

TEST_F(TextBox, CtrlEnterBreaksTheLineEscDiscardsAndReopeningShowsTheText) {
  TextHost h;
  h.Click(POINT{100, 100});
  Type(h, L"a");
  const LONG oneLine = EditRect(h).bottom - EditRect(h).top;
  Press(h, testenv::kKeyReturn, testenv::kControl);
  Type(h, L"b");
  EXPECT_EQ(EditText(h), L"a\r\nb");
  EXPECT_GT(EditRect(h).bottom - EditRect(h).top, oneLine);
  Press(h, testenv::kKeyReturn);
  ASSERT_EQ(h.document.annotations.size(), 1u);
  EXPECT_EQ(h.document.annotations[0].text, L"a\nb");
  // Esc from a new box keeps nothing.
  h.Click(POINT{400, 400});
  Type(h, L"zz");
  Press(h, testenv::kKeyEscape);
  EXPECT_EQ(h.canvas.textEdit, nullptr);
  EXPECT_EQ(h.document.annotations.size(), 1u);
  // Select, then a double click opens the text again with its two lines.
  h.canvas.SetTool(kToolSelect);
  const POINT on = h.Client(POINT{103, 106});
  SendMessageW(h.canvas.hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(on.x, on.y));
  ASSERT_NE(h.canvas.textEdit, nullptr);
  EXPECT_EQ(EditText(h), L"a\r\nb");
  EXPECT_FALSE(h.canvas.HandlesActive());
  const std::size_t steps = h.document.undo.size();
  Type(h, L"c");
  Press(h, testenv::kKeyEscape);
  EXPECT_EQ(h.document.annotations[0].text, L"a\nb");
  EXPECT_EQ(h.document.undo.size(), steps);
  // Typing and Enter change it in one step.
  SendMessageW(h.canvas.hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(on.x, on.y));
  Type(h, L"c");
  Press(h, testenv::kKeyReturn);
  EXPECT_EQ(h.document.annotations[0].text, L"a\nbc");
  EXPECT_EQ(h.document.undo.size(), steps + 1);
  ASSERT_TRUE(h.document.Undo());
  EXPECT_EQ(h.document.annotations[0].text, L"a\nb");
}

TEST_F(TextBox, ABlankTextDeletesTheTextItEdits) {
  TextHost h;
  h.Click(POINT{100, 100});
  Type(h, L"hi");
  Press(h, testenv::kKeyReturn);
  ASSERT_EQ(h.document.annotations.size(), 1u);
  h.canvas.BeginTextEdit(h.document.annotations[0].points[0], 0);
  SetWindowTextW(h.canvas.textEdit, L"   \r\n\t ");
  Press(h, testenv::kKeyReturn);
  EXPECT_TRUE(h.document.annotations.empty());
  EXPECT_TRUE(editortest::HasMessage("[Editor] 텍스트 비움 → 삭제 idx=0"));
  // A blank new text makes nothing.
  h.Click(POINT{100, 100});
  Type(h, L"   ");
  Press(h, testenv::kKeyReturn);
  EXPECT_TRUE(h.document.annotations.empty());
}

TEST_F(TextBox, ATextAtTheRightEdgeKeepsItsAnchorAndWraps) {
  TextHost h;
  h.Click(POINT{790, 500});
  Type(h, L"WWWW");
  Press(h, testenv::kKeyReturn);
  ASSERT_EQ(h.document.annotations.size(), 1u);
  const SAnnotation& a = h.document.annotations[0];
  EXPECT_EQ(a.points[0].x, 790);
  EXPECT_EQ(a.boxWidth, 10);
  const std::string line = "[Editor] 텍스트 상자 클램프 (790,500) → (790," + std::to_string(a.points[0].y) + ") 폭=10";
  EXPECT_TRUE(editortest::HasMessage(line)) << line;
}

TEST_F(TextBox, CtrlKeysOfTheEditStayInTheBox) {
  TextHost h;
  h.canvas.SetTool(kToolPen);
  h.Drag(POINT{10, 10}, POINT{50, 50});
  h.canvas.SetTool(kToolText);
  const std::size_t steps = h.document.undo.size();
  h.Click(POINT{300, 300});
  Type(h, L"ab");
  Press(h, 'Z', testenv::kControl);
  EXPECT_NE(EditText(h), L"ab");
  Press(h, 'A', testenv::kControl);
  Press(h, 'Y', testenv::kControl);
  EXPECT_EQ(h.document.undo.size(), steps);  // the document's Undo never ran
  EXPECT_EQ(h.document.annotations.size(), 1u);
  ASSERT_NE(h.canvas.textEdit, nullptr);
  // Characters of line breaks and Esc never reach the EDIT as text.
  SendMessageW(h.canvas.textEdit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"x"));
  SendMessageW(h.canvas.textEdit, EM_SETSEL, 1, 1);
  for (WPARAM c : {WPARAM{13}, WPARAM{10}, WPARAM{27}}) SendMessageW(h.canvas.textEdit, WM_CHAR, c, 1);
  EXPECT_EQ(EditText(h), L"x");
  SendMessageW(h.canvas.textEdit, WM_CHAR, 'y', 1);
  EXPECT_EQ(EditText(h), L"xy");
}

TEST_F(TextBox, AHugePasteIsCutAtTheLimit) {
  TextHost h;
  h.Click(POINT{10, 10});
  const std::wstring big(1 << 20, L'x');
  SendMessageW(h.canvas.textEdit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(big.c_str()));
  EXPECT_EQ(GetWindowTextLengthW(h.canvas.textEdit), 32767);
  Press(h, testenv::kKeyReturn);
  ASSERT_EQ(h.document.annotations.size(), 1u);
  EXPECT_EQ(h.document.annotations[0].text.size(), 32767u);
}

TEST_F(TextBox, EmojiCombiningMarksAndRightToLeftAreStoredUnchanged) {
  TextHost h;
  const std::wstring text = L"\U0001F600 e\u0301 \u05E9\u05DC\u05D5\u05DD";
  h.Click(POINT{50, 50});
  SendMessageW(h.canvas.textEdit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
  EXPECT_EQ(EditText(h), text);
  Press(h, testenv::kKeyReturn);
  ASSERT_EQ(h.document.annotations.size(), 1u);
  EXPECT_EQ(h.document.annotations[0].text, text);
}

TEST_F(TextBox, ColoursAndRestyleFollowTheStyle) {
  TextHost h;
  h.Click(POINT{50, 50});
  EXPECT_EQ(h.canvas.textBgBrush, nullptr);
  h.canvas.SetTextBgBox(true);
  EXPECT_NE(h.canvas.textBgBrush, nullptr);
  h.canvas.SetTextSize(40);
  EXPECT_EQ(h.canvas.textFontPx, 40);
  Type(h, L"a");
  Press(h, testenv::kKeyReturn);
  ASSERT_EQ(h.document.annotations.size(), 1u);
  EXPECT_EQ(h.document.annotations[0].size, 40);
  EXPECT_TRUE(h.document.annotations[0].background);
}

TEST_F(TextBox, AtTwoHundredPercentTheFontAndMarginsDouble) {
  CanvasHost h(1000, 800, 300, 200);
  h.canvas.SetZoomPercent(200);
  h.canvas.textSize = 20;
  h.canvas.SetTool(kToolText);
  h.Click(POINT{40, 30});
  ASSERT_NE(h.canvas.textEdit, nullptr);
  EXPECT_EQ(h.canvas.textFontPx, 40);
  const RECT r = EditRect(h);
  const RECT image = h.canvas.ImageRectInClient();
  EXPECT_EQ(r.left, image.left + 80 - 4);
  EXPECT_EQ(r.top, image.top + 60 - 4);
  EXPECT_EQ(SendMessageW(h.canvas.textEdit, EM_GETMARGINS, 0, 0), MAKELPARAM(4, 4));
  h.canvas.CommitTextEdit(false);
}

TEST_F(TextBox, AChangedTextThatNeedsTheClampIsOneStep) {
  TextHost h;
  h.canvas.AddTextAnnotation(POINT{700, 100}, L"W");
  ASSERT_EQ(h.document.annotations.size(), 1u);
  ASSERT_EQ(h.document.annotations[0].boxWidth, 0);
  const std::size_t steps = h.document.undo.size();
  h.canvas.BeginTextEdit(h.document.annotations[0].points[0], 0);
  SetWindowTextW(h.canvas.textEdit, L"WWWWWWWWWWWWWWWWWWWW");
  Press(h, testenv::kKeyReturn);
  EXPECT_EQ(h.document.annotations[0].boxWidth, 100);
  EXPECT_EQ(h.document.undo.size(), steps + 1);
  // The one Undo shows the text as it was, in its box as it was.
  ASSERT_TRUE(h.document.Undo());
  EXPECT_EQ(h.document.annotations[0].text, L"W");
  EXPECT_EQ(h.document.annotations[0].boxWidth, 0);
  EXPECT_EQ(h.document.undo.size(), steps);
}

TEST_F(TextBox, AHugeFontOpensAndCommits) {
  // Size 200 at scale 8, shown at 800 %: a 12,800-pixel font.
  CanvasHost h(600, 400, 12000, 60);
  ASSERT_EQ(h.canvas.StyleScale(), 8);
  h.canvas.SetZoomPercent(800);
  h.canvas.SetTextSize(200);
  h.canvas.SetTool(kToolText);
  h.canvas.BeginTextEdit(POINT{10, 10}, -1);
  ASSERT_NE(h.canvas.textEdit, nullptr);
  EXPECT_EQ(h.canvas.textFontPx, 12800);
  Type(h, L"A");
  Press(h, testenv::kKeyReturn);
  ASSERT_EQ(h.document.annotations.size(), 1u);
  EXPECT_EQ(h.document.annotations[0].size, 1600);
}

TEST(TextNewlines, Conversions) {
  struct Case {
    std::wstring in, normal, edit;
  } cases[] = {
      {L"a\r\nb", L"a\nb", L"a\r\r\nb"},
      {L"a\rb", L"a\nb", L"a\rb"},
      {L"a\nb", L"a\nb", L"a\r\nb"},
      {L"\r\n\r\n", L"\n\n", L"\r\r\n\r\r\n"},
      {L"", L"", L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(annot::NormalizeNewlines(c.in), c.normal);
    EXPECT_EQ(annot::ToEditNewlines(c.in), c.edit);
    EXPECT_EQ(annot::NormalizeNewlines(annot::ToEditNewlines(c.normal)), c.normal);
  }
}

}  // namespace
