// The dark forms of the edit, the combo boxes and the check box: a dark window theme draws the
// control on the background its parent answers to WM_CTLCOLOR* with readable text, a combo
// box's open list takes the parent's list colours, and the default theme gives back exactly
// the light look the control had before.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/dialog.h"
#include "platform/window/gdi.h"
#include "platform/window/list_controls.h"
#include "platform/window/resources.h"
#include "platform/window/tree_view.h"
#include "platform/window/window.h"
#include "tests/support/pixel_look.h"
#include "tests/support/qt_app.h"

namespace {

constexpr COLORREF kFieldBack = RGB(0x3A, 0x3D, 0x41);
constexpr COLORREF kListBack = RGB(0x1C, 0x1C, 0x1C);
constexpr COLORREF kTextColour = RGB(0xE0, 0xE0, 0xE0);

bool g_answer = false;  // the parent answers WM_CTLCOLOR* with the dark colours
HBRUSH g_field = nullptr, g_list = nullptr;

LRESULT Parent(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (g_answer && (msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORSTATIC || msg == WM_CTLCOLORLISTBOX)) {
    HDC dc = reinterpret_cast<HDC>(wParam);
    SetTextColor(dc, kTextColour);
    SetBkColor(dc, msg == WM_CTLCOLORLISTBOX ? kListBack : kFieldBack);
    return reinterpret_cast<LRESULT>(msg == WM_CTLCOLORLISTBOX ? g_list : g_field);
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

struct Grab {
  std::vector<std::uint32_t> pixels;
  int width = 0, height = 0;
  std::uint32_t At(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] & 0xFFFFFF;
  }
};

// The control's pixels once it settled: a paint asks the parent for its colours, and the
// colours it then takes show from the next paint on.
Grab GrabOf(HWND hwnd) {
  Grab g;
  for (int i = 0; i < 2; ++i) {
    QApplication::processEvents();
    EXPECT_TRUE(plat::GrabWindowPixels(hwnd, g.pixels, g.width, g.height));
  }
  return g;
}

// The look of the control's middle rows from its left edge to two thirds of its width.
testenv::Look LookOf(const Grab& g) {
  return testenv::LookOf([&](int x, int y) { return g.At(x, y); }, 6, g.height / 4, g.width * 2 / 3, g.height * 3 / 4);
}

std::uint32_t Rgb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

struct Case {
  const char* name;
  const wchar_t* className;
  DWORD style;
  const wchar_t* theme;
  COLORREF darkBack;  // the background the dark form shows behind the text
};

class DarkForms : public ::testing::TestWithParam<Case> {};

TEST_P(DarkForms, DarkThemeDrawsTheParentsColoursReadablyAndTheDefaultGivesTheLightLookBack) {
  testenv::EnsureQtApp();
  const Case c = GetParam();
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = Parent;
  wc.lpszClassName = L"DarkFormsParent";
  RegisterClassExW(&wc);
  if (!g_field) g_field = CreateSolidBrush(kFieldBack);
  if (!g_list) g_list = CreateSolidBrush(kListBack);
  g_answer = false;
  HWND parent = CreateWindowExW(0, L"DarkFormsParent", L"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 80, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(parent, nullptr);
  HWND control = CreateWindowExW(0, c.className, L"Wide text WWW", WS_CHILD | WS_VISIBLE | c.style, 10, 10, 200, 28, parent,
                                 nullptr, nullptr, nullptr);
  ASSERT_NE(control, nullptr);
  if (std::wstring(c.className) == L"COMBOBOX") {
    SendMessageW(control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"Wide text WWW"));
    SendMessageW(control, CB_SETCURSEL, 0, 0);
  }
  const Grab light = GrabOf(control);
  ASSERT_GT(light.width, 40);
  const testenv::Look lightLook = LookOf(light);
  EXPECT_GT(testenv::Luminance(lightLook.back), 0.6) << c.name << " light background " << std::hex << lightLook.back;

  g_answer = true;
  ASSERT_EQ(SetWindowTheme(control, c.theme, nullptr), S_OK);
  const Grab dark = GrabOf(control);
  const testenv::Look darkLook = LookOf(dark);
  EXPECT_EQ(darkLook.back, Rgb(c.darkBack)) << c.name << " dark background " << std::hex << darkLook.back;
  EXPECT_GE(darkLook.textContrast, 7.0) << c.name << ": the text reads on the dark field";

  if (std::wstring(c.className) == L"COMBOBOX") {
    // The open list takes the parent's list colours.
    QComboBox* box = nullptr;
    for (QWidget* w : QApplication::allWidgets())
      if (auto* cb = qobject_cast<QComboBox*>(w); cb && cb->isVisible()) box = cb;
    ASSERT_NE(box, nullptr);
    SendMessageW(control, CB_SHOWDROPDOWN, TRUE, 0);
    QApplication::processEvents();
    const QPalette list = box->view()->palette();
    EXPECT_EQ(list.color(QPalette::Base).rgb() & 0xFFFFFF, Rgb(kListBack)) << c.name;
    EXPECT_EQ(list.color(QPalette::Text).rgb() & 0xFFFFFF, Rgb(kTextColour)) << c.name;
    SendMessageW(control, CB_SHOWDROPDOWN, FALSE, 0);
  }

  g_answer = false;
  ASSERT_EQ(SetWindowTheme(control, nullptr, nullptr), S_OK);
  const Grab again = GrabOf(control);
  EXPECT_EQ(again.pixels, light.pixels) << c.name << ": the light look is the one before";
  DestroyWindow(parent);
}

INSTANTIATE_TEST_SUITE_P(
    Controls, DarkForms,
    ::testing::Values(Case{"drop-down list", L"COMBOBOX", CBS_DROPDOWNLIST | CBS_HASSTRINGS, L"DarkMode_CFD", kFieldBack},
                      Case{"editable box", L"COMBOBOX", CBS_DROPDOWN | CBS_HASSTRINGS, L"DarkMode_CFD", kFieldBack},
                      Case{"edit", L"EDIT", ES_AUTOHSCROLL, L"DarkMode_Explorer", kFieldBack},
                      Case{"check box", L"BUTTON", BS_AUTOCHECKBOX, L"DarkMode_Explorer", kFieldBack}),
    [](const ::testing::TestParamInfo<Case>& info) {
      std::string n = info.param.name;
      for (char& ch : n)
        if (ch == ' ' || ch == '-') ch = '_';
      return n;
    });

}  // namespace
