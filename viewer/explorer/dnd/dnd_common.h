#pragma once
// What the pane's drop and drag-out code share: its toasts, the views' selection and the
// submission of file operations it hands accepted drops to.
#include <cstdint>
#include <string>
#include <vector>

#include "viewer/commands/file_op_worker.h"

struct AppContext;

namespace pex {

// A toast of the pane for 2200 ms: the viewer's when the pane has a context, else the frame's
// status toast.
void PaneToast(const wchar_t* text);
void PaneToastKey(const char* key);
// The selected paths of the shown view (the grid, or the details list).
std::vector<std::wstring> ViewSelectedPaths();

// The file-operation submission: false when the request was refused. origin 3 is a drop.
bool SubmitFileOperation(AppContext& app, const fileops::Request& request, std::uint32_t origin, bool isMove,
                         bool permanent, const std::wstring& displayedNewPath);

}  // namespace pex
