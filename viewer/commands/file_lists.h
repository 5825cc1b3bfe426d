#pragma once
// File lists on the clipboard (copy and cut), the paths of a drop record, and new folders:
// the exchange of plain path lists with the desktop's formats. Archive entries ("::") are
// never put on the clipboard.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/window/drag_drop.h"
#include "platform/window/window.h"

namespace commands {

bool CreateNewFolder(const std::wstring& parent, std::wstring& created);
bool SetClipboardFiles(const std::vector<std::wstring>& paths, bool cut);
std::vector<std::wstring> PathsFromHDrop(HDROP hdrop);
// The file list on the clipboard and its effect (1 copy, 2 move); false when there is none.
bool ReadClipboardFiles(std::vector<std::wstring>& paths, unsigned& effect);

// A data object holding the paths (archive entries left out); null when none is left. Owned.
IDataObject* DataObjectForPaths(const std::vector<std::wstring>& paths);

struct DragOutResult {
  HRESULT hr = E_FAIL;
  DWORD effect = 0;   // the effect of a completed drop
  bool async = false;  // drags out have no asynchronous mode here
  bool viaShell = false;
  std::unique_ptr<IDataObject> data;
};
DragOutResult DragOutFiles(HWND owner, const std::vector<std::wstring>& paths);
// A drop of a drag out whose target may still be carrying it out: the target answered a move,
// at least one dragged path on a local mount is still there, and the drop is less than
// kAsyncDropCapMs old. The desktop's drag protocol hands the data over after the drag
// returned, so a target's move lands late; this is how long it is waited for.
constexpr double kAsyncDropCapMs = 60000;
bool IsAsyncDropInProgress(IDataObject* data);
std::string DescribeDataObject(IDataObject* data);

// The drop target of the explorer's panes: a drag that offers files is offered to the host;
// Shift moves, else copies; an accepted move is carried out by the host, so the source is
// told that nothing was taken.
class DropTarget : public IDropTarget {
 public:
  std::function<bool(const std::vector<std::wstring>& paths, bool move, bool ctrl, const std::wstring& targetFolder)>
      onDrop;
  std::function<bool()> canDrop;
  std::function<void()> onEnterRefused;
  std::function<int(POINT clientPoint, std::wstring* targetFolder)> hitTest;
  HWND window = nullptr;
  bool accepted = false;

  HRESULT DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override;
  HRESULT DragOver(DWORD keyState, POINTL point, DWORD* effect) override;
  HRESULT DragLeave() override;
  HRESULT Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override;
  int HitTestAt(POINTL point, std::wstring* targetFolder);
  static bool SetEffectValue(IDataObject* data, const wchar_t* format, DWORD value);

 private:
  DWORD allowed_ = 0;
};

}  // namespace commands
