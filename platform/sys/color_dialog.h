#pragma once
// The colour dialog (ChooseColorW) over QColorDialog.
//
// rgbResult holds the initial colour with CC_RGBINIT and the chosen one on OK; the 16 custom
// colours of lpCustColors are offered and written back as the person left them.
//
// Test hook: with PELLAVO_TEST_HOOKS=1 and PELLAVO_TEST_COLOR_ANSWER set, the dialog is not
// shown: "cancel" cancels, "#RRGGBB" is the chosen colour. The last request is kept for
// plat::LastColorDialog.
#include "platform/window/window.h"

constexpr DWORD CC_RGBINIT = 0x00000001;
constexpr DWORD CC_FULLOPEN = 0x00000002;
constexpr DWORD CC_ANYCOLOR = 0x00000100;

struct CHOOSECOLORW {
  DWORD lStructSize;
  HWND hwndOwner;
  HWND hInstance;
  COLORREF rgbResult;
  COLORREF* lpCustColors;
  DWORD Flags;
  LPARAM lCustData;
  void* lpfnHook;
  const wchar_t* lpTemplateName;
};

// TRUE with rgbResult set when a colour was chosen; FALSE when cancelled.
BOOL ChooseColorW(CHOOSECOLORW* cc);

namespace plat {
struct TestColorDialog {
  bool asked = false;
  COLORREF initial = 0;
  DWORD flags = 0;
};
TestColorDialog LastColorDialog();
}  // namespace plat
