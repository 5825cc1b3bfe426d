#pragma once
// The wallpaper options dialog (214): the options it edits, their rules (zoom and offset
// steps, the automatic colour, the stored settings), the live preview of the viewer's monitor
// and Apply, which runs the composition on a worker while the dialog waits.
#include <string>

#include "core/decode/image_data.h"
#include "platform/window/dialog.h"
#include "platform/window/gdi.h"
#include "viewer/output/wallpaper.h"

namespace app {
struct AppContext;
}  // namespace app

namespace output::wallpaper {

constexpr int kOptionsDialogId = 214;
enum : int {
  kPreview = 3230,
  kAllMonitors = 3231,
  kCurrentMonitor = 3232,
  kBgLabel = 3233,
  kBlack = 3234,
  kAutoColor = 3235,
  kPickColor = 3236,
  kUp = 3237,
  kDown = 3238,
  kLeft = 3239,
  kRight = 3240,
  kZoomOut = 3241,
  kZoomIn = 3242,
  kReset = 3243,
  kApply = 3244,
};

// What the wallpaper dialog keeps from one opening to the next: the colour chooser's custom
// colours. One record in AppContext.
struct WallpaperMemory {
  COLORREF customColours[16] = {};
};

struct WallpaperOptions {
  app::AppContext* app = nullptr;
  WallpaperMemory* memory = nullptr;  // the caller's; null keeps nothing past this dialog
  HWND viewer = nullptr;       // the viewer window: owner of the messages, target of the toast
  vrellcore::ImageData image;  // shares the picture's pixels
  HBITMAP preview = nullptr;   // 32-bit top-down copy of image
  int previewWidth = 0, previewHeight = 0;
  int monitorWidth = 0, monitorHeight = 0;
  RECT monitorRect{};
  bool applyAll = true;
  int bgMode = 0;  // 0 black, 1 automatic, 2 chosen
  COLORREF bgColor = 0;
  COLORREF autoColor = 0;
  double scale = 1.0;
  double offsetX = 0.0, offsetY = 0.0;
};

// The rules of the controls.
constexpr double kMinScale = 0.05, kMaxScale = 10.0, kMaxOffset = 1.5, kOffsetStep = 0.02;
void ZoomIn(WallpaperOptions& o);
void ZoomOut(WallpaperOptions& o);
// dx, dy in steps (−1, 0, +1); each offset stays within ±1.5.
void Nudge(WallpaperOptions& o, int dx, int dy);
void ResetPlacement(WallpaperOptions& o);
// The background of the current mode (automatic, chosen or black).
COLORREF BackgroundOf(const WallpaperOptions& o);
// The mean colour of the border pixels every 7 along the four edges; 0 for no image.
COLORREF AutoColor(const vrellcore::ImageData& image);
// A stored value read: `present` when it exists as REG_DWORD.
void ApplyStoredApplyAll(bool present, DWORD value, WallpaperOptions& o);
void ApplyStoredBgMode(bool present, DWORD value, WallpaperOptions& o);
void ApplyStoredBgColor(bool present, DWORD value, WallpaperOptions& o);
// The three settings read from the registry.
void ReadStoredSettings(WallpaperOptions& o);

// The preview's geometry in the control's rectangle: the monitor box (90 % of the limiting
// side, the monitor's aspect, centred) and the picture's rectangle. False (nothing but the
// grey) without a monitor size.
struct PreviewLayout {
  RECT box{};
  RECT picture{};
  bool hasPicture = false;
};
bool LayoutPreview(const RECT& control, const WallpaperOptions& o, PreviewLayout& out);

// The dialog.
void EnsureOptionsTemplate();
INT_PTR OptionsDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
void SyncRadios(HWND dialog, const WallpaperOptions& o);
void PaintPreview(const DRAWITEMSTRUCT& item, const WallpaperOptions& o);
void DrawBitmapClipped(HDC dc, const RECT& clip, HBITMAP bitmap, int bmpW, int bmpH, const RECT& dest);
void Apply(HWND dialog, WallpaperOptions& o);
// The command's body over what it reads of the viewer (viewer/app/wallpaper_host.cpp hands
// them over from AppContext).
void SetAsWallpaperFrom(app::AppContext* app, WallpaperMemory& memory, HWND viewer, const vrellcore::ImageData& shown,
                        const std::wstring& path, bool snapshot);
// The toast of a finished run: done, failed, or the folder the files were only saved in.
std::wstring OutcomeMessage(const WallpaperJob& job);

}  // namespace output::wallpaper
