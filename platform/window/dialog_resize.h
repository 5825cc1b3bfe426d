#pragma once
// A dialog the person resizes: it is never made smaller than it opened, and its items move and
// stretch by what the client area grew since the last layout.
#include <string>

#include "platform/win/types.h"

namespace plat {

class DialogResizer {
 public:
  // At WM_INITDIALOG: the size the dialog opened at becomes its smallest.
  void Start(HWND dialog);
  // WM_GETMINMAXINFO: the smallest frame into the message's MINMAXINFO.
  void Limit(LPARAM minMaxInfo) const;
  // The client area's growth since the last layout, kept as the new layout's size; false when
  // it has not changed.
  bool Grown(HWND dialog, int& dx, int& dy);
  // Moves item `id` by (dx, dy) and grows it by (dw, dh).
  static void MoveItem(HWND dialog, int id, int dx, int dy, int dw, int dh);

 private:
  int clientW_ = 0, clientH_ = 0;
  int minW_ = 0, minH_ = 0;
};

// The whole text of a dialog's item.
std::wstring DialogItemText(HWND dialog, int id);

}  // namespace plat
