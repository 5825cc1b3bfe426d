#pragma once
// Drag and drop of files in the shape of OLE's drop targets and data objects, over Qt's drag
// and drop events and QDrag.
//
// A window with a registered drop target gets DragEnter / DragOver / DragLeave / Drop for every
// drag over it (instead of WM_DROPFILES): the data object offers the drag's file list
// (text/uri-list, file: URLs only), the key state holds MK_SHIFT, MK_CONTROL and the buttons,
// the point is in screen pixels and *effect comes in as the effects the source allows
// (DROPEFFECT_COPY | MOVE | LINK) and goes out as the one the target takes. A drop answered
// DROPEFFECT_NONE is reported to the source as ignored, so a source never deletes the files of
// a move the target carries out itself. Effect values set on the data object
// ("Performed DropEffect", "Logical Performed DropEffect") travel as
// application/x-qt-windows-mime;value="<name>" where the data can take them (a drag of this
// process); a foreign drag's data cannot be written.
//
// Dragging out (DoDragDropFiles) runs QDrag with text/uri-list, x-special/gnome-copied-files
// and, for a move, application/x-kde-cutselection; there is no asynchronous mode. Test hook:
// with PELLAVO_TEST_HOOKS=1 and PELLAVO_TEST_DRAG_ANSWER "copy", "move", "link" or "none" no
// drag runs and that effect comes back; the last drag's offer is kept for plat::LastDragOut.
#include <string>
#include <vector>

#include "platform/clipboard/clipboard.h"
#include "platform/window/window.h"

constexpr DWORD DROPEFFECT_NONE = 0;
constexpr DWORD DROPEFFECT_LINK = 4;
constexpr HRESULT DRAGDROP_S_DROP = 0x00040100;
constexpr HRESULT DRAGDROP_S_CANCEL = 0x00040101;
constexpr HRESULT DRAGDROP_S_USEDEFAULTCURSORS = 0x00040102;

struct POINTL {
  LONG x;
  LONG y;
};

class IDataObject {
 public:
  virtual ~IDataObject() = default;
  virtual bool HasFiles() = 0;
  // The file list as a drop record (freed with DragFinish); null when there is none.
  virtual HDROP GetFiles() = 0;
  // A 4-byte value under a registered format name; false when the data cannot take it.
  virtual bool SetEffectValue(const wchar_t* format, DWORD value) = 0;
  virtual bool GetEffectValue(const wchar_t* format, DWORD* value) = 0;
};

class IDropTarget {
 public:
  virtual ~IDropTarget() = default;
  virtual HRESULT DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) = 0;
  virtual HRESULT DragOver(DWORD keyState, POINTL point, DWORD* effect) = 0;
  virtual HRESULT DragLeave() = 0;
  virtual HRESULT Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) = 0;
};

// The target stays the caller's; RevokeDragDrop (or the window's end) lets it go.
HRESULT RegisterDragDrop(HWND hwnd, IDropTarget* target);
HRESULT RevokeDragDrop(HWND hwnd);
// DRAGDROP_S_DROP with *effect the effect the target took, or DRAGDROP_S_CANCEL.
HRESULT DoDragDropFiles(HWND owner, const std::vector<std::wstring>& paths, DWORD allowed, DWORD* effect);

namespace plat {
// A data object of this process holding files (as a drag of ours would), for drops made by
// code; its effect values can be written and read back.
IDataObject* CreateFileDataObject(const std::vector<std::wstring>& paths);
struct DragOut {
  std::vector<std::string> formats;  // MIME types offered
  std::vector<std::wstring> paths;
  DWORD allowed = 0;
  int calls = 0;
};
DragOut LastDragOut();
}  // namespace plat
