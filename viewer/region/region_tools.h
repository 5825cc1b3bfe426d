#pragma once
#include <string>

#include "platform/win/types.h"

// The region tool, text recognition, AI client and colour picker as the main window and the
// commands call them. A handler that is given a result record owns it and frees it.
struct AppContext;

namespace regionsearch {
struct CropResult {};
// 0 idle, 1 armed, 2 dragging, 3 adjusting.
int State(const AppContext& ctx);
// The numeric size editor of the adjust state: its text, caret and replace-all flag.
struct SizeEdit {
  int field = -1;  // -1: closed
  std::wstring text;
  int caret = 0;
  bool replaceAll = false;
};
// The editor of the region tool, or null while it is not open.
SizeEdit* OpenSizeEdit(AppContext& ctx);
inline bool IsSizeEditOpen(AppContext& ctx) { return OpenSizeEdit(ctx) != nullptr; }
void CloseSizeEdit(AppContext& ctx, int mode, const char* why, const char* hit);
void CancelSelection(AppContext& ctx);
// Re-validates the editor's text (when validate is set) and repaints.
void SizeEditChar(AppContext& ctx, bool validate);
void StopCropProgressWatch(const char* why);
void UpdateCropProgressWatch(AppContext& ctx);
void StepZoomAnimation(AppContext& ctx);
// Deletes the expired temporary visual-search pages (after a grace period); returns how many.
int PurgeExpiredLensPages(unsigned graceSeconds);
void ConfirmAiAction(AppContext& ctx, int task);
// A button of the selection's action bar (Enter presses button 0).
void OnBarButton(AppContext& ctx, unsigned button);
inline bool& CropSaveTestArm() {
  static bool armed = false;
  return armed;
}
// Takes the record whether or not the window has its state.
void OnCropResult(AppContext* ctx, CropResult* record);
// Stops the feature workers of the region tools.
void StopWorkersForShutdown();
}  // namespace regionsearch

namespace regionai {
struct RequestResult {};
bool HasApiKey();
bool WorkerIdle();
// The modeless AI result dialog's window while it exists, else null.
HWND ResultDialogWindow();
void OnRequestDone(AppContext& ctx, RequestResult* record);
}  // namespace regionai

namespace textocr {
struct OcrResult {};
void OnResult(AppContext& ctx, OcrResult* record);
bool DismissLayerIfStale(AppContext& ctx);
void HandleTestCommand(AppContext& ctx, unsigned command);
}  // namespace textocr

namespace colorpicker {
struct SourceResult {};
void OnSourceDecoded(AppContext& ctx, SourceResult* record);
void Dismiss(AppContext& ctx);
}  // namespace colorpicker

#include <vector>

namespace regionsearch {
// One step of the region zoom history (zoom and pan before the step).
struct ZoomStackEntry {
  float zoom = 1.0f;
  float panX = 0, panY = 0;
  float reserved = 0;
};
// The process-wide region zoom history, and whether its zoom animation runs.
std::vector<ZoomStackEntry>& ZoomStack();
bool& ZoomAnimationRunning(AppContext& ctx);
// Ends a running region-zoom animation at its target.
void SettleZoom(AppContext& ctx, bool showHint);
// Arms the region tool.
void Enter(AppContext& ctx);
}  // namespace regionsearch

namespace textocr {
// Removes the text-recognition layer and its pending request state.
void DismissLayer(AppContext& ctx);
// Recognition of the whole comic page.
void RecognizeComicPage(AppContext& ctx);
}  // namespace textocr

namespace colorpicker {
void Enter(AppContext& ctx);
}  // namespace colorpicker
