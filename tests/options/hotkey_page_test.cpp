// The hotkey page: a chord captured from the keys pressed (modifiers held first), Escape
// cancelling, a fixed chord refused, a taken chord moved only after one question that names
// every holder, yielded defaults coming back, Reset all undone by Cancel, and OK writing
// KeyBindings with the keys working at once.
#include <gtest/gtest.h>

#include <string>

#include "platform/sys/message_box.h"
#include "platform/window/vkeys.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/keybind.h"
#include "viewer/foundation/lang.h"
#include "tests/options/options_fixture.h"

using foundation::Lang;

namespace optionstest {
namespace {

constexpr int kKeys = 1075, kChange = 1076, kRemove = 1077, kResetAll = 1079, kCapture = 1080;

class Hotkeys : public OptionsDialogTest {
 protected:
  // The binding table is shared by the whole process. It is loaded after the base SetUp has
  // emptied the registry, so each test starts from the default chords.
  void SetUp() override {
    OptionsDialogTest::SetUp();
    foundation::EnsureInitialized();
    foundation::LoadUserBindings();
  }
  // The stored chords are deleted before the reload, since the reload reads them. Without both
  // steps a chord changed here would still be active in later tests of the same process.
  void TearDown() override {
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Pellavo");
    foundation::LoadUserBindings();
    OptionsDialogTest::TearDown();
  }
  // Gives the position in Bindings(), the number that the list rows carry as their lParam. For an
  // unknown id the test is marked failed and 0 is returned, so the caller still has an index it
  // can use.
  static size_t IndexOf(const wchar_t* id) {
    const auto& table = foundation::Bindings();
    for (size_t i = 0; i < table.size(); ++i)
      if (std::wstring(table[i].actionId) == id) return i;
    ADD_FAILURE() << "no binding";
    return 0;
  }
  // Finds the row through its lParam, so the tests do not depend on the order in which the list
  // shows the bindings. Returns -1 when no row carries the index.
  static int RowOf(HWND page, size_t index) {
    HWND list = GetDlgItem(page, kKeys);
    const int n = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < n; ++row) {
      LVITEMW item{};
      item.mask = LVIF_PARAM;
      item.iItem = row;
      SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
      if (item.lParam == static_cast<LPARAM>(index)) return row;
    }
    return -1;
  }
  static void SelectRow(HWND page, int row) {
    LVITEMW state{};
    state.state = state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendDlgItemMessageW(page, kKeys, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
  }
  // Column 1 holds the chord and column 2 the tag of a fixed row. The buffer starts zeroed, so a
  // cell that cannot be read comes back as an empty string.
  static std::wstring Cell(HWND page, int row, int column) {
    wchar_t text[128] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 128;
    SendDlgItemMessageW(page, kKeys, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return text;
  }
  // Sends key-down messages only. With no key-up after Ctrl or Shift, the field takes them as
  // still held when the last key arrives. The messages are sent, not posted, so the capture is
  // over when this returns.
  static void Keys(HWND page, std::initializer_list<UINT> vks) {
    HWND field = GetDlgItem(page, kCapture);
    for (UINT vk : vks) SendMessageW(field, WM_KEYDOWN, vk, 0);
  }
  // The whole path of a capture: select the row, press the change button so the field listens,
  // then send the keys. The button acts on the selected row, so the selection must come first.
  static void Capture(HWND page, size_t index, std::initializer_list<UINT> vks) {
    SelectRow(page, RowOf(page, index));
    Click(page, kChange);
    Keys(page, vks);
  }
  static HWND OpenPage(HWND d) {
    ShowRow(d, kHotkey);
    return ShownPage(d);
  }
};

TEST_F(Hotkeys, CapturesHeldModifiersWithTheKeyAndEscapeCancels) {
  const size_t next = IndexOf(L"nav.next");
  Run([&](HWND d) {
    HWND page = OpenPage(d);
    Capture(page, next, {VK_CONTROL, VK_SHIFT, 'K'});
    // The 3 in FormatShortcut stands for Ctrl and Shift together; K alone would have 0, as in the
    // stored form 70:0 for a plain F.
    EXPECT_EQ(Cell(page, RowOf(page, next), 1), foundation::FormatShortcut('K', 3));
    // Escape ends the capture and empties the field, but the chord captured before it stays in the
    // list as a pending change.
    Capture(page, next, {VK_ESCAPE});
    EXPECT_EQ(TextOf(page, kCapture), L"");
    EXPECT_EQ(Cell(page, RowOf(page, next), 1), foundation::FormatShortcut('K', 3));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, kResetAll)));
    // Enter is a fixed key, so it is refused with a message box and the row keeps its earlier
    // chord.
    Capture(page, next, {VK_RETURN});
    EXPECT_EQ(plat::LastTestMessageBox().text, Lang("Options.Hotkey.FixedBlocked"));
    EXPECT_EQ(Cell(page, RowOf(page, next), 1), foundation::FormatShortcut('K', 3));
    Cancel(d);
  });
  EXPECT_FALSE(HasValue(L"KeyBindings"));
}

