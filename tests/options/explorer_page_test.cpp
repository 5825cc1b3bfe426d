// The explorer page: what it reads from the Explorer key at each load (out-of-range values as
// their rules map them), the default rows, OK writing only what changed and logging the count,
// the fixed folder saved whatever radio is on, the theme list off under a high-contrast theme,
// and the double-click hint.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/base/regsettings.h"
#include "platform/registry/registry.h"
#include "viewer/foundation/lang.h"
#include "tests/options/options_fixture.h"
#include "tests/support/log_capture.h"

using foundation::Lang;

namespace optionstest {
namespace {

// The key lies under Software\Pellavo, the tree that the fixture's SetUp deletes, so an Explorer
// value stored by one test is gone before the next one starts.
constexpr const wchar_t* kExplorerKey = L"Software\\Pellavo\\Explorer";

// Creates the key when it is absent, so the read helpers below also work on an empty registry and
// then report a missing value, not a missing key. The caller closes the handle.
HKEY OpenExplorer() {
  HKEY key = nullptr;
  RegCreateKeyExW(HKEY_CURRENT_USER, kExplorerKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  return key;
}

void SetExplorerDword(const wchar_t* name, DWORD value) {
  HKEY key = OpenExplorer();
  plat::RegSetDword(key, name, value);
  RegCloseKey(key);
}

// True only when the value exists, is a REG_DWORD and is four bytes long; otherwise `out` keeps
// what it held. The tests use the false result to prove that a value was never written.
bool ExplorerDword(const wchar_t* name, DWORD& out) {
  HKEY key = OpenExplorer();
  std::vector<BYTE> data;
  DWORD type = 0;
  const bool ok = plat::RegGetValue(key, name, type, data) == ERROR_SUCCESS && type == REG_DWORD && data.size() == 4;
  RegCloseKey(key);
  // Joins the bytes lowest first: 70 00 00 00 in hex gives 112. The top byte is cast to DWORD
  // before its shift because a byte of 0x80 or more moved up 24 places does not fit a signed int.
  if (ok) out = static_cast<DWORD>(data[0] | data[1] << 8 | data[2] << 16) | static_cast<DWORD>(data[3]) << 24;
  return ok;
}

std::wstring ExplorerString(const wchar_t* name) {
  HKEY key = OpenExplorer();
  std::wstring text;
  plat::RegGetString(key, name, text);
  RegCloseKey(key);
  return text;
}

class ExplorerPageTest : public OptionsDialogTest {
 protected:
  // Pins an ordinary theme so that a high-contrast one in the caller's environment cannot disable
  // the theme list. It is set before the base SetUp, which starts the Qt application.
  void SetUp() override {
    const char* theme = std::getenv("GTK_THEME");
    savedTheme_ = theme ? theme : "";
    hadTheme_ = theme != nullptr;
    setenv("GTK_THEME", "Adwaita", 1);
    OptionsDialogTest::SetUp();
  }
  // Puts the variable back as it was. An unset variable is removed again, not left as an empty
  // one, which is why hadTheme_ is kept apart from the saved text.
  void TearDown() override {
    OptionsDialogTest::TearDown();
    if (hadTheme_) setenv("GTK_THEME", savedTheme_.c_str(), 1);
    else unsetenv("GTK_THEME");
  }
  std::string savedTheme_;
  bool hadTheme_ = false;
};

// Each value is stored before the dialog opens, because the page reads the Explorer key when it
// loads. Values of earlier cases stay stored, but a case looks only at the list that belongs to
// its own name.
TEST_F(ExplorerPageTest, StoredValuesReadByTheirRules) {
  struct Case {
    const wchar_t* name;
    DWORD stored;
    int list;
    int row;
  };
  // A size with no row of its own takes a nearby one: 112 shows row 0 (96 px) and 300 shows row 5.
  // Out-of-range numbers have no common fallback: 7 gives row 2 for ColorTheme but row 0 for
  // StartView.
  const Case cases[] = {
      {L"GridCellSize", 112, 1115, 0}, {L"GridCellSize", 300, 1115, 5}, {L"GridCellSize", 144, 1115, 1},
      {L"GridCellSize", 208, 1115, 3}, {L"ColorTheme", 7, 1111, 2},     {L"ColorTheme", 1, 1111, 1},
      {L"StartView", 7, 1109, 0},      {L"StartView", 3, 1109, 3},      {L"ImageDblClick", 5, 1118, 0},
      {L"ImageDblClick", 1, 1118, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << plat::WideToUtf8(c.name) << "=" << c.stored);
    SetExplorerDword(c.name, c.stored);
    Run([&](HWND d) {
      ShowRow(d, kExplorer);
      EXPECT_EQ(Selected(ShownPage(d), c.list), c.row);
    });
  }
  // These two live in different keys: StartUiMode in the product key itself, StartMode in its
  // Explorer subkey. Both are out of range here and fall back to row 0 and to radio 1105, which
  // leaves the folder field 1107 disabled.
  SetDword(L"StartUiMode", 9);
  SetExplorerDword(L"StartMode", 5);
  Run([&](HWND d) {
    ShowRow(d, kExplorer);
    HWND page = ShownPage(d);
    EXPECT_EQ(Selected(page, 1104), 0);
    EXPECT_EQ(IsDlgButtonChecked(page, 1105), BST_CHECKED);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 1107)));
  });
}

