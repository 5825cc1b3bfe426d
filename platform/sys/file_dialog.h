#pragma once
// The save dialog (GetSaveFileNameW) over QFileDialog.
//
// The filter is the Windows pair list (display text NUL pattern NUL ... NUL); patterns are
// separated by ';'. OFN_OVERWRITEPROMPT asks before an existing file is chosen, the default
// extension is added to a name without one. The answer is written into lpstrFile (cut to
// nMaxFile - 1 characters; a longer path fails with FNERR_BUFFERTOOSMALL) and nFilterIndex is the 1-based
// filter that was chosen.
//
// lpstrInitialDir is the folder the dialog starts in; without one it starts where the toolkit
// chooses (the process's working folder).
//
// Test hook: with PELLAVO_TEST_HOOKS=1 and PELLAVO_TEST_SAVE_ANSWER set, the dialog is not shown:
// "cancel" cancels, any other text is the chosen path (the default extension is added as the
// dialog would). The last request is kept for plat::LastSaveDialog.
#include <functional>
#include <string>
#include <vector>

#include "platform/window/window.h"

constexpr DWORD OFN_OVERWRITEPROMPT = 0x2;
constexpr DWORD OFN_NOREADONLYRETURN = 0x8000;
constexpr DWORD OFN_PATHMUSTEXIST = 0x800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x1000;

struct OPENFILENAMEW {
  DWORD lStructSize;
  HWND hwndOwner;
  const wchar_t* lpstrFilter;
  DWORD nFilterIndex;
  wchar_t* lpstrFile;
  DWORD nMaxFile;
  const wchar_t* lpstrInitialDir;
  const wchar_t* lpstrTitle;
  DWORD Flags;
  const wchar_t* lpstrDefExt;
};

BOOL GetSaveFileNameW(OPENFILENAMEW* ofn);
// Why the calling thread's last GetSaveFileNameW returned FALSE: 0 for a cancel,
// FNERR_BUFFERTOOSMALL when the chosen path did not fit nMaxFile - 1 characters.
constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;
DWORD CommDlgExtendedError();

namespace plat {
struct SaveDialogRequest {
  std::vector<std::pair<std::wstring, std::wstring>> filters;  // display text, patterns
  std::wstring initialName;
  std::wstring defaultExtension;
  std::wstring initialFolder;  // lpstrInitialDir; empty without one
  DWORD flags = 0;
  int calls = 0;  // dialogs asked for in this process
};
SaveDialogRequest LastSaveDialog();
}  // namespace plat

// The open picker (files or a folder) over QFileDialog, the shell's open dialog as the viewer
// uses it. Callable from any thread: the dialog is shown on the UI toolkit's thread, whose modal
// loop keeps the other windows painting, while the caller waits. It closes by itself (as
// cancelled) when its owner window is destroyed or plat::CloseOpenDialogs is called.
// Filters are matched without regard to case ("*.jpg" shows PHOTO.JPG).
//
// Test hook: with PELLAVO_TEST_HOOKS=1 and PELLAVO_TEST_FILEDLG_ANSWER set, no dialog is shown:
// "cancel" cancels, "hold" waits until the dialog would be closed (owner gone or
// CloseOpenDialogs) and cancels, any other text is the chosen path ('|' separates several);
// PELLAVO_TEST_FILEDLG_TYPE gives the chosen filter (else the initial one).
namespace plat {
struct OpenDialogRequest {
  std::vector<std::pair<std::wstring, std::wstring>> filters;  // display text, patterns (';')
  unsigned typeIndex = 1;                                      // 1-based initial filter
  bool pickFolders = false;
  bool multiSelect = false;
  bool executablesOnly = false;  // only files the user may run (and folders to go through)
  std::wstring title;
  std::wstring initialFolder;  // the folder the picker starts in; empty: the toolkit's choice
  HWND owner = nullptr;
  int calls = 0;  // LastOpenDialog: dialogs asked for in this process
};
struct OpenDialogAnswer {
  bool accepted = false;
  std::vector<std::wstring> paths;
  unsigned typeIndex = 0;  // the filter chosen; 0 when unknown
};
OpenDialogAnswer ShowOpenDialog(const OpenDialogRequest& request);
// Closes every open picker (as cancelled) and the next one asked for before it is shown.
void CloseOpenDialogs();
OpenDialogRequest LastOpenDialog();
// "Name (*.a *.b)" for the filter pair ("Name", "*.a;*.b").
std::wstring QtNameFilter(const std::wstring& text, const std::wstring& patterns);
}  // namespace plat

// The save dialog with a check of its own: `refuse` runs on the chosen path (the default
// extension added) when the user accepts it, before the overwrite question; true keeps the
// dialog open for another choice. The default extension follows the chosen type (its first
// pattern's extension).
//
// Test hook: PELLAVO_TEST_SAVE_ANSWER holds answers separated by '|', taken in turn across the
// dialogs of the process: "cancel" cancels, a path is the choice, and a refused path makes the
// dialog take the next answer; no answer left cancels, and the dialog after that starts the
// list again. PELLAVO_TEST_FILEDLG_TYPE gives the
// chosen type (else the initial one).
namespace plat {
struct CheckedSaveRequest {
  HWND owner = nullptr;
  std::wstring title;
  std::vector<std::pair<std::wstring, std::wstring>> filters;  // display text, patterns (';')
  unsigned typeIndex = 1;                                      // 1-based initial type
  std::wstring initialName;
  std::wstring initialFolder;
  bool overwritePrompt = true;
  std::function<bool(const std::wstring& path)> refuse;
};
struct CheckedSaveAnswer {
  bool accepted = false;
  std::wstring path;
  unsigned typeIndex = 0;
};
CheckedSaveAnswer ShowCheckedSaveDialog(const CheckedSaveRequest& request);
}  // namespace plat
