// The resize and new-image dialogs through their messages, and the blank image they make.
#include <gtest/gtest.h>

#include "editor/base/editor_lang.h"
#include "editor/base/editor_settings.h"
#include "editor/ui/dialogs/new_image.h"
#include "editor/ui/dialogs/size_dialogs.h"
#include "platform/sys/message_box.h"
#include "platform/window/dialog.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_env.h"

namespace {

// Drives the resize and new-image dialogs by sending their window procedures the messages that
// typing and clicking would cause, then reads back the controls and the parameter structs. Most
// tests make a dialog with CreateDialogParamW instead of a modal call, so the test keeps control
// between messages and destroys the window itself. SetUp registers the dialog templates first,
// because creation by id needs them. Image creation is also called directly, to check its pixels,
// its size limit and the settings it stores.
class SizeDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::EnsureQtApp();
    resizedlg::RegisterTemplates();
  }
  static UINT Int(HWND dialog, int id) {
    // An edit that is empty or holds no number reads as 0, so a 0 from here does not show that a
    // zero was typed.
    BOOL ok = FALSE;
    const UINT v = GetDlgItemInt(dialog, id, &ok, FALSE);
    return ok ? v : 0;
  }
  // Types into an edit of the dialog as a person would: its text, then EN_CHANGE.
  static void Type(HWND dialog, int id, const wchar_t* text) {
    SetDlgItemTextW(dialog, id, text);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, EN_CHANGE), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
  }
};

DWORD ReadDwordOr(const wchar_t* name, DWORD fallback) {
  // v starts as the fallback, so that is what comes back when ReadDword stores nothing.
  DWORD v = fallback;
  editorsettings::ReadDword(name, v);
  return v;
}

}  // namespace

TEST_F(SizeDialogs, ResizeKeepsTheRatioFromTheTypedSideClampedFirst) {
  ResizeParams params;
  params.currentWidth = 1280;
  params.currentHeight = 720;
  HWND dialog = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(kResizeDialogId), nullptr, resizedlg::DialogProc,
                                   reinterpret_cast<LPARAM>(&params));
  ASSERT_NE(dialog, nullptr);
  wchar_t hint[80] = {};
  GetDlgItemTextW(dialog, 3500, hint, 80);
  EXPECT_EQ(std::wstring(hint), std::wstring(editorlang::Lang(L"Editor.ResizeHintPrefix")) + L"1280 × 720");
  EXPECT_EQ(Int(dialog, 3502), 1280u);
  EXPECT_EQ(IsDlgButtonChecked(dialog, 3505), BST_CHECKED);
  struct Case {
    int id;
    const wchar_t* typed;
    int other;
    UINT expected;
  };
  // The cases share one dialog and build on each other. 640 × 720 / 1280 = 360, and 1 × 1280 / 720
  // = 1.78 rounds to 2. 99999 is held to 16383 first, giving 16383 × 720 / 1280 = 9215. A height
  // of 99999 would give a width of 29125, itself held to 16383. The last case sees the 99999 typed
  // just before it.
  const Case cases[] = {
      {3502, L"640", 3504, 360}, {3504, L"1", 3502, 2}, {3502, L"99999", 3504, 9215}, {3504, L"99999", 3502, 16383},
      {3502, L"0", 3504, 99999},  // nothing is derived from 0: the height keeps what was typed
  };
  for (const Case& c : cases) {
    Type(dialog, c.id, c.typed);
    EXPECT_EQ(Int(dialog, c.other), c.expected) << c.typed;
  }
  Type(dialog, 3502, L"99999");
  // OK must hand out the clamped width and the height derived from it, not the 99999 that was
  // typed.
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  EXPECT_EQ(params.newWidth, 16383);
  EXPECT_EQ(params.newHeight, 9215);
  DestroyWindow(dialog);
}

