/*
 * Checks that dialog texts, captions, fonts and colours follow the chosen language. A table links
 * each dialog's controls to text keys: a control with a real id is found by that id, one with id
 * -1 by its original template text. The fixture starts in built-in Korean with an English file at
 * hand, so a test can localize a window, switch and localize it again. Plain static windows stand
 * in for dialogs and their controls.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include "platform/text/text.h"
#include "platform/window/window.h"
#include "tests/foundation/test_registry.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_env.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/relocalize.h"
#include "viewer/foundation/relocalize_font.h"

using foundation::DialogCtlColor;
using foundation::Lang;

namespace {

namespace fs = std::filesystem;

std::wstring Text(HWND hwnd) {
  wchar_t buf[600];
  GetWindowTextW(hwnd, buf, 600);
  return buf;
}

HWND Child(HWND parent, int id, const wchar_t* text) {
  return CreateWindowExW(0, L"STATIC", text, WS_CHILD, 0, 0, 10, 10, parent,
                         reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr, nullptr);
}

// Korean (built in) first, English from the shipped file after a switch.
class Relocalize : public ::testing::Test {
 protected:
  // The Qt application must exist before any window is made. The English file and the stored ko
  // have to be in place before Initialize, which otherwise could neither offer English later nor
  // be sure to start in Korean.
  void SetUp() override {
    testenv::EnsureQtApp();
    const std::string folder = testenv::MakeTempDir("reloc-lang");
    fs::copy_file(fs::path(PELLAVO_SOURCE_DIR) / "resources/Language/en.ini", fs::path(folder) / "en.ini");
    testreg::SetString(L"Language", L"ko");
    foundation::ResetForTesting(plat::Utf8ToWide(folder));
    foundation::Initialize();
    ASSERT_EQ(foundation::CurrentId(), L"ko");
    dialog_ = CreateWindowExW(0, L"STATIC", L"template caption", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr,
                              nullptr, nullptr, nullptr);
    ASSERT_NE(dialog_, nullptr);
  }
  void TearDown() override {
    DestroyWindow(dialog_);
    testreg::Delete(L"Language");
    foundation::ResetForTesting(L"");
  }
  HWND dialog_ = nullptr;
};

// Looks only at rows with control id -1, since those are matched by template text. The dialog must
// have a table, as the result of the search is used unchecked.
const wchar_t* TemplateOf(int dialogId, const wchar_t* key) {
  const foundation::DialogTextTable* t = foundation::FindDialogTable(dialogId);
  for (size_t i = 0; i < t->count; ++i) {
    if (std::wstring(t->rows[i].key) == key && t->rows[i].controlId == -1)
      return foundation::TemplateTextOf(t->rows[i]);
  }
  return L"<none>";
}

}  // namespace

TEST(DialogTable, ShapeAndTemplateTexts) {
  size_t count = 0;
  const foundation::DialogTextTable* tables = foundation::DialogTables(&count);
  ASSERT_EQ(count, 28u);
  size_t rows = 0;
  for (size_t d = 0; d < count; ++d) {
    rows += tables[d].count;
    // A fresh set for each dialog: the same template text may occur in two dialogs, but not twice
    // in one.
    std::set<std::wstring> templates;
    for (size_t i = 0; i < tables[d].count; ++i) {
      const foundation::DialogTextRow& row = tables[d].rows[i];
      if (row.controlId != -1) continue;
      const std::wstring text = foundation::TemplateTextOf(row);
      // Two labels of one dialog with the same template text could not be told apart.
      EXPECT_FALSE(text.empty()) << plat::WideToUtf8(row.key);
      EXPECT_TRUE(templates.insert(text).second) << tables[d].dialogId << " " << plat::WideToUtf8(row.key);
    }
  }
  // Fixed totals catch a row lost or added by accident, so an intended change to the table has to
  // update them.
  EXPECT_EQ(rows, 295u);
  EXPECT_EQ(foundation::FindDialogTable(213), nullptr);
  EXPECT_EQ(foundation::FindDialogTable(205)->count, 46u);
}

TEST_F(Relocalize, TextsFollowEveryLanguageSwitch) {
  HWND remember = Child(dialog_, 1019, L"template");
  HWND group = Child(dialog_, -1, TemplateOf(131, L"Options.General.WindowGroup"));
  // 0xFFFF is -1 cut to 16 bits, and a control that reports its id this way must be treated as one
  // without an id.
  HWND hint = Child(dialog_, 0xFFFF, TemplateOf(131, L"Options.General.LanguageHint"));
  HWND unknown = Child(dialog_, -1, L"no such template");
  HWND empty = Child(dialog_, -1, L"");
  HWND otherId = Child(dialog_, 4242, TemplateOf(131, L"Options.General.LanguageGroup"));

  foundation::LocalizeDialog(dialog_, 131);
  // The first pass replaces the template texts, so group and hint can no longer be found by them.
  // The key stored as a window property lets the second pass, after the switch, find them again.
  EXPECT_EQ(Text(remember), Lang(L"Options.General.RememberWindowPos"));
  EXPECT_EQ(Text(group), L"창");
  EXPECT_NE(GetPropW(group, foundation::kLangKeyProperty), nullptr);
  EXPECT_NE(GetPropW(hint, foundation::kLangKeyProperty), nullptr);
  EXPECT_EQ(GetPropW(unknown, foundation::kLangKeyProperty), nullptr);
  EXPECT_EQ(Text(dialog_), L"template caption");  // 131 has no caption row

  ASSERT_TRUE(foundation::SetLanguage(L"en"));
  foundation::LocalizeDialog(dialog_, 131);
  EXPECT_EQ(Text(remember), L"Remember the window position");
  EXPECT_EQ(Text(group), L"Window");  // found again through its property
  EXPECT_EQ(Text(hint), L"A new language applies at once.");
  EXPECT_EQ(Text(unknown), L"no such template");
  EXPECT_EQ(Text(empty), L"");
  EXPECT_EQ(Text(otherId), TemplateOf(131, L"Options.General.LanguageGroup"));  // not a -1 control
}

TEST_F(Relocalize, CaptionAndUnknownDialog) {
  // Dialog 213 has no table, so neither its caption nor its font is touched; 210 has one and gets
  // both.
  foundation::LocalizeDialog(dialog_, 213);
  EXPECT_EQ(Text(dialog_), L"template caption");
  EXPECT_EQ(GetPropW(dialog_, foundation::kLangFontProperty), nullptr);
  foundation::LocalizeDialog(dialog_, 210);
  EXPECT_EQ(Text(dialog_), Lang(L"Cmd.AboutTitle"));
  EXPECT_NE(GetPropW(dialog_, foundation::kLangFontProperty), nullptr);
  foundation::LocalizeDialog(nullptr, 210);  // no window: nothing happens
}

TEST_F(Relocalize, FontsAreSharedAndNotRecreated) {
  HWND second = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                nullptr);
  foundation::ApplyFont(dialog_);
  const size_t fonts = foundation::FontCacheSize();
  HANDLE first = GetPropW(dialog_, foundation::kLangFontProperty);
  ASSERT_NE(first, nullptr);
  // Neither a repeated call nor a second window may add to the cache; both windows end up with the
  // same handle.
  foundation::ApplyFont(dialog_);
  foundation::ApplyFont(second);
  EXPECT_EQ(foundation::FontCacheSize(), fonts);
  EXPECT_EQ(GetPropW(second, foundation::kLangFontProperty), first);
  const foundation::UiFont* font = foundation::FontFromHandle(first);
  ASSERT_NE(font, nullptr);
  EXPECT_STREQ(font->description.lfFaceName, L"맑은 고딕");
  // A negative height asks for the character height, without internal leading, rather than the
  // cell height.
  EXPECT_EQ(font->description.lfHeight, -12);
  // The description keeps the requested face name, while family is the installed font that
  // replaces it, so this check needs that font on the machine.
  EXPECT_EQ(font->family, L"Noto Sans CJK KR");  // fonts-noto-cjk
  DestroyWindow(second);
}

TEST(DialogColours, OnlyButtonsDialogsAndStatics) {
  // All three accepted codes return one shared brush, and asking again must not create another.
  // The codes in the last loop get none.
  HBRUSH brush = DialogCtlColor(0x0138, nullptr);
  ASSERT_NE(brush, nullptr);
  EXPECT_EQ(DialogCtlColor(0x0138, nullptr), brush);
  EXPECT_EQ(DialogCtlColor(0x0135, nullptr), brush);
  EXPECT_EQ(DialogCtlColor(0x0136, nullptr), brush);
  COLORREF colour = 0;
  ASSERT_TRUE(plat::BrushColor(brush, colour));
  EXPECT_EQ(colour, RGB(245, 245, 250));
  for (UINT other : {0x0133u, 0x0134u, 0x0137u, 0x0132u, 0x0111u}) EXPECT_EQ(DialogCtlColor(other, nullptr), nullptr);
}
