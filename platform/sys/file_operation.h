#pragma once
// The shell's file operation (SHFileOperationW) over the copy and move engine of platform/fs:
// a progress window once the operation has run half a second, and a question for each name
// already taken in the destination (replace, keep both, skip, cancel).
//
// Return value: 0 when every item was copied, moved or skipped; otherwise the Windows error of
// the first failed item. fAnyOperationsAborted is set when the question or the progress window
// cancelled the rest (the return value then stays 0 unless an item failed before).
// FOF_ALLOWUNDO has no counterpart (there is no undo of a copy or move on Linux) and the
// confirmation flags other than the conflict question are accepted as given.
//
// Test hook: with PELLAVO_TEST_HOOKS=1 and PELLAVO_TEST_FILEOP_CONFLICT set to "replace",
// "keepboth", "skip" or "cancel", the question is not shown and that answer comes back; each
// question is counted for plat::FileOperationQuestionsAsked.
#include <string>

#include "platform/fs/file_transfer.h"

#include "platform/window/window.h"

constexpr UINT FO_MOVE = 0x1;
constexpr UINT FO_COPY = 0x2;
constexpr WORD FOF_SILENT = 0x4;
constexpr WORD FOF_NOCONFIRMATION = 0x10;
constexpr WORD FOF_ALLOWUNDO = 0x40;
constexpr WORD FOF_NOCONFIRMMKDIR = 0x200;

struct SHFILEOPSTRUCTW {
  HWND hwnd;
  UINT wFunc;
  const wchar_t* pFrom;  // NUL-separated names ending in two NULs
  const wchar_t* pTo;    // the destination folder, ending in two NULs
  WORD fFlags;
  BOOL fAnyOperationsAborted;
  void* hNameMappings;
  const wchar_t* lpszProgressTitle;
};

int SHFileOperationW(SHFILEOPSTRUCTW* op);

namespace plat {
// The conflict question of a copy or move (hook-aware as above), shown over `owner`; on the
// UI toolkit's thread only (elsewhere the answer is skip).
TransferAnswer AskFileConflict(HWND owner, const std::wstring& source, const std::wstring& target);
// The number of conflict questions asked (or answered by the test hook) in this process.
int FileOperationQuestionsAsked();
}  // namespace plat
