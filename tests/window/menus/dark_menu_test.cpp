// The dark popup menus through the real main window: owner-drawn items measured and drawn by
// the window's handlers on the popup's device context (colours read back from the painted
// frame), check boxes, separators, mnemonics and shortcuts, the item scale by work-area height,
// and the toggle click that runs its command while the menu stays open.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/folders/folders.h"
#include "platform/text/text.h"
#include "platform/window/menu.h"
#include "platform/window/vkeys.h"
#include "tests/support/png_read.h"
#include "tests/support/test_env.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/keybind.h"
#include "viewer/views/popup_menu.h"

namespace {

using namespace cmdid;

constexpr UINT kPlain = kFileOpen, kDisabled = kNavPrev, kCheck = kGridView, kToggle = kKeepZoom,
               kDisabledToggle = kComicTrim;
constexpr UINT kSub = 39004, kSubItem = kZoomReset;

std::wstring Label(HMENU m, UINT id) {
  wchar_t b[300] = {};
  GetMenuStringW(m, id, b, 300, MF_BYCOMMAND);
  return b;
}

int Brightness(uint32_t argb) { return (testenv::Red(argb) + testenv::Green(argb) + testenv::Blue(argb)) / 3; }

class DarkMenus : public testwin::ViewerWindowTest {
 protected:
  void SetUp() override {
    testwin::ViewerWindowTest::SetUp();
    views::CreateResources(L"/tmp/pellavo");
    dir = testenv::MakeTempDir("darkmenu");
  }
  void TearDown() override {
    plat::SetMenuShownHook(nullptr);
    views::DeleteFont();
    testwin::ViewerWindowTest::TearDown();
  }

  // plain, disabled, separator, check (checked), toggle, disabled toggle, submenu.
  HMENU Sample() {
    HMENU m = CreatePopupMenu();
    views::AppendItem(m, kPlain, L"&Open && more", {}, L"");
    views::AppendItem(m, kDisabled, L"Disabled", {.enabled = false}, L"");
    AppendMenuW(m, MF_SEPARATOR, 0, nullptr);
    views::AppendCheckItem(m, kCheck, L"Check", {.checked = true});
    views::AppendToggleItem(m, kToggle, L"Toggle", {.checked = ctx->settings.values.KeepZoom});
    views::AppendToggleItem(m, kDisabledToggle, L"Off toggle", {.enabled = false});
    HMENU sub = CreatePopupMenu();
    views::AppendItem(sub, kSubItem, L"Inner", {}, L"");
    views::AppendSubmenu(m, sub, kSub, L"Sub", true);
    return m;
  }

  // Tracks the menu with the script run once it shows; returns Track's answer.
  UINT TrackWith(HMENU menu, std::function<void()> script) {
    plat::SetMenuShownHook([script](HMENU, POINT) { script(); });
    POINT at{20, 20};
    ClientToScreen(hwnd, &at);
    return views::Track(hwnd, menu, at.x, at.y);
  }

  testenv::PngImage Capture(const char* name) {
    const std::string path = dir + "/" + name;
    EXPECT_TRUE(plat::SaveTrackedMenuPng(plat::Utf8ToWide(path)));
    return testenv::ReadPng(path);
  }

  // Row rectangle of an item relative to the popup's painted frame.
  RECT RowInFrame(UINT id, UINT firstId) {
    RECT row{}, first{};
    plat::TrackedMenuItemRect(id, &row);
    plat::TrackedMenuItemRect(firstId, &first);
    const int ox = first.left - 3, oy = first.top - 3;
    return RECT{row.left - ox, row.top - oy, row.right - ox, row.bottom - oy};
  }

