#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/decode/image_data.h"
#include "platform/gfx/gfx_types.h"
#include "platform/win/types.h"
#include "viewer/region/crop_types.h"
#include "viewer/region/ocr_text.h"
#include "viewer/views/keep_all_layout.h"

// The region tool, text recognition, AI client and colour picker as the main window and the
// commands call them. A handler that is given a result record owns it and frees it.
namespace app {
struct AppContext;
}  // namespace app
namespace plat::gfx {
class DeviceContext;
}  // namespace plat::gfx

namespace region::search {
// The region tool's mode: Armed waits for the first press, Dragging draws a new rectangle,
// Adjust holds a selection with its action bar (and may have the numeric size editor open).
enum class RegionMode : std::int32_t { Idle = 0, Armed = 1, Dragging = 2, Adjust = 3 };
RegionMode State(const app::AppContext& ctx);
// The numeric size editor of the adjust state: its text, caret and replace-all flag.
struct SizeEdit {
  int field = -1;  // -1: closed
  std::wstring text;
  int caret = 0;
  bool replaceAll = false;
};
// The editor of the region tool while it is open on an adjusted selection, else null.
SizeEdit* ActiveSizeEdit(app::AppContext& ctx);
inline bool IsSizeEditOpen(app::AppContext& ctx) { return ActiveSizeEdit(ctx) != nullptr; }
// A system key while the editor is open: every one but a modifier is blocked (true: the key
// reaches no default handling, so Alt+F4 and F10 do nothing), logged once a second per key.
bool BlockSizeEditSysKey(unsigned vk);
// Closes the editor: mode 0 applies the typed value, 1 restores the selection it opened on,
// 2 drops the text.
void CloseSizeEdit(app::AppContext& ctx, int mode, const char* why, const char* hit);
// The bar's hover at the cursor's current client position.
void RefreshHover(app::AppContext& ctx);
void CancelSelection(app::AppContext& ctx);
// The region tool's pointer handling (client pixels); true when it took the event.
bool OnMouseDown(app::AppContext& ctx, int x, int y, bool doubleClick);
bool OnMouseMove(app::AppContext& ctx, int x, int y);
bool OnMouseUp(app::AppContext& ctx, int x, int y);
// Sets the region tool's cursor for the point; true when it set one.
bool UpdateCursor(app::AppContext& ctx, int x, int y);
// Starts drawing a new selection at the client point; the caller of a plain drag sets the
// record's plainDrag and dragCurrent afterwards.
void BeginDrag(app::AppContext& ctx, int x, int y);
// Re-validates the editor's text (when validate is set) and repaints.
void SizeEditChar(app::AppContext& ctx, bool validate);
void StopCropProgressWatch(const char* why);
void UpdateCropProgressWatch(app::AppContext& ctx);
void StepZoomAnimation(app::AppContext& ctx);
// Deletes the expired temporary visual-search pages (after a grace period); returns how many.
int PurgeExpiredLensPages(unsigned graceSeconds);
// The AI task (0 describe, 1 extract, 2 translate) on the selection's upload image; true when
// the image was produced.
bool ConfirmAiAction(app::AppContext& ctx, int task);
// Arms (or disarms) the next crop-save's test mode: no dialog, the output and a state dump in the
// private work folder.
void ArmCropSaveTest(bool armed);
// Takes the record whether or not the window has its state.
void OnCropResult(app::AppContext* ctx, CropResult* record);
// Stops the feature workers of the region tools and frees the magnifier cursors.
void StopWorkersForShutdown();
// Re-fits a selection made on the comic page to the window's new comic layout.
void RepublishComicSelection(app::AppContext& ctx);
}  // namespace region::search

namespace region::ai {
// What a finished AI request hands the window: ok with the answer, or the error text.
struct RequestResult {
  bool ok = false;
  int task = 0;
  std::wstring label;  // the model name
  double elapsedMs = 0;
  std::wstring text;
};
bool HasApiKey();
bool WorkerIdle();
// The AI client's steps of the window's shutdown.
void Shutdown();
// The modeless AI result dialog's window while it exists, else null.
HWND ResultDialogWindow();
void OnRequestDone(app::AppContext& ctx, RequestResult* record);
}  // namespace region::ai

