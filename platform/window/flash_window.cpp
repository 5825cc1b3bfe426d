// FlashWindowEx: the desktop's attention request for a top-level window (its task-bar entry
// flashes or is marked, as the window manager shows it); the count and rate are the desktop's.
#include <QApplication>
#include <QWidget>

#include "platform/window/window.h"
#include "platform/window/window_core.h"

BOOL FlashWindowEx(const FLASHWINFO* info) {
  if (!info || info->cbSize < sizeof(FLASHWINFO)) return FALSE;
  const std::shared_ptr<plat::detail::WindowObj> obj = plat::detail::Lookup(info->hwnd);
  if (!obj) return FALSE;
  QWidget* widget = obj->widget.data();
  if (!widget || info->dwFlags == FLASHW_STOP) return FALSE;
  QApplication::alert(widget->window(), 0);
  return TRUE;
}
