#pragma once
// Small routines of the editor window: placement records, the other editor windows and the
// cascade from them, the children's subclass procedure, the registry of panel hosts, the save
// worker's body, flattening onto white, and the keyboard shortcut table.
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "editor/document/bgra_image.h"
#include "editor/ui/panels.h"
#include "platform/sys/monitors.h"
#include "platform/window/window.h"

class CEditorWindow;

namespace editorplace {

struct PlacementRecord {
  std::wstring device;
  int width = 0, height = 0;  // DIP, > 0
  int left = 0, top = 0;      // DIP from the work area's corner
  bool maximized = false;
};

bool ParsePlacement(const std::wstring& record, PlacementRecord& out);
// The record's rectangle on the monitor: at least 720 × 480 DIP, at most the work area.
RECT PlacementRect(HMONITOR monitor, int widthDip, int heightDip, int leftDip, int topDip);
// The monitor of that device name (ignoring case), null when none is present.
HMONITOR MonitorOfDevice(const std::wstring& device);
// The monitor's device name; empty when it has none.
std::wstring DeviceName(HMONITOR monitor);
// The monitor's DPI, 96 when unknown or out of 48..960.
UINT MonitorDpiOr96(HMONITOR monitor);
// The monitor under the cursor, the primary one when the cursor is unknown.
HMONITOR CursorMonitor();
// EnumDisplayMonitors callback: data is a MatchRequest.
struct MatchRequest {
  std::wstring device;
  HMONITOR found = nullptr;
};
BOOL MatchMonitorDevice(HMONITOR monitor, void* dc, RECT* rect, LPARAM data);
// EnumWindows callback: data is a CollectRequest.
struct CollectRequest {
  HWND self = nullptr;
  std::vector<RECT> rects;
};
BOOL CollectEditorWindow(HWND hwnd, LPARAM data);

}  // namespace editorplace

namespace editorwin {

LRESULT ChildSubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR ref);
std::map<CEditorWindow*, CPanelHost*>& PanelHostRegistry();
// Puts the host of the window in the registry, deleting an older one of the same window.
void RegisterPanelHost(CEditorWindow* window, CPanelHost* host);
void ErasePanelHost(CEditorWindow* window);
CPanelHost* PanelHostOf(CEditorWindow* window);

// What a key with its modifiers does in the editor window.
enum class KeyAction { None, Command, Fit, Actual, ZoomIn, ZoomOut };
struct Shortcut {
  KeyAction action = KeyAction::None;
  int command = -1;
};
Shortcut ShortcutFor(WPARAM key, bool ctrl, bool shift, bool alt);
// The zoom percent one step in or out from a scale factor.
int ZoomStepPercent(float zoom, bool in);

// True while a window switches its tool: a tool change the canvas reports then is the switch's own.
bool ToolSwitchInProgress();

// How many status segments of these widths fit from x = start, each followed by the gap, before
// the limit (the first that does not fit ends the row, so the last segments go first).
std::size_t StatusSegmentsThatFit(const std::vector<int>& widths, int start, int gap, int limit);

// The registered message numbers of the editor window.
UINT EditorKeyMessage();
UINT CanvasOpFailedMessage();
UINT ShutdownPromptMessage();
void RegisterWindowMessages();

}  // namespace editorwin

namespace editorsave {
// Saves under way in the process; the window's children show the wait cursor meanwhile.
std::atomic<int>& SavesInProgress();
struct SaveJob {
  // The document's raster itself (nothing changes it while the save runs), or composed's.
  const SBgraImage* image = nullptr;
  std::shared_ptr<SBgraImage> composed;
  int format = 0;
  int quality = -1;
  std::wstring path;
  bool failIfExists = false;
  bool success = false;
  std::uint32_t error = 0;
};
DWORD SaveThreadProc(SaveJob* job);
}  // namespace editorsave

namespace bgra {
void FlattenOnWhite(SBgraImage& image);
}  // namespace bgra