namespace region::ocr {
void OnResult(app::AppContext& ctx, OcrResult* record);
void HandleTestCommand(app::AppContext& ctx, unsigned command);
// The recognition worker's steps of the window's shutdown.
void Shutdown();
}  // namespace region::ocr

namespace region::colorpicker {
// The full-size decode of the shown file for the picker, as the worker posts it: the request's
// id, list index and shown path, the pixels as stored, the embedded profile and the time taken.
struct SourceResult {
  bool ok = false;
  int id = 0;
  int listIndex = -1;
  std::wstring shownPath;
  vrellcore::ImageData image;
  std::vector<std::uint8_t> icc;
  double decodeMs = 0;
};
void OnSourceDecoded(app::AppContext& ctx, SourceResult* record);
void Dismiss(app::AppContext& ctx);
// The source decoder's steps of the window's shutdown.
void Shutdown();
}  // namespace region::colorpicker

#include <cstdint>
#include <vector>

namespace region::search {
// One step of the region zoom history (zoom and pan before the step).
struct ZoomStackEntry {
  std::int32_t fitMode = 0;
  float zoom = 1.0f;
  float panX = 0, panY = 0;
};
// The region zoom history (the tool's record), and whether its zoom animation runs.
std::vector<ZoomStackEntry>& ZoomStack();
bool& ZoomAnimationRunning(app::AppContext& ctx);
// Ends a running region-zoom animation at its target.
void SettleZoom(app::AppContext& ctx, bool showHint);
// Zooms the view into the adjusted selection (the tool ends), remembering the view before;
// false when there is nothing to zoom into.
bool ZoomToSelection(app::AppContext& ctx, const char* why);
void StartZoomAnimation(app::AppContext& ctx, float fromZoom, float toZoom, float anchorX, float anchorY, float startX,
                        float startY, float endX, float endY, float panX, float panY, bool hint);
// Arms the region tool.
void Enter(app::AppContext& ctx);
// Arrow-key nudging of the selection, the first consumer of every key (modifiers: bit 0 Ctrl,
// bit 1 Shift, bit 2 Alt); true when the key was taken.
bool HandleMoveKey(app::AppContext& ctx, unsigned vk, unsigned modifiers);
// The region tool swallows this navigation key.
bool IsNavKeyBlocked(unsigned vk);
// A button of the selection's action bar; Enter in the adjust state presses button 0.
void OnBarButton(app::AppContext& ctx, unsigned button);
// Ends a running move or resize of the adjusted selection and snaps it; true when it changed.
bool SnapSelection(app::AppContext& ctx, int mode, const char* why);
}  // namespace region::search

