/*
 * Checks how keys map to commands, how user changes are stored, and which shortcut texts the menus
 * show. The bindings are one table shared by the whole process, so the fixture reloads them from
 * the stored KeyBindings value before and after each test. That value holds only differences from
 * the defaults, as items "id=key:modifiers" in decimal, joined by semicolons. Tests load such a
 * text, ask for commands or accelerators, and in some cases save again to see what is written
 * back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/base/regsettings.h"
#include "tests/foundation/test_registry.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/keybind.h"

namespace {

using namespace cmdid;

// The stored texts below write these as bits 1, 2 and 4: "65:1" is Ctrl+A, and 5 formats as
// Ctrl+Alt.
constexpr int kCtrl = foundation::kModCtrl;
constexpr int kShift = foundation::kModShift;
constexpr int kAlt = foundation::kModAlt;

class KeyBind : public ::testing::Test {
 protected:
  void SetUp() override { Load(nullptr); }
  void TearDown() override { Load(nullptr); }
  // Stores `delta` (or removes the value) and reloads the bindings from it.
  static void Load(const wchar_t* delta) {
    // Null removes the value, which is how a test returns to the defaults. The store has to be
    // changed before LoadUserBindings reads it.
    if (delta) testreg::SetString(L"KeyBindings", delta);
    else testreg::Delete(L"KeyBindings");
    foundation::EnsureInitialized();
    foundation::LoadUserBindings();
  }
  // Returns the live entry, not a copy, so a later Load shows through the reference. An unknown id
  // fails the test but still yields the first entry, so the caller has something valid to read.
  static foundation::Binding& ById(const wchar_t* id) {
    for (foundation::Binding& b : foundation::Bindings()) {
      if (std::wstring(b.actionId) == id) return b;
    }
    ADD_FAILURE() << "no binding";
    return foundation::Bindings().front();
  }
  static std::wstring Accel(int command) {
    // Filled beforehand to prove that MenuAccel clears the text when it returns false.
    std::wstring out = L"junk";
    const bool ok = foundation::MenuAccel(command, out);
    if (!ok) EXPECT_TRUE(out.empty());
    return ok ? out : L"<none>";
  }
};

}  // namespace

TEST_F(KeyBind, TablesHaveTheirSizes) {
  EXPECT_EQ(foundation::Bindings().size(), 74u);
  EXPECT_EQ(foundation::FixedKeys().size(), 41u);
}

TEST_F(KeyBind, DefaultMatching) {
  // Shift is ignored for PgDn, but F with Shift has a command of its own, and an unbound Ctrl+F
  // finds nothing. The last two rows are out of range: cut down to 8 or 16 bits they would become
  // 0 and PgDn.
  struct Case {
    unsigned vk;
    int mods;
    int command;
  } cases[] = {
      {0x22, 0, kNavNext},
      {0x22, kShift, kNavNext},
      {0x22, kCtrl, kJumpFwd10},
      {0x22, kCtrl | kShift, kJumpFwd10},
      {0x22, kCtrl | kAlt, kRandomNext},
      {0x46, kShift, kViewUpscaleSmall},
      {0x46, 0, kFullscreen},
      {0x46, kCtrl, 0},
      {0x31, 0, kViewFit1},
      {0x39, kShift, kViewFit1},
      {0xBB, kCtrl | kShift, kZoomIn},
      {0x2E, kCtrl, kFileDelete},
      {0x2E, kShift | kCtrl, kDeletePerm},
      {0x54, 0, kTextLayer},
      {0x54, kCtrl, kAlwaysOnTop},
      {0x54, kAlt | kShift, kTranspCycle},
      {0, 0, 0},
      {256, 0, 0},
      {0x10022, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(foundation::CommandForKey(c.vk, c.mods), c.command) << std::hex << c.vk << " " << c.mods;
  }
  EXPECT_TRUE(foundation::IsKeyBoundToCommand(kJumpFwd10, 0x22, kCtrl | kShift));
  EXPECT_FALSE(foundation::IsKeyBoundToCommand(kJumpFwd10, 0x22, 0));
  EXPECT_FALSE(foundation::IsKeyBoundToCommand(kFullscreen, 0x47, 0));
  EXPECT_FALSE(foundation::IsKeyBoundToCommand(kNavNext, 300, 0));
}

TEST_F(KeyBind, UserBindingIgnoresNoModifier) {
  // 34 is 0x22, PgDn, and 2 is Shift. The default entry matched with or without Shift; once set by
  // the user it matches exactly.
  Load(L"nav.next=34:2");
  EXPECT_EQ(foundation::CommandForKey(0x22, kShift), kNavNext);
  EXPECT_EQ(foundation::CommandForKey(0x22, 0), 0);  // user-changed: exactly Shift
  EXPECT_TRUE(ById(L"nav.next").userChanged);
  EXPECT_EQ(Accel(kNavNext), L"Shift+PgDn");
}

TEST_F(KeyBind, DefaultYieldsToUserBindingAndComesBack) {
  Load(L"view.fit1=187:0");  // the + key of zoom-in
  EXPECT_EQ(foundation::CommandForKey(0xBB, 0), kViewFit1);
  // Zoom-in loses its key to the user's choice. The yielded flag sets this apart from a key the
  // user removed, although userChanged is set too.
  const foundation::Binding& zoomIn = ById(L"view.zoomIn");
  EXPECT_EQ(zoomIn.vk, 0);
  EXPECT_TRUE(zoomIn.yielded && zoomIn.userChanged);
  foundation::SaveUserBindings();
  std::wstring stored;
  ASSERT_TRUE(testreg::GetString(L"KeyBindings", stored));
  // The yielded entry is not written. Stored as "view.zoomIn=0:0" it would stay without a key even
  // after the user's binding is gone.
  EXPECT_EQ(stored, L"view.fit1=187:0");
  Load(nullptr);
  EXPECT_EQ(foundation::CommandForKey(0xBB, 0), kZoomIn);
}

TEST_F(KeyBind, BadStoredItemsAreDropped) {
  // In order: a fixed key, a key out of range, a modifier bit beyond 7, no modifier part, an
  // unknown id, an empty value and a binding equal to its default. None of them stops the valid
  // last item from being read.
  Load(L"nav.next=27:0;nav.prev=300:0;nav.jumpFwd=39:8;nav.jumpBack=39;nope.id=65:0;view.flipH=;"
       L"view.flipV=86:0;view.reset=65:1");
  EXPECT_EQ(ById(L"nav.next").vk, 0x22);  // Esc is a fixed key
  EXPECT_EQ(ById(L"nav.prev").vk, 0x21);
  EXPECT_EQ(ById(L"nav.jumpFwd").modifiers, kCtrl);
  EXPECT_EQ(ById(L"nav.jumpBack").vk, 0x21);
  EXPECT_FALSE(ById(L"view.flipV").userChanged);  // equal to its default
  EXPECT_EQ(foundation::CommandForKey('A', kCtrl), kViewReset);
  foundation::SaveUserBindings();
  std::wstring stored;
  ASSERT_TRUE(testreg::GetString(L"KeyBindings", stored));
  // Saving writes the text anew from the table, so the dropped items disappear from the store.
  EXPECT_EQ(stored, L"view.reset=65:1");
}

TEST_F(KeyBind, OverlongValueCountsAsAbsent) {
  std::wstring padding(2040, L';');  // (2040 + 15 + NUL) UTF-16 units > 4094 bytes
  Load((padding + L"view.reset=65:1").c_str());
  EXPECT_EQ(foundation::CommandForKey('A', kCtrl), 0);
  // Now 2000 + 15 + 1 = 2016 units, or 4032 bytes, which fits. The run of empty items before the
  // real one is skipped.
  padding.resize(2000);
  Load((padding + L"view.reset=65:1").c_str());
  EXPECT_EQ(foundation::CommandForKey('A', kCtrl), kViewReset);
}

TEST_F(KeyBind, RemovedKeyAndMenuTexts) {
  // Key 0 is a deliberate removal, so the default R does not come back. Both rotate commands take
  // their menu text from this one binding.
  Load(L"view.rotCw=0:0");
  EXPECT_EQ(foundation::CommandForKey('R', 0), 0);
  EXPECT_EQ(Accel(kRotateCwKey), L"<none>");
  EXPECT_EQ(Accel(kRotateCw90), L"<none>");
  Load(nullptr);
  EXPECT_EQ(Accel(kRotateCwKey), L"R");
  EXPECT_EQ(Accel(kRotateCw90), L"R");
  EXPECT_EQ(Accel(kRotateCcw90), L"E");
  EXPECT_EQ(Accel(kViewFit1), L"1");
  // With the default binding the menu shows the arrow, not PgDn; a key set by the user replaces
  // it, as "Shift+PgDn" does above.
  EXPECT_EQ(Accel(kNavNext), L"→");
  EXPECT_EQ(Accel(kRatingNone), L"Alt+0");
  EXPECT_EQ(Accel(kRating5), L"Alt+5");
  EXPECT_EQ(Accel(kSlideshowStartFirst), L"Ctrl+1");
  EXPECT_EQ(Accel(kSlideshowStartLast), L"Ctrl+9");
  EXPECT_EQ(Accel(kFitWindowToImage), L"Ctrl+Num*");
  EXPECT_EQ(Accel(kZoomReset), L"<none>");
  EXPECT_EQ(Accel(12345), L"<none>");
  Load(L"nav.next=0:0");
  EXPECT_EQ(Accel(kNavNext), L"→");  // fixed text also when the user removed the key
}

TEST_F(KeyBind, ShortcutTexts) {
  EXPECT_EQ(foundation::FormatShortcut(0x70, 5), L"Ctrl+Alt+F1");
  // A key without a name is shown as its hex code.
  EXPECT_EQ(foundation::FormatShortcut(0x6C, 0), L"0x6C");
  EXPECT_EQ(foundation::FormatShortcut(0, 1), L"");
  EXPECT_EQ(foundation::FormatShortcut(0xC0, 7), L"Ctrl+Shift+Alt+`");
  EXPECT_EQ(foundation::KeyName(0x87), L"F24");
  EXPECT_EQ(foundation::KeyName(0x69), L"Num9");
  EXPECT_EQ(foundation::KeyName(0xDC), L"\\");
  EXPECT_EQ(foundation::KeyName(0xFF), L"0xFF");
}

TEST_F(KeyBind, BindingMatchesForConflicts) {
  const size_t next = 0;  // nav.next, PgDn, Shift ignored
  // This call and the next differ only in the flag that lets the entry ignore Shift.
  EXPECT_TRUE(foundation::BindingMatches(next, 0x22, 0, true, 0x22, kShift));
  EXPECT_FALSE(foundation::BindingMatches(next, 0x22, 0, false, 0x22, kShift));
  // Key 0 matches nothing, so two entries without a key do not count as a conflict.
  EXPECT_FALSE(foundation::BindingMatches(next, 0, 0, true, 0, 0));
  EXPECT_FALSE(foundation::BindingMatches(999, 0x22, 0, true, 0x22, 0));
}

TEST_F(KeyBind, SaveWithoutDifferencesRemovesTheValue) {
  Load(L"view.reset=65:1");
  for (foundation::Binding& b : foundation::Bindings()) {
    b.vk = b.defaultVk;
    b.modifiers = b.defaultModifiers;
    b.userChanged = b.yielded = 0;
  }
  // The loop above edits the entries directly, so the index is rebuilt to agree with them.
  foundation::RebuildKeyIndex();
  foundation::SaveUserBindings();
  std::wstring stored;
  EXPECT_FALSE(testreg::GetString(L"KeyBindings", stored));
}

TEST_F(KeyBind, SaveObeysWriteSuppression) {
  Load(L"view.reset=65:1");
  // The block runs in a child process, so neither the suppression nor the edited binding reaches
  // later tests. A save that went through would have added "nav.next=65:4" to the value checked
  // below.
  EXPECT_EXIT(
      {
        regsettings::SuppressWrites();
        foundation::Bindings()[0].vk = 0x41;
        foundation::Bindings()[0].modifiers = kAlt;
        foundation::Bindings()[0].userChanged = 1;
        foundation::SaveUserBindings();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  std::wstring stored;
  ASSERT_TRUE(testreg::GetString(L"KeyBindings", stored));
  EXPECT_EQ(stored, L"view.reset=65:1");
}

TEST_F(KeyBind, LabelsDropMnemonicsAndShortcut) {
  // A copy, so the changed label stays out of the shared table.
  foundation::Binding b = foundation::Bindings()[0];
  b.labelKey = L"No.Such&Key\tX";  // a missing key is its own text
  // The ampersand is removed, and the text is cut at the tab.
  EXPECT_EQ(foundation::CommandLabel(b), L"No.SuchKey");
}
