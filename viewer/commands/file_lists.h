#pragma once
// File lists on the clipboard (copy and cut), the paths of a drop record, and new folders:
// the exchange of plain path lists with the desktop's formats. Archive entries ("::") are
// never put on the clipboard.
#include <string>
#include <vector>

#include "platform/window/window.h"

namespace pex::fileops {

bool CreateNewFolder(const std::wstring& parent, std::wstring& created);
bool SetClipboardFiles(const std::vector<std::wstring>& paths, bool cut);
std::vector<std::wstring> PathsFromHDrop(HANDLE hdrop);
// The file list on the clipboard and its effect (1 copy, 2 move); false when there is none.
bool ReadClipboardFiles(std::vector<std::wstring>& paths, unsigned& effect);

}  // namespace pex::fileops