// Nothing is stored in the Explorer key here, so the page shows its defaults. The suffix must sit
// on the default row alone, and for the size list that is row 2 (160 px), the row found selected,
// not row 0.
TEST_F(ExplorerPageTest, TheDefaultRowsSaySo) {
  Run([&](HWND d) {
    ShowRow(d, kExplorer);
    HWND page = ShownPage(d);
    const std::wstring suffix = std::wstring(L" (") + Lang("Common.Default") + L")";
    EXPECT_EQ(ComboText(page, 1104, 0), Lang("Options.Explorer.StartModeLast") + suffix);
    EXPECT_EQ(ComboText(page, 1109, 0), Lang("Options.Explorer.StartViewLast") + suffix);
    EXPECT_EQ(ComboText(page, 1111, 0), Lang("Explorer.ThemeLight") + suffix);
    EXPECT_EQ(ComboText(page, 1111, 1), Lang("Explorer.ThemeDark"));
    EXPECT_EQ(ComboText(page, 1115, 0), L"96 px");
    EXPECT_EQ(ComboText(page, 1115, 2), L"160 px" + suffix);
    EXPECT_EQ(ComboText(page, 1118, 0), Lang("Menu.ListView") + suffix);
    EXPECT_EQ(Selected(page, 1115), 2);
    EXPECT_EQ(IsDlgButtonChecked(page, 1112), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(page, 1117), BST_UNCHECKED);
  });
}

