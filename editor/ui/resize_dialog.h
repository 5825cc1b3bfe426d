#pragma once
// The resize dialog (resource 2016): the current size in, the chosen size out.
#include "platform/window/dialog.h"

struct ResizeParams {
  int currentWidth = 0;
  int currentHeight = 0;
  int newWidth = 0;
  int newHeight = 0;
  // Set while the dialog changes its own fields, so the keep-ratio logic does not react.
  bool updating = false;
};

namespace resizedlg {

// The procedure of dialog 2016, shown with DialogBoxParamW and a ResizeParams as parameter;
// OK ends it with IDOK and the new size in the parameters.
INT_PTR DialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace resizedlg
