#pragma once
// The resize dialog (template 2016) and the new-image dialog (template 2018): their templates,
// procedures and the routines they share.
#include <string>

#include "editor/ui/dialogs/new_image.h"
#include "platform/window/dialog.h"
#include "platform/window/window.h"

constexpr int kResizeDialogId = 2016;
constexpr int kNewImageDialogId = 2018;
// The longest side either dialog gives.
constexpr int kMaxImageSide = 16383;

struct ResizeParams {
  int currentWidth = 0;
  int currentHeight = 0;
  int newWidth = 0;
  int newHeight = 0;
  bool updating = false;
};

namespace resizedlg {
// Registers templates 2016 and 2018 once (DialogBoxParamW finds them by number).
void RegisterTemplates();
// The procedure of dialog 2016; lParam of WM_INITDIALOG is the ResizeParams.
INT_PTR DialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
// The other side for a typed one with the ratio kept: the typed side clamped to 1..16383 first,
// the other derived from it and clamped.
int DerivedSide(int typed, int typedCurrent, int otherCurrent);
}  // namespace resizedlg

namespace newimage {
INT_PTR DialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
void UpdateHint(HWND dialog);
void SetSizeFields(HWND dialog, int width, int height);
void DrawBackgroundSwatch(HDC dc, const RECT& rect, int background, const NewImageParams& params);
// The clipboard image's size, each side clamped to 0..16383; 0 × 0 without one.
void ClipboardSize(int& width, int& height);
}  // namespace newimage

namespace uikit {
// An up-down control beside the dialog's edit, range 1..16383, at the position.
HWND AttachUpDown(HWND dialog, int editId, int upDownId, int position);
// The colours of the editor's dialogs: the host's dialog brush (RGB(245,245,250)) behind the
// dialog, its buttons and statics with black text; FALSE (the system's colours) without it.
INT_PTR DialogColor(UINT msg, WPARAM wParam);
}  // namespace uikit
