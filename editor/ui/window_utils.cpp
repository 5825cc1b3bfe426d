// The window's small routines: placement records and monitors, the other editor windows, the
// children's subclass procedure, the panel hosts, the save worker's body, flattening onto white
// and the shortcut table.
#include "editor/ui/window_utils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwctype>

#include "editor/document/image_writer.h"
#include "editor/ui/editor_window.h"
#include "editor/ui/kit/ui_kit.h"
#include "platform/sys/com.h"
#include "platform/window/common_controls.h"

namespace editorplace {

namespace {

bool SameDevice(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  }
  return true;
}

}  // namespace

// Expects a text such as "\\.\DISPLAY1|800x600|96|10|20|1": the device name before the first bar,
// then the numbers. The out record is written only after every check has passed, so on false the
// caller's values are unchanged.
bool ParsePlacement(const std::wstring& record, PlacementRecord& out) {
  const std::size_t bar = record.find(L'|');
  if (bar == std::wstring::npos || bar == 0) return false;
  int w = 0, h = 0, dpiField = 0, left = 0, top = 0, max = 0;
  wchar_t tail = 0;
  const std::wstring rest = record.substr(bar + 1);
  const int n = std::swscanf(rest.c_str(), L"%dx%d|%d|%d|%d|%d%lc", &w, &h, &dpiField, &left, &top, &max, &tail);
  // The size and the four numbers after it must all convert, which gives a count of at least 6. A
  // zero or negative size is refused, while left and top may be negative.
  if (n < 6 || w <= 0 || h <= 0) return false;
  out.device = record.substr(0, bar);
  out.width = w;
  out.height = h;
  out.left = left;
  out.top = top;
  out.maximized = max != 0;
  return true;
}

UINT MonitorDpiOr96(HMONITOR monitor) {
  const UINT d = monitor ? plat::MonitorDpi(monitor) : 0;
  // A null monitor gives 0, which falls outside the range and so becomes 96 like any other
  // implausible value.
  return d >= 48 && d <= 960 ? d : 96;
}

RECT PlacementRect(HMONITOR monitor, int widthDip, int heightDip, int leftDip, int topDip) {
  const int d = static_cast<int>(MonitorDpiOr96(monitor));
  const RECT work = uikit::MonitorRect(monitor);
  const int ww = work.right - work.left, wh = work.bottom - work.top;
  // Sizes are raised to the minimum in DIP, scaled to pixels, capped at the work area and raised
  // to the minimum again, so the minimum wins over the cap. At 144 DPI with a work area 1920
  // pixels wide, 800 DIP gives 1200, 2000 DIP gives 1920 and 500 DIP gives 1080.
  const int width = std::max(std::min(ww, MulDiv(std::max(widthDip, 720), d, 96)), MulDiv(720, d, 96));
  const int height = std::max(std::min(wh, MulDiv(std::max(heightDip, 480), d, 96)), MulDiv(480, d, 96));
  const int left = work.left + MulDiv(leftDip, d, 96);
  const int top = work.top + MulDiv(topDip, d, 96);
  return RECT{left, top, left + width, top + height};
}

std::wstring DeviceName(HMONITOR monitor) {
  MONITORINFOEXW info{};
  // The size of the EX structure tells GetMonitorInfoW to fill szDevice too; with the plain
  // MONITORINFO size the name would stay empty.
  info.cbSize = sizeof info;
  if (!monitor || !GetMonitorInfoW(monitor, &info)) return std::wstring();
  return info.szDevice;
}

BOOL MatchMonitorDevice(HMONITOR monitor, void*, RECT*, LPARAM data) {
  auto* request = reinterpret_cast<MatchRequest*>(data);
  if (SameDevice(DeviceName(monitor), request->device)) {
    request->found = monitor;
    // FALSE ends the enumeration at the first match. EnumDisplayMonitors then returns FALSE as
    // well, so MonitorOfDevice looks at found and not at that result.
    return FALSE;
  }
  return TRUE;
}

HMONITOR MonitorOfDevice(const std::wstring& device) {
  // DeviceName answers an empty string on failure, so without this test an empty name would match
  // a monitor whose name cannot be read.
  if (device.empty()) return nullptr;
  MatchRequest request;
  request.device = device;
  EnumDisplayMonitors(nullptr, nullptr, MatchMonitorDevice, reinterpret_cast<LPARAM>(&request));
  return request.found;
}

HMONITOR CursorMonitor() {
  POINT p{0, 0};
  if (GetCursorPos(&p)) return MonitorFromPoint(p, MONITOR_DEFAULTTOPRIMARY);
  // The origin of the virtual screen lies on the primary monitor.
  return MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
}

