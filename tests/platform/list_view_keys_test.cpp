// The layer's additions for the playlist manager: messages registered by name, AlphaBlend of
// premultiplied pixels, and the report list view's redraw switch, key notifications, selected
// count and keyboard moves, heard by a recording parent.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTreeWidget>

#include <cstring>
#include <thread>
#include <vector>

#include "platform/window/common_controls.h"
#include "platform/window/gdi.h"
#include "platform/window/list_view.h"
#include "platform/window/vkeys.h"
#include "platform/window/window.h"
#include "tests/platform/window_test_support.h"
#include "tests/support/key_events.h"
#include "tests/support/qt_app.h"

namespace {

// Checks ids handed out for message names, blending between two bitmaps in memory, and a list view
// whose parent records its notifications. In the list tests, rows go in by message and keys arrive
// as window messages or toolkit events. The outcome is then read from three places: the window's
// answers, the rows of the Qt tree, and the keys that a WM_NOTIFY handler collects. That handler
// sits in a shared recorder, so the fixture resets the recorder first.
TEST(RegisteredMessages, OneIdPerNameOnEveryThread) {
  const UINT a = RegisterWindowMessageW(L"PellavoTestMessageA");
  const UINT b = RegisterWindowMessageW(L"PellavoTestMessageB");
  EXPECT_GE(a, 0xC000u);
  EXPECT_LE(a, 0xFFFFu);
  EXPECT_NE(a, b);
  EXPECT_EQ(RegisterWindowMessageW(L"PellavoTestMessageA"), a);
  UINT there = 0;
  std::thread([&] { there = RegisterWindowMessageW(L"PellavoTestMessageB"); }).join();
  EXPECT_EQ(there, b);
  EXPECT_EQ(RegisterWindowMessageW(L""), 0u);
  EXPECT_EQ(RegisterWindowMessageW(nullptr), 0u);
}

// A 32-bit DIB section of one colour per pixel (B, G, R, A bytes).
HBITMAP Dib(int w, int h, const std::vector<std::uint32_t>& pixels, void** bits) {
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = w;
  // A negative height puts the top row first in memory.
  bmi.bmiHeader.biHeight = -h;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  bmi.bmiHeader.biCompression = BI_RGB;
  HBITMAP b = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, bits, nullptr, 0);
  // Each 0xAARRGGBB value lies in memory as B, G, R, A on a little-endian machine. The bits belong
  // to the bitmap and end with it.
  if (b && *bits) std::memcpy(*bits, pixels.data(), pixels.size() * 4);
  return b;
}

TEST(AlphaBlendTest, PremultipliedSourceOverTheDestination) {
  testenv::EnsureQtApp();
  void* dstBits = nullptr;
  void* srcBits = nullptr;
  HBITMAP dst = Dib(2, 1, {0xFF0000FFu, 0xFF0000FFu}, &dstBits);          // opaque blue
  // Premultiplied means that half-covering red is stored with red 0x80, not 0xFF.
  HBITMAP src = Dib(2, 1, {0xFFFF0000u, 0x80800000u}, &srcBits);          // red, half-covering red
  ASSERT_TRUE(dst && src);
  HDC d = CreateCompatibleDC(nullptr);
  HDC s = CreateCompatibleDC(nullptr);
  HGDIOBJ od = SelectObject(d, dst);
  HGDIOBJ os = SelectObject(s, src);
  EXPECT_TRUE(AlphaBlend(d, 0, 0, 2, 1, s, 0, 0, 2, 1, BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}));
  // Two pixels from x 1 would reach past the source's width of 2, so the call must fail.
  EXPECT_FALSE(AlphaBlend(d, 0, 0, 2, 1, s, 1, 0, 2, 1, BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}));
  // The bitmaps are taken out of their contexts before deletion, as a selected bitmap cannot be
  // deleted.
  SelectObject(d, od);
  SelectObject(s, os);
  const auto* px = static_cast<const std::uint8_t*>(dstBits);
  EXPECT_EQ(px[2], 255);  // the opaque source pixel replaces the blue
  EXPECT_EQ(px[0], 0);
  // Red is 128 + 0, and blue is 0 + 255 * (255 - 128) / 255 = 127. The tolerance of 1 allows for
  // rounding.
  EXPECT_NEAR(px[4 + 2], 128, 1);  // half red over blue
  EXPECT_NEAR(px[4 + 0], 127, 1);
  DeleteDC(d);
  DeleteDC(s);
  DeleteObject(dst);
  DeleteObject(src);
}

class ListViewKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::EnsureQtApp();
    wintest::Recorder::Get().Reset();
    parent = CreateWindowExW(0, wintest::RecordingClass(), L"parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 400,
                             300, nullptr, nullptr, nullptr, nullptr);
    // For a child window the menu argument carries its id. 77 is also the object name that Tree()
    // looks for.
    list = CreateWindowExW(0, L"SysListView32", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT, 0, 0, 300, 200,
                           parent, reinterpret_cast<HMENU>(static_cast<std::intptr_t>(77)), nullptr, nullptr);
    ASSERT_TRUE(list);
    LVCOLUMNW col{};
    col.mask = LVCF_WIDTH;
    col.cx = 100;
    SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col));
    wintest::Recorder::Get().On(WM_NOTIFY, [this](HWND, WPARAM, LPARAM lParam, LRESULT&) {
      const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
      if (hdr->code == LVN_KEYDOWN) keys.push_back(reinterpret_cast<const NMLVKEYDOWN*>(lParam)->wVKey);
      return false;
    });
  }
  // Destroying the parent destroys the list with it.
  void TearDown() override { DestroyWindow(parent); }
  void Insert(int n) {
    for (int i = 0; i < n; ++i) {
      std::wstring text = L"row" + std::to_wstring(i);
      LVITEMW item{};
      item.mask = LVIF_TEXT;
      item.iItem = i;
      item.pszText = text.data();
      SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
  }
  QTreeWidget* Tree() {
    for (QWidget* top : QApplication::topLevelWidgets())
      for (QTreeWidget* w : top->findChildren<QTreeWidget*>(QStringLiteral("77"))) return w;
    return nullptr;
  }
  // The search starts before the first row, and -1 comes back when no row has the focus.
  int Focused() { return static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED)); }
  HWND parent = nullptr, list = nullptr;
  std::vector<WORD> keys;
};

TEST_F(ListViewKeys, RedrawOffKeepsTheWidgetUntilItIsOnAgain) {
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  Insert(5);
  EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 5);
  ASSERT_TRUE(Tree());
  // The window already counts five rows while the widget has none; they are filled in when redraw
  // is switched on.
  EXPECT_EQ(Tree()->topLevelItemCount(), 0);
  // Row 4 is not in the widget yet, so this request must get by without it.
  SendMessageW(list, LVM_ENSUREVISIBLE, 4, FALSE);
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  EXPECT_EQ(Tree()->topLevelItemCount(), 5);
  EXPECT_EQ(Tree()->topLevelItem(4)->text(0), QStringLiteral("row4"));
}

TEST_F(ListViewKeys, KeysAreToldAndMoveTheFocusedRow) {
  Insert(3);
  SendMessageW(list, WM_KEYDOWN, VK_DOWN, 0);
  // With no row focused, Down lands on the first.
  EXPECT_EQ(Focused(), 0);
  SendMessageW(list, WM_KEYDOWN, VK_END, 0);
  EXPECT_EQ(Focused(), 2);
  SendMessageW(list, WM_KEYDOWN, VK_DOWN, 0);
  // Down on the last row stays there and does not wrap.
  EXPECT_EQ(Focused(), 2);
  SendMessageW(list, WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(Focused(), 1);
  // The selection moves with the focus, although this list allows several selected rows.
  EXPECT_EQ(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0), 1);
  // With Ctrl held the parent alone decides.
  testenv::HoldToolkitModifier(list, testenv::kControl, true);
  SendMessageW(list, WM_KEYDOWN, VK_UP, 0);
  testenv::HoldToolkitModifier(list, testenv::kControl, false);
  EXPECT_EQ(Focused(), 1);
  // The parent is told of Delete, but the list removes nothing by itself.
  SendMessageW(list, WM_KEYDOWN, VK_DELETE, 0);
  EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 3);
  // Keys that moved nothing are in the list too: the second Down, the Up with Ctrl, and Delete.
  const std::vector<WORD> want = {VK_DOWN, VK_END, VK_DOWN, VK_UP, VK_UP, VK_DELETE};
  std::vector<WORD> told;
  for (WORD k : keys)
    if (k != VK_CONTROL) told.push_back(k);
  EXPECT_EQ(told, want);
  // The person's key reaches the parent too.
  keys.clear();
  Tree()->setFocus();
  testenv::SendToolkitKey(list, 'Q', 0, 'q');
  wintest::Pump();
  EXPECT_NE(std::find(keys.begin(), keys.end(), static_cast<WORD>('Q')), keys.end());
  // Every row selected, counted.
  LVITEMW all{};
  all.stateMask = all.state = LVIS_SELECTED;
  // Row -1 applies the state to every row.
  SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&all));
  EXPECT_EQ(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0), 3);
}

}  // namespace
