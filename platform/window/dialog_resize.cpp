/*
 * Remembers a dialog's opening frame as its lower limit and turns later client sizes into growth
 * steps. Start comes first; a resize then asks Grown for the step and passes it to MoveItem for
 * each item.
 */
#include "platform/window/dialog_resize.h"

#include <algorithm>

#include "platform/window/dialog.h"
#include "platform/window/window.h"

namespace plat {

void DialogResizer::Start(HWND dialog) {
  RECT rc{}, wr{};
  GetClientRect(dialog, &rc);
  GetWindowRect(dialog, &wr);
  clientW_ = rc.right;
  clientH_ = rc.bottom;
  minW_ = wr.right - wr.left;
  minH_ = wr.bottom - wr.top;
}

void DialogResizer::Limit(LPARAM minMaxInfo) const {
  // This message can arrive before WM_INITDIALOG, when no size is known yet.
  if (minW_ <= 0) return;
  auto* info = reinterpret_cast<MINMAXINFO*>(minMaxInfo);
  info->ptMinTrackSize.x = minW_;
  info->ptMinTrackSize.y = minH_;
}

bool DialogResizer::Grown(HWND dialog, int& dx, int& dy) {
  RECT rc{};
  GetClientRect(dialog, &rc);
  // A width going from 300 to 340 gives dx 40; shrinking gives negative steps.
  dx = rc.right - clientW_, dy = rc.bottom - clientH_;
  clientW_ = rc.right;
  clientH_ = rc.bottom;
  return dx != 0 || dy != 0;
}

void DialogResizer::MoveItem(HWND dialog, int id, int dx, int dy, int dw, int dh) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) return;
  RECT r{};
  GetWindowRect(item, &r);
  POINT tl{r.left, r.top};
  ScreenToClient(dialog, &tl);
  MoveWindow(item, tl.x + dx, tl.y + dy, (r.right - r.left) + dw, (r.bottom - r.top) + dh, TRUE);
}

std::wstring DialogItemText(HWND dialog, int id) {
  const int length = std::max(GetWindowTextLengthW(GetDlgItem(dialog, id)), 0);
  // One extra character for the terminator.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  GetDlgItemTextW(dialog, id, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

}  // namespace plat
