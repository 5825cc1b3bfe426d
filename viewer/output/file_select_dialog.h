#pragma once
// The file-selection dialog (resource 208): the offered files as rows with check boxes, ticked
// when already queued; select all, none or the inverse; OK takes the ticked files in order.
#include <string>
#include <vector>

#include "platform/window/dialog.h"

namespace output::filesel {

constexpr int kFileSelDialogId = 208;
enum ControlId : int { kList = 2900, kCountLabel = 2901, kSelectAll = 2902, kDeselectAll = 2903, kInvert = 2904 };

struct Request {
  const std::vector<std::wstring>* offered = nullptr;  // in display order
  const std::vector<std::wstring>* current = nullptr;  // the rows that start ticked
  std::vector<std::wstring> result;                   // the ticked paths on OK
  bool bulk = false;                                  // set while many rows change at once
  bool accepted = false;
  int labelUpdates = 0;  // how often the count label was written
};

void EnsureFileSelTemplate();
// Runs the modal dialog owned by `owner`; the request's flags are cleared first.
void RunDialog(HWND owner, Request& request);

INT_PTR DialogProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
void FillList(HWND dlg, Request& request);
void SetAllChecks(HWND dlg, Request& request, int how);
void UpdateSelectedLabel(HWND dlg);

}  // namespace output::filesel