namespace region::ocr {
// The pointer gesture on the text layer, written by the canvas handlers and the layer.
struct Gesture {
  int kind = 0;  // 0 none, 1 word selection, 2 press on empty space, 3 Alt-drag rectangle
  POINT press{};
  bool dragLatch = false;  // the pointer moved beyond the press's 4 px
  int anchor = -1;         // word number, -1 none
  POINT lastPan{};
  POINT altStart{}, altEnd{};  // the Alt-drag rectangle's corners (client pixels)
  int hoverChip = -1;          // -1 none, 0 copy, 1 translate, 2 close
  bool chipPress = false;
};
// The copy and translate chips of a selection (client pixels); a chip counts only when its
// right edge lies right of its left edge.
struct ChipLayout {
  plat::gfx::RectF bar, copy, translate, close;
  float separatorX = 0;
  bool translateVisible = false;
};
bool OnMouseDown(app::AppContext& ctx, int x, int y);
bool OnMouseMove(app::AppContext& ctx, int x, int y);
// The Alt-drag rectangle of the gesture ended: its region is recognised.
void OnAltDragEnd(app::AppContext& ctx);
// The word under a client point within tolerance px (or the nearest), -1 none.
int WordAtPoint(app::AppContext& ctx, int x, int y, float tolerance, bool nearest);
// The first and last words of the line that holds word; false without such a word.
bool LineOfWord(app::AppContext& ctx, int word, int& first, int& last);
bool LayoutChips(app::AppContext& ctx, ChipLayout& out);
// A recognition request runs.
bool RecognitionBusy(app::AppContext& ctx);
// True when the layer is active and still belongs to the shown image; a stale layer is
// dismissed and false returned.
bool DismissLayerIfStale(app::AppContext& ctx);
// The number of words of the layer's flat word list (the selection counts in these numbers).
int WordCount(app::AppContext& ctx);
// The layer's selection; both -1 when nothing is selected.
void Selection(app::AppContext& ctx, int& first, int& last);
// Selects words a..b (in either order); logs and repaints when the selection changed.
void SetSelection(app::AppContext& ctx, int a, int b);
// Copies the words first..last as text lines; true when the text reached the clipboard.
bool CopyLines(app::AppContext& ctx, unsigned first, unsigned last);
// Removes the text-recognition layer and its pending request state.
void DismissLayer(app::AppContext& ctx);
// Recognition of the whole comic page.
void RecognizeComicPage(app::AppContext& ctx);
// The layer's line boxes and selection (image space), then the Alt-drag rectangle and the chip
// bar (client pixels), over the rendered picture.
void PaintLayer(app::AppContext& ctx, plat::gfx::DeviceContext* dc);
void PaintChips(app::AppContext& ctx, plat::gfx::DeviceContext* dc);
}  // namespace region::ocr

namespace region::colorpicker {
void Enter(app::AppContext& ctx);
// The left press at client point (x, y) picks and copies the colour there; true when the
// picker took it.
bool OnMouseMove(app::AppContext& ctx, int x, int y);
// True when the picker is active and still belongs to the shown image; otherwise a stale
// picker is dismissed and false returned.
bool DismissIfStale(app::AppContext& ctx);
// The edge of the averaging box: 1, 3 or 5.
int SampleSize(app::AppContext& ctx);
void SetSampleSize(app::AppContext& ctx, int size);
// Pinned: the sample point no longer follows the mouse.
void SetPinned(app::AppContext& ctx, bool pinned);
// The sample point in the reference pixel grid of the shown image.
void SamplePoint(app::AppContext& ctx, int& x, int& y);
void SetSamplePoint(app::AppContext& ctx, int x, int y);
// Clamps the sample point into the reference size of the shown image.
void ClampPosition(app::AppContext& ctx);
// The last pointer position in client pixels, which the panel follows.
void SetLastCursor(app::AppContext& ctx, int x, int y);
// Copies the colour at the sample point: hex, rgb() with Ctrl, the full text with Shift.
void CopyColor(app::AppContext& ctx);
// The picker's rings and panel, drawn last over the whole frame while it is active.
void PaintPanel(app::AppContext& ctx, plat::gfx::DeviceContext* dc);
}  // namespace region::colorpicker

namespace region::search {
// The region tool's tip over the shown picture (a member of AppContext): scheduled once
// per run after the first publish, shown by timer 145.
struct RegionTip {
  bool scheduled = false;
  bool showing = false;
  bool hovered = false;
  bool closeHovered = false;
  double animStartMs = 0;
  plat::gfx::RectF box;       // the tip (client px), empty when not laid out
  plat::gfx::RectF closeBox;  // its close button
  views::TextLayoutCache layoutCache;
  // The last logged line count, word-joiner flag and layout generation.
  std::uint32_t loggedLines = 0;
  bool loggedJoined = false;
  std::uint32_t loggedGeneration = 0;
  std::uint32_t generation = 0;
};
}  // namespace region::search

namespace region::ai {
// The stored, protected key value AiApiKeyEnc as it is; false when none is stored.
bool ReadStoredKey(std::vector<std::uint8_t>& blob);
// Stores the key protected for the user; an empty key deletes the stored value.
bool SaveApiKey(const std::wstring& key);
// The stored key in clear, empty when none is stored or it cannot be read.
std::wstring LoadApiKey();
// The cached answer of HasApiKey: set to present or absent, or forgotten (asked anew).
void NoteKeyState(bool present);
void ForgetKeyState();
}  // namespace region::ai
