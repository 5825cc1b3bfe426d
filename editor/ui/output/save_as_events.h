#pragma once
// The save dialog's own check: the file the document was opened from and the viewer's source
// file of a session can never be chosen, whatever path names them.
#include <string>

#include "platform/window/window.h"

class CEditorSaveAsEvents {
 public:
  CEditorSaveAsEvents(std::wstring source, std::wstring protectedFile)
      : sourcePath(std::move(source)), protectedPath(std::move(protectedFile)) {}
  // Whether the path is one of the two refused files; shows the refusal over the dialog when it is.
  bool IsProtected(HWND dialog, const std::wstring& path) const;

  std::wstring sourcePath;
  std::wstring protectedPath;
};
