#pragma once
// What the window widget needs of the drop targets (platform/window/drag_drop.cpp).
#include <QMimeData>
#include <Qt>

#include "platform/window/drag_drop.h"

namespace plat::detail {

IDropTarget* DropTargetOf(HWND hwnd);
DWORD EffectsOf(Qt::DropActions actions);
Qt::DropAction ActionOf(DWORD effect);
DWORD KeyStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);

// The data of one Qt drag as a data object; writable only for a drag of this process.
class MimeDataObject : public IDataObject {
 public:
  MimeDataObject(const QMimeData* mime, bool writable) : mime_(mime), writable_(writable) {}
  bool HasFiles() override;
  HDROP GetFiles() override;
  bool SetEffectValue(const wchar_t* format, DWORD value) override;
  bool GetEffectValue(const wchar_t* format, DWORD* value) override;

 private:
  const QMimeData* mime_;
  bool writable_;
};

}  // namespace plat::detail
