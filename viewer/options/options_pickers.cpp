// The pickers of the options pages: the platform's folder, open and save dialogs, with their
// test answers, and the filter of settings files.
#include <string>
#include <vector>

#include "platform/sys/file_dialog.h"
#include "viewer/foundation/lang.h"
#include "viewer/options/options_dialog.h"

namespace options {

using foundation::Lang;

// `out` is written on success alone, so a caller's earlier value survives a cancelled dialog. A
// null title becomes an empty string, because a std::wstring cannot be built from a null pointer.
bool PickFolder(HWND owner, const wchar_t* title, std::wstring& out) {
  plat::OpenDialogRequest request;
  request.pickFolders = true;
  request.title = title ? title : L"";
  request.owner = owner;
  const plat::OpenDialogAnswer answer = plat::ShowOpenDialog(request);
  // The owner is tested again after the dialog, as it may have been destroyed while the dialog was
  // open; the result then has nowhere to go. A null owner skips that test.
  if (!answer.accepted || answer.paths.empty() || answer.paths[0].empty() || (owner && !IsWindow(owner))) return false;
  out = answer.paths[0];
  return true;
}

// Works like PickFolder, with a filter list of label and pattern pairs, and `out` is again left
// alone on failure.
bool PickOpenFile(HWND owner, const std::vector<std::pair<std::wstring, std::wstring>>& filters, const wchar_t* title,
                  bool executables, std::wstring& out) {
  plat::OpenDialogRequest request;
  request.filters = filters;
  request.title = title ? title : L"";
  request.owner = owner;
  request.executablesOnly = executables;
  const plat::OpenDialogAnswer answer = plat::ShowOpenDialog(request);
  if (!answer.accepted || answer.paths.empty() || answer.paths[0].empty() || (owner && !IsWindow(owner))) return false;
  // The platform dialog's paths may be longer than the pages' fields take (260 characters).
  if (answer.paths[0].size() >= 260) return false;
  out = answer.paths[0];
  return true;
}

bool PickSaveFile(HWND owner, const std::wstring& filter, const wchar_t* initialName, const wchar_t* defaultExtension,
                  const wchar_t* title, std::wstring& out, const std::wstring& folder) {
  wchar_t file[260] = {};
  // The copy ends at 259 characters, so the last element of the zeroed array stays as terminator.
  // A null name leaves the field empty.
  for (size_t i = 0; initialName && initialName[i] && i + 1 < std::size(file); ++i) file[i] = initialName[i];
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter.c_str();
  ofn.lpstrFile = file;
  ofn.nMaxFile = static_cast<DWORD>(std::size(file));
  ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  ofn.lpstrTitle = title;
  ofn.lpstrDefExt = defaultExtension;
  ofn.Flags = OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT | OFN_NOREADONLYRETURN;
  if (!GetSaveFileNameW(&ofn) || !file[0]) return false;
  out = file;
  return true;
}

// Builds label and pattern pairs, each string ended by its own null. The nulls go in through
// push_back because appending L"\0" as a literal would add nothing. The last one, followed by the
// string's own terminator, makes the double null that ends the list for GetSaveFileNameW.
std::wstring RegFileFilter() {
  std::wstring f;
  f += Lang("Options.Other.FilterReg");
  f.push_back(L'\0');
  f += L"*.reg";
  f.push_back(L'\0');
  f += Lang("Options.Other.FilterAll");
  f.push_back(L'\0');
  f += L"*.*";
  f.push_back(L'\0');
  return f;
}

}  // namespace options