TEST_F(SizeDialogs, ResizeWithoutTheRatioChangesOnlyTheTypedSideAndBeepsAtZero) {
  ResizeParams params;
  params.currentWidth = 1280;
  params.currentHeight = 720;
  HWND dialog = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(kResizeDialogId), nullptr, resizedlg::DialogProc,
                                   reinterpret_cast<LPARAM>(&params));
  ASSERT_NE(dialog, nullptr);
  // CheckDlgButton sends no click notification, so the dialog has to notice the cleared box by the
  // time the edit changes.
  CheckDlgButton(dialog, 3505, BST_UNCHECKED);
  Type(dialog, 3502, L"500");
  EXPECT_EQ(Int(dialog, 3504), 720u);
  Type(dialog, 3504, L"");
  // The beep counter runs on across tests, so only its growth is compared.
  const int beeps = plat::MessageBeeps();
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  EXPECT_EQ(plat::MessageBeeps(), beeps + 1);
  // Although 500 is a usable width, nothing is stored while the height is empty, and the dialog
  // stays open.
  EXPECT_EQ(params.newWidth, 0);
  EXPECT_TRUE(IsWindow(dialog));
  DestroyWindow(dialog);
  EXPECT_EQ(resizedlg::DerivedSide(640, 1280, 720), 360);
  // Without the clamp to 16383 the result would be 56249.
  EXPECT_EQ(resizedlg::DerivedSide(99999, 1280, 720), 9215);
}

TEST_F(SizeDialogs, CreateImageFillsRefusesAndRemembersOnlyOnCreation) {
  struct Case {
    int width, height, background;
    std::uint32_t custom;
    bool made;
    std::uint32_t firstPixel;  // B, G, R, A as bytes 0..3
    bool alpha;
  };
  // Backgrounds 0, 1 and 2 give white, black and fully transparent. 3 takes the custom colour, and
  // so does the unknown 7. A COLORREF of 0x00336699 has red 0x99 in its low byte, while pixels
  // keep blue there, hence 0xFF996633. A width of 0 is raised to 1, and 16383 × 16383 × 4 bytes,
  // about 1 GiB, is refused.
  const Case cases[] = {
      {4, 3, 0, 0, true, 0xFFFFFFFFu, false},      {4, 3, 1, 0, true, 0xFF000000u, false},
      {4, 3, 2, 0, true, 0x00000000u, true},       {4, 3, 3, 0x00336699u, true, 0xFF996633u, false},
      {0, -5, 7, 0, true, 0xFF996633u, false},     {16383, 16383, 0, 0, false, 0, false},
  };
  // A start value that no case produces, so a creation that stored nothing would show.
  editorsettings::WriteDword(L"EditorNewWidth", 111);
  for (const Case& c : cases) {
    NewImageParams p;
    p.width = c.width;
    p.height = c.height;
    p.background = c.background;
    p.customColor = c.background == 3 || c.background == 7 ? 0x00336699u : c.custom;
    NewImageDefaults d;
    auto image = newimage::CreateImage(p, &d);
    ASSERT_EQ(image != nullptr, c.made) << c.width;
    if (!image) {
      // A refusal leaves the caller's defaults as they were constructed.
      EXPECT_EQ(d.width, 1920);
      continue;
    }
    EXPECT_EQ(image->hasAlpha, c.alpha);
    EXPECT_EQ(image->stride, 4 * image->width);
    // The stride has no padding, so the last four bytes are the last pixel, and checking both ends
    // shows that the fill covers the buffer's limits.
    const std::uint8_t* last = image->pixels.data() + image->pixels.size() - 4;
    const std::uint8_t* first = image->pixels.data();
    for (const std::uint8_t* px : {first, last}) {
      // The alpha byte is cast before shifting because 0xFF << 24 does not fit a signed int.
      const std::uint32_t v = px[0] | (px[1] << 8) | (px[2] << 16) | (static_cast<std::uint32_t>(px[3]) << 24);
      EXPECT_EQ(v, c.firstPixel) << c.width << "x" << c.height << " bg " << c.background;
    }
    EXPECT_EQ(d.width, image->width);
    EXPECT_EQ(ReadDwordOr(L"EditorNewWidth", 0), static_cast<DWORD>(image->width));
  }
  EXPECT_EQ(ReadDwordOr(L"EditorNewWidth", 0), 1u);  // the refused 16383² left the last creation's value
  NewImageParams big;
  big.width = big.height = 8192;
  // 8192 × 8192 × 4 bytes is 256 MiB and still allowed, and the defaults pointer may be null.
  auto allowed = newimage::CreateImage(big, nullptr);
  ASSERT_NE(allowed, nullptr);
  EXPECT_EQ(allowed->pixels.size(), 256u * 1024 * 1024);
}