BOOL CollectEditorWindow(HWND hwnd, LPARAM data) {
  auto* request = reinterpret_cast<CollectRequest*>(data);
  // A minimized window is skipped because its window rectangle is a parked position, not where the
  // user last saw it. TRUE keeps the enumeration going past windows that do not count.
  if (hwnd == request->self || !IsWindowVisible(hwnd) || IsIconic(hwnd)) return TRUE;
  wchar_t cls[64] = {};
  GetClassNameW(hwnd, cls, 64);
  if (std::wstring(cls) != kEditorWindowClass) return TRUE;
  RECT r{};
  if (GetWindowRect(hwnd, &r)) request->rects.push_back(r);
  return TRUE;
}

}  // namespace editorplace

namespace editorwin {

std::map<CEditorWindow*, CPanelHost*>& PanelHostRegistry() {
  // Allocated once and not destroyed at exit, so the map stays usable while other statics are torn
  // down. It has no lock, so its users must stay on one thread.
  static auto* registry = new std::map<CEditorWindow*, CPanelHost*>();
  return *registry;
}

void RegisterPanelHost(CEditorWindow* window, CPanelHost* host) {
  auto& registry = PanelHostRegistry();
  const auto it = registry.find(window);
  if (it != registry.end()) {
    // The registry owns its hosts. Registering the same host again must not delete it, or the
    // entry would point at freed memory.
    if (it->second != host) delete it->second;
    it->second = host;
    return;
  }
  registry.emplace(window, host);
}

// Deletes the host together with its entry, so pointers obtained from PanelHostOf are dangling
// afterwards. A window without an entry is ignored.
void ErasePanelHost(CEditorWindow* window) {
  auto& registry = PanelHostRegistry();
  const auto it = registry.find(window);
  if (it == registry.end()) return;
  delete it->second;
  registry.erase(it);
}

CPanelHost* PanelHostOf(CEditorWindow* window) {
  auto& registry = PanelHostRegistry();
  const auto it = registry.find(window);
  return it == registry.end() ? nullptr : it->second;
}

// Runs ahead of each child's own procedure; ref carries the CEditorWindow pointer given when the
// subclass was installed. Messages not answered here go on to DefSubclassProc.
LRESULT ChildSubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR ref) {
  auto* window = reinterpret_cast<CEditorWindow*>(ref);
  switch (msg) {
    case WM_SETCURSOR:
      if (editorsave::SavesInProgress().load() > 0) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
      }
      break;
    case WM_NCHITTEST: {
      HWND parent = GetParent(hwnd);
      if (parent && !IsZoomed(parent)) {
        // The coordinates are signed, since a monitor left of or above the primary one has
        // negative ones; LOWORD and HIWORD would turn them into large positive numbers.
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ScreenToClient(parent, &p);
        RECT client{};
        GetClientRect(parent, &client);
        const UINT pd = window && window->dpi ? window->dpi : 96;
        // Children cover the parent's edge, so a band 8 DIP wide (12 pixels at 144 DPI) is made
        // transparent to the hit test. The parent below then gets the hit and can answer with a
        // sizing border. A maximized parent has no such band.
        const int b = MulDiv(8, static_cast<int>(pd), 96);
        if (p.x < client.left + b || p.x >= client.right - b || p.y < client.top + b || p.y >= client.bottom - b)
          return HTTRANSPARENT;
      }
      break;
    }
    case WM_KEYDOWN: {
      HWND parent = GetParent(hwnd);
      // The parent sees the key first. A nonzero answer means it used the key, and the child must
      // not act on it too; zero lets the child handle it as usual.
      if (parent && SendMessageW(parent, EditorKeyMessage(), wParam, lParam)) return 0;
      break;
    }
    // The subclass must be removed before the window is gone; the message still travels on to the
    // remaining procedures.
    case WM_NCDESTROY: RemoveWindowSubclass(hwnd, ChildSubclassProc, id); break;
    default: break;
  }
  return DefSubclassProc(hwnd, msg, wParam, lParam);
}

