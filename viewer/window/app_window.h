#pragma once
// The main window's entry points that the start-up, the shutdown and other subsystems call.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/types.h"
#include "viewer/views/window_entries.h"

namespace app {
struct AppContext;
}  // namespace app
struct COPYDATASTRUCT;
struct WINDOWPOS;
struct MINMAXINFO;
struct HMENU__;
using HMENU = HMENU__*;
namespace region::search {
struct SizeEdit;
}

namespace window {

bool RegisterMainWindowClass(HINSTANCE instance);
// The side of a new main window with no remembered placement, in device-independent pixels
// (within the work area).
constexpr int kDefaultWindowSideDip = 800;
HWND CreateMainWindow(HINSTANCE instance, app::AppContext* ctx);
LRESULT MainWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT HandleMainWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The engine's UI wake-up: posts one WM_APP+1 until the drain clears the wake flag.
void PostEngineWake(void* hwnd);
LRESULT DrainEngineEvents(app::AppContext& ctx);

LRESULT HandleCopyData(app::AppContext* ctx, HWND hwnd, HWND sender, const COPYDATASTRUCT* cds);

// Private messages (WM_APP+n) and timers.
LRESULT HandleAppMessage(app::AppContext* ctx, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT HandleTimer(app::AppContext* ctx, HWND hwnd, WPARAM id, LPARAM lParam);
// Posts a message that carries a heap record; the record is freed by `deleter` when the
// post fails or the message is never delivered. Returns whether the post succeeded.
bool PostRecord(HWND hwnd, UINT msg, WPARAM wParam, LPARAM record, void (*deleter)(UINT, WPARAM, LPARAM));
// The deleter of every record-carrying private message.
void DeleteRecord(UINT msg, WPARAM wParam, LPARAM lParam);
// Posts WM_APP+8 with a copy of the path (the second-start hand-over).
bool PostForwardedOpen(HWND hwnd, const std::wstring& path);
void DumpHdrState(app::AppContext& ctx);

std::wstring CurrentImagePath(app::AppContext& ctx);
void BuildToneMappedBitmap(app::AppContext& ctx);

// Digits of any of seven scripts typed into the region size editor become ASCII digits.
int AsciiDigitOf(wchar_t c);
// Puts the digit into the editor (replacing all when asked, at most 7 characters); false
// when nothing was taken.
bool InsertSizeEditDigit(region::search::SizeEdit& edit, wchar_t c);

// Cursor and focus.
void HideIdleCursor(app::AppContext& ctx, HWND hwnd);
void RestoreFocusIfLost(HWND hwnd, const char* why);

// Frame, placement, size and DPI.
LRESULT HitTestFrame(app::AppContext* ctx, HWND hwnd, WPARAM wParam, LPARAM lParam);
bool MaximizedWorkArea(const RECT& rect, RECT& work);
bool ResnapMaximized(app::AppContext* ctx, HWND hwnd, const char* reason);
LRESULT ClampMaximizedPos(app::AppContext* ctx, HWND hwnd, WPARAM wParam, WINDOWPOS* pos);
LRESULT HandleGetMinMaxInfo(app::AppContext* ctx, HWND hwnd, MINMAXINFO* info);
LRESULT HandleSize(app::AppContext& ctx, HWND hwnd, WPARAM type, LPARAM lParam);
LRESULT HandleMove(app::AppContext& ctx, HWND hwnd);
LRESULT HandleDisplayChange(app::AppContext& ctx, HWND hwnd);
void HandleSettingChange(app::AppContext* ctx, HWND hwnd, WPARAM wParam);
LRESULT HandleDpiChanged(app::AppContext& ctx, HWND hwnd, WPARAM wParam, LPARAM lParam);
LRESULT OnDpiChangedAfterParent(app::AppContext& ctx, HWND hwnd);
void OnMaximizeBackstop(app::AppContext* ctx, HWND hwnd);
void ArmPlacementSave(app::AppContext& ctx, HWND hwnd);
void UpdateAutoRotation(app::AppContext& ctx);
void SaveWindowPlacement(app::AppContext& ctx, HWND hwnd, const char* reason);
void DumpMaxRectState(app::AppContext* ctx, HWND hwnd);
void HandleMaxRectHook(app::AppContext* ctx, HWND hwnd, WPARAM hook, LPARAM value);

// Caption and mini title.
bool SetCaption(app::AppContext& ctx, const std::wstring& text);
std::wstring TitleDisplayName(app::AppContext& ctx, const std::wstring& path);

// Reading positions and placement capture.
void BeginSource(app::AppContext& ctx, const std::wstring& container, bool wantResume);
int ApplyPendingResume(app::AppContext* ctx, int fallbackIndex);
bool CaptureWindowPlacement(app::AppContext* ctx, HWND hwnd);

// Exit watchdog.
void ArmExitWatchdog(bool framed);
void ExitWatchdogThread(double armedAtMs);
void ExitWatchdogStop();
bool ExitWatchdogArmed();
void NoteUiWritesDone();
// The layer's session-signal listener (plat::SetSessionSignalListener): runs on the
// layer's signal thread and starts the watchdog, which ends the process when the UI
// thread leaves the signal unanswered for the grace.
void NoteSessionSignal();
// PELLAVO_EXIT_JOIN_STALL_MS as a stall in milliseconds (0: none).
int ParseExitJoinStall(const char* text);

void ApplyViewSettings(app::AppContext& ctx);

void UpdateDecodeTargetSize(app::AppContext& ctx);
// Whether the swap chain should run in HDR for the effective mode and the shown picture.
bool WantsHdrOutput(app::AppContext& ctx);
// Timer 137: the delayed switch to SDR, unless the wanted output changed back meanwhile.
void OnHdrOffTimer(app::AppContext& ctx);
// The monitor-profile key last applied (a sentinel before the first check).
const std::wstring& LastAppliedMonitorProfile();
void FlushGpuCaches(app::AppContext& ctx);

void OpenPaths(app::AppContext& ctx, const std::vector<std::wstring>& paths);

// Entries of the window's other parts (title bar, pointer input, menus, hand-over).
int TitleBarButtonAt(HWND hwnd, int x, int y, int dpi, bool pinned, bool fullscreen);
bool TitleBarIsOverCaption(HWND hwnd, int x, int y, int dpi, bool fullscreen);
bool TitleBarOnMouseMove(app::AppContext& ctx, HWND hwnd, int x, int y);
LRESULT TitleBarPress(app::AppContext* ctx, HWND hwnd, int x, int y, bool doubleClick, const char* source);
LRESULT TitleBarRelease(app::AppContext* ctx, HWND hwnd, int x, int y);
LRESULT OnSetCursor(app::AppContext* ctx, HWND hwnd, WPARAM wParam, LPARAM lParam);
LRESULT OnMouseMove(app::AppContext* ctx, HWND hwnd, WPARAM wParam, LPARAM lParam);
LRESULT OnLButtonDown(app::AppContext* ctx, HWND hwnd, WPARAM wParam, LPARAM lParam);
LRESULT OnLButtonUp(app::AppContext* ctx, HWND hwnd, WPARAM wParam, LPARAM lParam);
LRESULT OnCaptureChanged(app::AppContext* ctx, HWND hwnd, WPARAM wParam, LPARAM lParam);
LRESULT OnLButtonDblClk(app::AppContext* ctx, HWND hwnd, WPARAM wParam, LPARAM lParam);
LRESULT OnMouseWheel(app::AppContext* ctx, HWND hwnd, WPARAM wParam, LPARAM lParam);
LRESULT OnDropFiles(app::AppContext* ctx, HWND hwnd, WPARAM wParam, LPARAM lParam);
LRESULT OnContextMenu(app::AppContext* ctx, HWND hwnd, WPARAM wParam, LPARAM lParam);
bool IsOverInteractiveUi(app::AppContext& ctx, HWND hwnd, int x, int y);
// WM_APP+9: the title, the explorer frame and the viewer redrawn in the new language, and
// WM_APP+9 posted on to the other windows owned by the top-level window.
void Relocalize(app::AppContext& ctx);
BOOL ForwardRelocalizeProc(HWND hwnd, LPARAM lParam);
// WM_APP+30: the playlist named by playlistName started at the clamped index.
void PlaySelectedPlaylist(app::AppContext& ctx, int startIndex);
void StartPlaylistItems(app::AppContext& ctx, std::vector<std::wstring> paths, int index, const std::wstring& name);
void ApplyPendingFolderChanges(app::AppContext& ctx, HWND hwnd);
void LiveScrubStep(app::AppContext& ctx);
void ApplyHdrSplitUpgrade(app::AppContext& ctx);
void ShowModeGuide(app::AppContext& ctx);

}  // namespace window

namespace vrellcore {
struct ImageData;
}

namespace window {
// A refused full upgrade, remembered for the shown picture: reason 1 "not-wider", 2
// "other-source", 3 "upload-failed" (0 none), the path and full size it was recorded
// for, the size of the refused decode, the image budget then, and for reason 3 the shown
// pixels and the device generation.
struct UpgradeRefusal {
  std::uint8_t reason = 0;
  std::wstring path;
  std::uint32_t fullWidth = 0, fullHeight = 0;
  std::uint32_t knownWidth = 0, knownHeight = 0;
  std::uint64_t knownBudget = 0;
  std::shared_ptr<std::uint8_t[]> pixels;
  std::uint32_t deviceGeneration = 0;
};
// The sharpen dwell: its timer, start, counted waits and the held navigation key.
struct SharpenDwell {
  bool timerArmed = false;
  double dwellStartMs = 0;
  std::int32_t waitCount = 0;
  bool keyHeld = false;
  double keyDownMs = 0;
};
// The sharpen request in flight, from its trigger to its arrival.
struct SharpenPending {
  bool active = false;
  std::int32_t index = -1;
  std::wstring path;
  double dwellMs = 0;
  double triggerMs = 0;
  std::uint64_t target = 0;
};
// The scheduler's state, one set per process (UI thread only).
extern UpgradeRefusal refusal;
extern SharpenDwell dwell;
extern SharpenPending sharpenPending;
// The budget (bytes) with which the last full upgrade was triggered, 0 before any.
extern std::uint64_t lastTriggerBudget;

// Whether the shown picture is a reduced decode that a full upgrade could sharpen.
bool ShownIsReduced(app::AppContext& ctx);
// The decoded picture of the view: the tiled picture's when it has tiles, else the shown one.
const vrellcore::ImageData& ViewDecodedPicture(app::AppContext& ctx);
// The refusal test of a full upgrade of `decoded` with `budget` bytes: the reason, or null.
const char* CheckUpgradeBudget(app::AppContext& ctx, const vrellcore::ImageData& decoded, std::uint64_t budget);
// The log line of a refused full upgrade (by the trigger timer, or by the loupe).
void LogUpgradeSkip(app::AppContext& ctx, const vrellcore::ImageData& decoded, float upscale, bool loupe,
                    std::uint64_t budget, const char* reason);
// The refusal memory.
bool RefusalMatchesShown(app::AppContext& ctx);
void RememberRefusal(app::AppContext& ctx, std::uint8_t reason, const vrellcore::ImageData& decoded);
// PELLAVO_SHARPEN_DWELL_MS (up to 5000), else 250; 0 switches the sharpen path off.
std::uint32_t SharpenDwellMs();
// The parse behind it: the dwell for a value and whether it came from the value.
std::uint32_t SharpenDwellFor(const char* value, bool* fromEnv);
// Timer 166.
void OnSharpenTimer(app::AppContext& ctx);
void ArmSharpenTimer(app::AppContext& ctx, double ms);
void WaitAndRetry(app::AppContext& ctx, const char* why, double retryMs, bool counted);
// The picture's on-screen rectangle (left, top, right, bottom) on a copy of the viewport.
std::array<float, 4> OnScreenRect(app::AppContext& ctx, const vrellcore::ImageData& picture, float clientW,
                                  float clientH);
// The arrival of a zoom upgrade (engine event ZoomUpgraded): taken and swapped in, or dropped.
void OnUpgradeReady(app::AppContext& ctx);
// The mode menu's test pick: when one is armed the menu is dumped and destroyed and *pick
// holds the command to run; false leaves the menu to the caller.
bool TestPickFromMenu(HMENU menu, const char* source, POINT anchor, unsigned* pick);
}  // namespace window