  std::string dir;
};

TEST_F(DarkMenus, ItemsAreDrawnDarkWithHighlightFrameAndCheckBox) {
  testenv::PngImage hotPlain, hotDisabled;
  RECT plainRow{}, disabledRow{}, checkRow{}, sepRow{};
  HMENU shown = nullptr;
  const UINT chosen = TrackWith(Sample(), [&] {
    shown = plat::ActivePopupMenu();
    ASSERT_TRUE(plat::PointTrackedMenuItem(kPlain, false));
    hotPlain = Capture("hot_plain.png");
    ASSERT_TRUE(plat::PointTrackedMenuItem(kDisabled, false));
    hotDisabled = Capture("hot_disabled.png");
    plainRow = RowInFrame(kPlain, kPlain);
    disabledRow = RowInFrame(kDisabled, kPlain);
    checkRow = RowInFrame(kCheck, kPlain);
    plat::ChooseTrackedMenuItem(0);
  });
  EXPECT_EQ(chosen, 0u);
  EXPECT_FALSE(IsMenu(shown)) << "Track destroys the menu";
  ASSERT_FALSE(hotPlain.IsNull());
  ASSERT_FALSE(hotDisabled.IsNull());
  // Item height: int(20 × 1.2).
  EXPECT_EQ(plainRow.bottom - plainRow.top, 24);
  const auto rgb = [](const testenv::PngImage& img, int x, int y) { return img.Pixel(x, y) & 0xFFFFFF; };
  // Highlight on the hovered enabled item; the background elsewhere.
  EXPECT_EQ(rgb(hotPlain, plainRow.right - 8, plainRow.top + 2), 0x3D3D3Du);
  EXPECT_EQ(rgb(hotPlain, disabledRow.right - 8, disabledRow.top + 2), 0x2D2D2Du);
  // A hovered disabled item keeps the dark background.
  EXPECT_EQ(rgb(hotDisabled, disabledRow.right - 8, disabledRow.top + 2), 0x2D2D2Du);
  EXPECT_EQ(rgb(hotDisabled, plainRow.right - 8, plainRow.top + 2), 0x2D2D2Du);
  // Frame edges: lit top-left, shaded bottom-right.
  EXPECT_EQ(rgb(hotPlain, 0, 5), 0x414141u);
  EXPECT_EQ(rgb(hotPlain, 5, 0), 0x414141u);
  EXPECT_EQ(rgb(hotPlain, hotPlain.width - 1, 5), 0x232323u);
  EXPECT_EQ(rgb(hotPlain, 5, hotPlain.height - 1), 0x232323u);
  // Separator lines between the disabled item and the check item: 0x3D3D3D above 0x1D1D1D.
  sepRow = RECT{plainRow.left, disabledRow.bottom, plainRow.right, checkRow.top};
  EXPECT_EQ(sepRow.bottom - sepRow.top, 7);
  const int midY = sepRow.top + 7 / 2;
  EXPECT_EQ(rgb(hotPlain, sepRow.left + 30, midY - 1), 0x3D3D3Du);
  EXPECT_EQ(rgb(hotPlain, sepRow.left + 30, midY), 0x1D1D1Du);
  EXPECT_EQ(rgb(hotPlain, sepRow.left + 5, midY), 0x2D2D2Du) << "lines start at the item height";
  // Checked check box: h 24 → side 13, inset 5; its top edge in the text colour, its inside dark
  // except for the tick.
  const int x0 = checkRow.left + 5, y0 = checkRow.top + 5;
  EXPECT_GT(Brightness(hotPlain.Pixel(x0 + 6, y0)), 0x90);
  EXPECT_LT(Brightness(hotPlain.Pixel(x0 + 2, y0 + 2)), 0x50);
  EXPECT_GT(Brightness(hotPlain.Pixel(x0 + 2 * 13 / 5, y0 + 7 * 13 / 10)), 0x90) << "the tick";
  // Nothing drawn left of the box.
  EXPECT_EQ(rgb(hotPlain, checkRow.left + 2, checkRow.top + 12), 0x2D2D2Du);
}

TEST_F(DarkMenus, MeasureStripsMnemonicsAndScalesTheHeight) {
  HMENU m = Sample();
  EXPECT_EQ(Label(m, kPlain), L"&Open && more") << "an explicit empty shortcut adds no tab";
  views::CurrentMenu() = m;
  views::ItemScale() = 1.1f;
  MEASUREITEMSTRUCT mis{ODT_MENU, 0, kPlain, 0, 0, 0};
  ASSERT_TRUE(views::MeasureItem(&mis));
  EXPECT_EQ(mis.itemHeight, 22u);
  const UINT plainWidth = mis.itemWidth;
  // The measured text is the stripped label "Open & more", whatever its marks.
  HMENU other = CreatePopupMenu();
  AppendMenuW(other, MF_STRING, kPlain, L"O&pen && mor&e");
  views::CurrentMenu() = other;
  MEASUREITEMSTRUCT same{ODT_MENU, 0, kPlain, 0, 0, 0};
  ASSERT_TRUE(views::MeasureItem(&same));
  EXPECT_EQ(same.itemWidth, plainWidth);
  HMENU wider = CreatePopupMenu();
  AppendMenuW(wider, MF_STRING, kPlain, L"Open && more\tCtrl+O");
  views::CurrentMenu() = wider;
  MEASUREITEMSTRUCT tabbed{ODT_MENU, 0, kPlain, 0, 0, 0};
  ASSERT_TRUE(views::MeasureItem(&tabbed));
  EXPECT_GT(tabbed.itemWidth, plainWidth + 2 * 20) << "a shortcut adds twice the item height";
  DestroyMenu(wider);
  MEASUREITEMSTRUCT sep{ODT_MENU, 0, 0, 0, 0, 0};
  ASSERT_TRUE(views::MeasureItem(&sep));
  EXPECT_EQ(sep.itemHeight, 7u);
  EXPECT_EQ(sep.itemWidth, 100u);
  MEASUREITEMSTRUCT notMenu{2, 0, kPlain, 0, 0, 0};
  EXPECT_FALSE(views::MeasureItem(&notMenu));
  EXPECT_FALSE(views::MeasureItem(nullptr));
  views::CurrentMenu() = nullptr;
  views::ItemScale() = 1.2f;
  DestroyMenu(m);
  DestroyMenu(other);
}

TEST_F(DarkMenus, LabelsShortcutsAndHelpers) {
  EXPECT_EQ(views::StripMnemonics(L"&File && &Edit"), L"File & Edit");
  EXPECT_EQ(views::SplitTabs(L"a\tb").size(), 2u);
  EXPECT_EQ(views::SplitTabs(L"a").size(), 1u);
  EXPECT_EQ(views::AdjustColor(20, 0x2D2D2D), 0x414141u);
  EXPECT_EQ(views::AdjustColor(-10, 0x2D2D2D), 0x232323u);
  EXPECT_EQ(views::AdjustColor(300, 0x2D2D2D), 0xFFFFFFu);
  HMENU m = CreatePopupMenu();
  std::wstring accel;
  ASSERT_TRUE(foundation::MenuAccel(kNavNext, accel));
  ASSERT_FALSE(accel.empty());
  views::AppendItem(m, kNavNext, L"Next\told text", {}, nullptr);
  EXPECT_EQ(Label(m, kNavNext), L"Next\t" + accel) << "cut at the tab, the command's own shortcut";
  views::AppendItem(m, kNavPrev, L"Prev\told", {}, L"");
  EXPECT_EQ(Label(m, kNavPrev), L"Prev");
  const std::wstring longLabel(400, L'x');
  views::AppendItem(m, kZoomOut, longLabel.c_str(), {}, L"");
  views::CurrentMenu() = m;
  MEASUREITEMSTRUCT mis{ODT_MENU, 0, kZoomOut, 0, 0, 0};
  EXPECT_TRUE(views::MeasureItem(&mis)) << "a label over 256 characters is read cut short";
  views::CurrentMenu() = nullptr;
  views::AppendCheckItem(m, kGridView, L"Grid", {});
  views::AppendToggleItem(m, kKeepZoom, L"Keep", {});
  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_DATA;
  ASSERT_TRUE(GetMenuItemInfoW(m, kGridView, FALSE, &info));
  EXPECT_EQ(info.dwItemData, 1u);
  ASSERT_TRUE(GetMenuItemInfoW(m, kKeepZoom, FALSE, &info));
  EXPECT_EQ(info.dwItemData, 2u);
  // A null submenu still appends its item, which carries its own id.
  views::AppendSubmenu(m, nullptr, 39004, L"Zoom", false);
  EXPECT_NE(GetMenuState(m, 39004, MF_BYCOMMAND), 0xFFFFFFFFu);
  EXPECT_NE(GetMenuState(m, 39004, MF_BYCOMMAND) & MF_GRAYED, 0u);
  DestroyMenu(m);
  EXPECT_EQ(views::Track(hwnd, nullptr, 0, 0), 0u);
}

TEST_F(DarkMenus, ItemScaleFollowsTheWorkAreaHeight) {
  // itemHeight 20: 30 × 24 + 6 = 726 does not fit 700, 30 × 22 + 6 = 666 does.
  EXPECT_FLOAT_EQ(views::ScaleForHeight(0, 30, 700), 1.1f);
  EXPECT_FLOAT_EQ(views::ScaleForHeight(0, 40, 700), 1.0f);
  EXPECT_FLOAT_EQ(views::ScaleForHeight(0, 10, 700), 1.2f);
  EXPECT_FLOAT_EQ(views::ScaleForHeight(10, 25, 700), 1.2f);  // 70 + 600 + 6 = 676
  EXPECT_FLOAT_EQ(views::ScaleForHeight(10, 27, 700), 1.1f);  // 70 + 648 + 6 = 724; 670
  // On the screen: a short menu keeps the largest scale; its submenus are not counted.
  HMENU m = Sample();
  views::ChooseItemScale(m, 10, 10);
  EXPECT_FLOAT_EQ(views::ItemScale(), 1.2f);
  views::ChooseItemScale(nullptr, 10, 10);
  EXPECT_FLOAT_EQ(views::ItemScale(), 1.2f);
  DestroyMenu(m);
}

TEST_F(DarkMenus, ClickedToggleRunsItsCommandAndStaysOpen) {
  const bool before = ctx->settings.values.KeepZoom;
  bool stillOpen = false, nowChecked = false, disabledIgnored = false;
  testenv::PngImage afterClick;
  RECT toggleRow{};
  const UINT chosen = TrackWith(Sample(), [&] {
    HMENU m = plat::ActivePopupMenu();
    ASSERT_TRUE(plat::PointTrackedMenuItem(kToggle, true));
    stillOpen = plat::TrackedPopupMenu() != nullptr;
    nowChecked = (GetMenuState(m, kToggle, MF_BYCOMMAND) & MF_CHECKED) != 0;
    afterClick = Capture("toggle.png");
    toggleRow = RowInFrame(kToggle, kPlain);
    // A disabled toggle ignores the click and the menu stays.
    ASSERT_TRUE(plat::PointTrackedMenuItem(kDisabledToggle, true));
    disabledIgnored = plat::TrackedPopupMenu() != nullptr;
    plat::ChooseTrackedMenuItem(0);
  });
  EXPECT_EQ(chosen, 0u);
  EXPECT_TRUE(stillOpen);
  EXPECT_TRUE(disabledIgnored);
  EXPECT_NE(ctx->settings.values.KeepZoom, before) << "the toggle's command ran";
  EXPECT_EQ(nowChecked, !before);
  // The new check is painted: the tick inside the box (h 24: side 13, inset 5).
  const int x0 = toggleRow.left + 5, y0 = toggleRow.top + 5;
  EXPECT_GT(Brightness(afterClick.Pixel(x0 + 2 * 13 / 5, y0 + 7 * 13 / 10)), 0x90);
  EXPECT_FALSE(ctx->settings.values.ComicTrim) << "the disabled toggle ran nothing";
}

TEST_F(DarkMenus, EnterOnAToggleClosesAndReturnsItsId) {
  const bool before = ctx->settings.values.KeepZoom;
  const UINT chosen = TrackWith(Sample(), [&] {
    ASSERT_TRUE(plat::PointTrackedMenuItem(kToggle, false));
    plat::PressTrackedMenuKey(VK_RETURN);
  });
  EXPECT_EQ(chosen, kToggle);
  EXPECT_EQ(ctx->settings.values.KeepZoom, before) << "the caller executes the returned id";
}

TEST_F(DarkMenus, SubmenuOpensAndItsItemIsReturned) {
  testenv::PngImage sub;
  const UINT chosen = TrackWith(Sample(), [&] {
    ASSERT_TRUE(plat::PointTrackedMenuItem(kSub, false));
    ASSERT_TRUE(plat::PointTrackedMenuItem(kSubItem, false));
    sub = Capture("sub.png");
    plat::PointTrackedMenuItem(kSubItem, true);
  });
  EXPECT_EQ(chosen, kSubItem);
  ASSERT_FALSE(sub.IsNull());
  EXPECT_EQ(sub.Pixel(sub.width - 8, 3 + 2) & 0xFFFFFF, 0x3D3D3Du) << "the submenu is themed too";
}

}  // namespace