Shortcut ShortcutFor(WPARAM key, bool ctrl, bool shift, bool alt) {
  // Alt rules out every shortcut. AltGr arrives as Ctrl+Alt, so characters typed with it do not
  // trigger the Ctrl commands either.
  if (alt) return {};
  // Each path through this switch returns, so a Ctrl combination does not fall through to the
  // single-letter keys below. Shift matters here only for S and Z.
  if (ctrl) {
    switch (key) {
      case 'N': return {KeyAction::Command, 0};
      case 'O': return {KeyAction::Command, 1};
      case 'S': return {KeyAction::Command, shift ? 3 : 2};
      case 'C': return {KeyAction::Command, 4};
      case 'P': return {KeyAction::Command, 5};
      case 'Z': return {KeyAction::Command, shift ? 8 : 7};
      case 'Y': return {KeyAction::Command, 8};
      case '0':
      case VK_NUMPAD0: return {KeyAction::Fit, -1};
      case '1':
      case VK_NUMPAD1: return {KeyAction::Actual, -1};
      case VK_OEM_PLUS:
      case VK_ADD: return {KeyAction::ZoomIn, -1};
      case VK_OEM_MINUS:
      case VK_SUBTRACT: return {KeyAction::ZoomOut, -1};
      default: return {};
    }
  }
  if (shift) return {};
  switch (key) {
    case 'C': return {KeyAction::Command, 12};
    case 'E': return {KeyAction::Command, 24};
    case 'P': return {KeyAction::Command, 16};
    case 'R': return {KeyAction::Command, 11};
    case 'T': return {KeyAction::Command, 23};
    default: return {};
  }
}

int ZoomStepPercent(float zoom, bool in) {
  // The factor is relative to the current zoom: from 1.0, one step in gives 115 and one step out
  // gives 86.96, rounded to 87.
  const float next = in ? zoom * 1.15f * 100.0f : zoom / 1.15f * 100.0f;
  return static_cast<int>(std::lround(next));
}

std::size_t StatusSegmentsThatFit(const std::vector<int>& widths, int start, int gap, int limit) {
  std::size_t n = 0;
  int x = start;
  for (int w : widths) {
    // The gap counts only once another segment follows. With widths 50, 60, 40, start 10, gap 8
    // and limit 130, the first ends at 60, the second at 128, and the third would end at 176, so
    // the result is 2.
    if (x + w > limit) break;
    ++n;
    x += w + gap;
  }
  return n;
}

namespace {
UINT g_editorKey = 0, g_canvasOpFailed = 0, g_shutdownPrompt = 0;
}  // namespace

void RegisterWindowMessages() {
  // Later calls do nothing once the first number is set. This must run before the numbers are
  // used, because until then the getters return 0, which is WM_NULL.
  if (g_editorKey) return;
  g_editorKey = RegisterWindowMessageW(L"PellavoEditor_EditorKey");
  g_canvasOpFailed = RegisterWindowMessageW(L"PellavoEditor_CanvasOpFailed");
  g_shutdownPrompt = RegisterWindowMessageW(L"PellavoEditor_ShutdownPrompt");
}
UINT EditorKeyMessage() { return g_editorKey; }
UINT CanvasOpFailedMessage() { return g_canvasOpFailed; }
UINT ShutdownPromptMessage() { return g_shutdownPrompt; }

}  // namespace editorwin

namespace editorsave {

std::atomic<int>& SavesInProgress() {
  static std::atomic<int> count{0};
  return count;
}

// The thread's return value is 0 in every case; the outcome is left in the job's success and
// error, so the job must outlive the thread and be read after it has ended.
DWORD SaveThreadProc(SaveJob* job) {
  if (!job) return 0;
  const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED | COINIT_DISABLE_OLE1DDE);
  // The document's own raster is preferred, and composed serves when image is null. With neither,
  // the save counts as out of memory.
  const SBgraImage* image = job->image ? job->image : job->composed.get();
  job->success = image && ImageWriter::SaveImage(*image, job->format, job->quality, job->path, job->failIfExists, 0, 0);
  job->error = job->success ? 0 : (image ? ImageWriter::LastError() : ImageWriter::kErrNotEnoughMemory);
  // Only a successful CoInitializeEx may be balanced, and that includes S_FALSE.
  if (SUCCEEDED(hr)) CoUninitialize();
  return 0;
}

}  // namespace editorsave

namespace bgra {

void FlattenOnWhite(SBgraImage& image) {
  // An image already marked opaque is left alone, so a second call changes nothing.
  if (!image.Valid() || !image.hasAlpha) return;
  for (int y = 0; y < image.height; ++y) {
    std::uint8_t* row = image.pixels.data() + static_cast<std::size_t>(y) * image.stride;
    for (int x = 0; x < image.width; ++x) {
      std::uint8_t* p = row + x * 4;
      const int a = p[3];
      if (a == 255) continue;
      // This is p*a/255 + (255 - a) in one division; 65152 is 255*255 plus 127 for rounding. Black
      // at alpha 128 gives (-32640 + 65152) / 255 = 127, and alpha 0 gives 255. The sum stays
      // positive, so the division does not meet a negative number. It expects colours not
      // premultiplied by alpha.
      for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>((a * (p[c] - 255) + 65152) / 255);
      p[3] = 255;
    }
  }
  image.hasAlpha = false;
}

}  // namespace bgra