TEST_F(SizeDialogs, TheNewImageDialogTakesTheTypedSizeAndRefusesTooLarge) {
  testenv::ScopedEnv hooks("PELLAVO_TEST_HOOKS", "1");
  testenv::ScopedEnv box("PELLAVO_TEST_MSGBOX_ANSWER", "ok");
  NewImageDefaults defaults;
  defaults.width = 1920;
  defaults.height = 200;
  // 9 is no valid background; the dialog must return it as 3.
  defaults.background = 9;
  NewImageParams out;
  {
    testenv::ScopedEnv answer("PELLAVO_TEST_DIALOG_ANSWER", "ok:300");
    ASSERT_TRUE(newimage::ShowDialog(nullptr, nullptr, defaults, &out));
  }
  EXPECT_EQ(out.width, 300);
  EXPECT_EQ(out.height, 200);
  EXPECT_EQ(out.background, 3);
  // The remembered size stays the one from the defaults, even though 300 was typed as the width.
  EXPECT_EQ(out.rememberedWidth, 1920);
  // Only the width is answered, so the height from the defaults makes this 16383 × 16383, the size
  // that must end in the message box.
  defaults.height = 16383;
  {
    testenv::ScopedEnv answer("PELLAVO_TEST_DIALOG_ANSWER", "ok:16383");
    EXPECT_FALSE(newimage::ShowDialog(nullptr, nullptr, defaults, &out));
  }
  EXPECT_EQ(plat::LastTestMessageBox().text, editorlang::Lang(L"Editor.NewTooLarge"));
  defaults.height = 8192;
  {
    testenv::ScopedEnv answer("PELLAVO_TEST_DIALOG_ANSWER", "ok:8192");
    EXPECT_TRUE(newimage::ShowDialog(nullptr, nullptr, defaults, &out));
  }
  EXPECT_EQ(out.width, 8192);
}

TEST_F(SizeDialogs, TheNewImageDialogsPresetsAndDefaults) {
  NewImageParams p;
  p.width = 300;
  p.height = 200;
  p.rememberedWidth = 300;
  p.rememberedHeight = 200;
  p.background = 2;
  HWND dialog = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(kNewImageDialogId), nullptr, newimage::DialogProc,
                                   reinterpret_cast<LPARAM>(&p));
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(SendDlgItemMessageW(dialog, 3702, CB_GETCOUNT, 0, 0), 12);
  wchar_t hint[120] = {};
  GetDlgItemTextW(dialog, 3700, hint, 120);
  EXPECT_EQ(std::wstring(hint), std::wstring(editorlang::Lang(L"Editor.NewHintPrefix")) + L"300 × 200" +
                                    editorlang::Lang(L"Editor.NewHintSuffix"));
  // CB_SETCURSEL does not notify the dialog, so the CBN_SELCHANGE a user's choice would cause is
  // sent by hand.
  SendDlgItemMessageW(dialog, 3702, CB_SETCURSEL, 6, 0);
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(3702, CBN_SELCHANGE), 0);
  EXPECT_EQ(Int(dialog, 3704), 1024u);
  EXPECT_EQ(Int(dialog, 3707), 768u);
  EXPECT_NE(GetDlgItem(dialog, 3705), nullptr);
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(3712, BN_CLICKED), 0);
  // The button goes back to the built-in 1920, not to the remembered 300, and moves the background
  // from 2 to 0.
  EXPECT_EQ(Int(dialog, 3704), 1920u);
  EXPECT_EQ(SendDlgItemMessageW(dialog, 3714, CB_GETCURSEL, 0, 0), 0);
  DestroyWindow(dialog);
}
