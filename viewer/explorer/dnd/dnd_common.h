#pragma once
// The toasts the pane's drop and drag-out code share.
namespace pex {

// A toast of the pane for 2200 ms: the viewer's when the pane has a context, else the frame's
// status toast.
void PaneToast(const wchar_t* text);
void PaneToastKey(const char* key);

}  // namespace pex
