#pragma once
#include <string>

// The region tool, text recognition, AI client and colour picker as the main window calls
// them before the region subsystem is built: the tools are never active and start no
// worker; a result record that still arrives is freed.
struct AppContext;

namespace regionsearch {
struct CropResult {};
// 0 idle, 1 armed, 2 dragging, 3 adjusting.
inline int State(const AppContext&) { return 0; }
// The numeric size editor of the adjust state: its text, caret and replace-all flag.
struct SizeEdit {
  int field = -1;  // -1: closed
  std::wstring text;
  int caret = 0;
  bool replaceAll = false;
};
// The editor of the region tool, or null while it is not open (the region tool is never
// in its adjust state yet).
inline SizeEdit* OpenSizeEdit(AppContext&) { return nullptr; }
inline bool IsSizeEditOpen(AppContext& ctx) { return OpenSizeEdit(ctx) != nullptr; }
inline void CloseSizeEdit(AppContext&, int, const char*, const char*) {}
inline void CancelSelection(AppContext&) {}
inline void SizeEditChar(AppContext&, bool) {}
inline void StopCropProgressWatch(const char*) {}
inline void UpdateCropProgressWatch(AppContext&) {}
inline void StepZoomAnimation(AppContext&) {}
inline int PurgeExpiredLensPages(unsigned) { return 0; }
inline void ConfirmAiAction(AppContext&, int) {}
inline bool& CropSaveTestArm() {
  static bool armed = false;
  return armed;
}
// Frees the record whether or not the window has its state.
inline void OnCropResult(AppContext*, CropResult* record) { delete record; }
// The feature workers of the region tools; none is ever started yet.
inline void StopWorkersForShutdown() {}
}  // namespace regionsearch

namespace regionai {
struct RequestResult {};
inline bool HasApiKey() { return false; }
inline bool WorkerIdle() { return true; }
inline void OnRequestDone(AppContext&, RequestResult* record) { delete record; }
}  // namespace regionai

namespace textocr {
struct OcrResult {};
inline void OnResult(AppContext&, OcrResult* record) { delete record; }
inline bool DismissLayerIfStale(AppContext&) { return false; }
inline void HandleTestCommand(AppContext&, unsigned) {}
}  // namespace textocr

namespace colorpicker {
struct SourceResult {};
inline void OnSourceDecoded(AppContext&, SourceResult* record) { delete record; }
inline void Dismiss(AppContext&) {}
}  // namespace colorpicker

#include <cstdint>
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

namespace regionsearch {
// The region tool's tip over the shown picture (a member of AppContext): scheduled once
// per run after the first publish, shown by timer 145.
struct RegionTip {
  bool scheduled = false;
  bool showing = false;
  bool hovered = false;
  bool closeHovered = false;
  double animStartMs = 0;
};
}  // namespace regionsearch

namespace regionai {
// The stored, protected key value AiApiKeyEnc as it is; false when none is stored.
bool ReadStoredKey(std::vector<std::uint8_t>& blob);
// Stores the key protected for the user; an empty key deletes the stored value.
bool SaveApiKey(const std::wstring& key);
// The stored key in clear, empty when none is stored or it cannot be read.
std::wstring LoadApiKey();
// The cached answer of HasApiKey: set to present or absent, or forgotten (asked anew).
void NoteKeyState(bool present);
void ForgetKeyState();
}  // namespace regionai