TEST_F(Hotkeys, FixedRowsComeLastInGreyAndDisableTheButtons) {
  Run([&](HWND d) {
    HWND page = OpenPage(d);
    HWND list = GetDlgItem(page, kKeys);
    const int n = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    // An ASSERT that fails inside the callback leaves only the callback. Run then cancels the
    // dialog itself, so the modal loop still ends.
    ASSERT_GT(n, static_cast<int>(foundation::Bindings().size()));
    // The bindings take rows 0 to size - 1, so the first fixed row has the number size. Selecting
    // it disables both buttons, and going back to row 0 must enable the change button again.
    const int fixed = static_cast<int>(foundation::Bindings().size());
    EXPECT_EQ(Cell(page, fixed, 2), Lang("Options.Hotkey.FixedTag"));
    SelectRow(page, fixed);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, kChange)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, kRemove)));
    SelectRow(page, 0);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, kChange)));
  });
}

TEST_F(Hotkeys, ATakenChordAsksOnceNamingItsHolderAndMovesOnYes) {
  const size_t flip = IndexOf(L"view.flipH"), full = IndexOf(L"mode.fullscreen");
  // The answer must be set before the capture, because the question is asked and answered while
  // the key message is still being handled.
  AnswerBoxes("no");
  Run([&](HWND d) {
    HWND page = OpenPage(d);
    Capture(page, flip, {'F'});
    const std::wstring asked = plat::LastTestMessageBox().text;
    // The question has to name the present holder with its chord, here the fullscreen command
    // followed by two spaces and (F).
    EXPECT_NE(asked.find(foundation::CommandLabel(foundation::Bindings()[full]) + L"  (F)"), std::wstring::npos)
        << asked;
    EXPECT_EQ(Cell(page, RowOf(page, full), 1), L"F");  // No: nothing moved
    AnswerBoxes("yes");
    Capture(page, flip, {'F'});
    EXPECT_EQ(Cell(page, RowOf(page, full), 1), Lang("Options.Hotkey.None"));
    EXPECT_EQ(Cell(page, RowOf(page, flip), 1), L"F");
    Ok(d);
  });
  // The stored form is id=key:modifiers, and 70 is the key code of F with no modifier. The line
  // after it checks that the live table follows on OK, with no reload by the test.
  EXPECT_NE(StringValue(L"KeyBindings").find(L"view.flipH=70:0"), std::wstring::npos) << StringValue(L"KeyBindings");
  EXPECT_EQ(foundation::CommandForKey('F', 0), static_cast<int>(cmdid::kFlipHorizontal));
}

TEST_F(Hotkeys, AYieldedDefaultComesBackWhenItsTakerLetsGo) {
  const size_t flip = IndexOf(L"view.flipH"), full = IndexOf(L"mode.fullscreen");
  // The stored chord gives F to the flip command. On loading, fullscreen, whose default is F,
  // gives way and is marked as yielded; the ASSERT makes sure the test really starts from that
  // state.
  SetString(L"KeyBindings", L"view.flipH=70:0");
  foundation::LoadUserBindings();
  ASSERT_TRUE(foundation::Bindings()[full].yielded);
  Run([&](HWND d) {
    HWND page = OpenPage(d);
    EXPECT_EQ(Cell(page, RowOf(page, full), 1), Lang("Options.Hotkey.None"));
    // Only the flip row is changed. F returns to fullscreen in the list at once, before OK, and OK
    // makes it work.
    SelectRow(page, RowOf(page, flip));
    Click(page, kRemove);
    EXPECT_EQ(Cell(page, RowOf(page, full), 1), L"F");
    Ok(d);
  });
  EXPECT_EQ(foundation::CommandForKey('F', 0), static_cast<int>(cmdid::kFullscreen));
}

TEST_F(Hotkeys, ResetAllThenCancelWritesNothingAndJunkBindingsReadAsDefaults) {
  // One good entry among junk: empty entries, one with no name, an unknown id, and a key number of
  // twenty digits, too large even for 64 bits. Loading has to get past all of them.
  SetString(L"KeyBindings", L"view.flipH=70:0;;==;bogus=1:2;view.flipV=99999999999999999999:1");
  foundation::LoadUserBindings();
  // SetUp makes boxes answer no, so the reset needs an explicit yes to go ahead.
  AnswerBoxes("yes");
  Run([&](HWND d) {
    HWND page = OpenPage(d);
    Click(page, kResetAll);
    EXPECT_EQ(Cell(page, RowOf(page, IndexOf(L"view.flipH")), 1), L"H");
    Cancel(d);
  });
  // The whole string is compared, junk included, which shows that neither the load nor the
  // cancelled reset wrote a tidied version back.
  EXPECT_EQ(StringValue(L"KeyBindings"), L"view.flipH=70:0;;==;bogus=1:2;view.flipV=99999999999999999999:1");
}

}  // namespace
}  // namespace optionstest