TEST_F(ExplorerPageTest, OkWritesOnlyWhatChangedAndCountsIt) {
  SetExplorerDword(L"GridCellSize", 112);
  {
    // The inner block ends this capture before the second one begins, so each count is looked for
    // only in the log of its own save.
    LogCapture log;
    Run([&](HWND d) {
      ShowRow(d, kExplorer);
      Ok(d);
    });
    EXPECT_TRUE(log.Has("explorer page saved changed=0")) << log.Text();
  }
  DWORD v = 0;
  // 112 is shown as the 96 px row. Had OK written back what the list shows, the stored value would
  // now be 96.
  ASSERT_TRUE(ExplorerDword(L"GridCellSize", v));
  EXPECT_EQ(v, 112u) << "a size shown as its nearest is not rewritten unchanged";
  // Settings left at their defaults stay absent from the registry; OK does not fill them in.
  EXPECT_FALSE(ExplorerDword(L"ColorTheme", v));
  EXPECT_FALSE(HasValue(L"StartUiMode"));

  LogCapture log;
  Run([&](HWND d) {
    ShowRow(d, kExplorer);
    HWND page = ShownPage(d);
    // Five edits make the expected count: size row 4 (224), theme row 1, StartUiMode row 2, the
    // info line box switched off, and the folder text. The start radio is not touched, so
    // StartMode is neither counted nor written.
    Pick(page, 1115, 4);
    Pick(page, 1111, 1);
    Pick(page, 1104, 2);
    Click(page, 1116);
    // The fixed folder is kept though the last folder is the one chosen.
    Type(page, 1107, (std::wstring(L"/pictures/") + std::wstring(1100, L'x')).c_str());
    EXPECT_EQ(IsDlgButtonChecked(page, 1105), BST_CHECKED);
    Ok(d);
  });
  EXPECT_TRUE(log.Has("explorer page saved changed=5")) << log.Text();
  ASSERT_TRUE(ExplorerDword(L"GridCellSize", v));
  EXPECT_EQ(v, 224u);
  ASSERT_TRUE(ExplorerDword(L"ColorTheme", v));
  EXPECT_EQ(v, 1u);
  ASSERT_TRUE(ExplorerDword(L"GridInfoLine", v));
  EXPECT_EQ(v, 0u);
  EXPECT_EQ(DwordValue(L"StartUiMode"), 2u);
  EXPECT_FALSE(ExplorerDword(L"StartMode", v));
  // 1110 characters were typed, the ten of the prefix and 1100 more. The stored text keeps the
  // prefix and the first 1013 of the others, so the cut is made at the end.
  const std::wstring folder = ExplorerString(L"StartFolder");
  EXPECT_EQ(folder.size(), 1023u) << "the folder field holds at most 1023 characters";
  EXPECT_EQ(folder.substr(0, 10), L"/pictures/");
}

TEST_F(ExplorerPageTest, AHighContrastThemeLocksTheColourTheme) {
  // Replaces the theme that SetUp pinned, before the dialog opens; TearDown restores the caller's
  // own.
  setenv("GTK_THEME", "HighContrast", 1);
  LogCapture log;
  Run([&](HWND d) {
    ShowRow(d, kExplorer);
    HWND page = ShownPage(d);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 1111)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 1110)));
    // The messages of Pick reach the list even though it is disabled, as no mouse or keyboard is
    // involved. So this also checks that saving ignores the row of a locked list, not only that
    // the list looks locked.
    Pick(page, 1111, 1);
    Ok(d);
  });
  DWORD v = 0;
  EXPECT_FALSE(ExplorerDword(L"ColorTheme", v));
  EXPECT_TRUE(log.Has("explorer page saved changed=0")) << log.Text();
}

TEST_F(ExplorerPageTest, TheHintFollowsTheChoiceAndThePendingDoubleClick) {
  settings.values.MouseDoubleAction = 99;  // beyond the table: its first action is named
  Run([&](HWND d) {
    ShowRow(d, kExplorer);
    HWND page = ShownPage(d);
    // With the default choice the hint is the general text. Only row 2 makes it name the viewer's
    // current double-click action, as the next lines check.
    EXPECT_EQ(TextOf(page, 1119), Lang("Options.Explorer.DblHint"));
    Pick(page, 1118, 2);
    const std::wstring prefix = std::wstring(Lang("Options.Explorer.DblNowPrefix")) + L" ";
    EXPECT_EQ(TextOf(page, 1119), prefix + Lang("Options.Mouse.ActNone") + L")");
    ShowRow(d, kMouse);
    // The mouse page's pick is still unsaved when the explorer page is shown again, so the hint
    // has to come from the pending choice and be rebuilt on each showing.
    Pick(ShownPage(d), 1074, 3);
    ShowRow(d, kExplorer);
    EXPECT_EQ(TextOf(ShownPage(d), 1119), prefix + Lang("Options.Mouse.ActFullscreen") + L")");
    Click(ShownPage(d), 1106);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(ShownPage(d), 1107)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(ShownPage(d), 1108)));
    Cancel(d);
  });
}

}  // namespace
}  // namespace optionstest
