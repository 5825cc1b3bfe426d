#pragma once
// The first-run mode guide (dialog 215) and its drawn picture, and the mode menu's test pick.
#include <string>
#include <vector>

#include "platform/window/dialog.h"
#include "platform/window/gdi.h"
#include "viewer/foundation/command_ids.h"

namespace app {
struct AppContext;
}  // namespace app

namespace window {

constexpr int kGuideDialogId = 215;
constexpr int kGuideHeading = 3250;
constexpr int kGuideHowBack = 3251;
constexpr int kGuidePicture = 3252;
constexpr int kGuideShortcut = 3253;
constexpr int kGuideDontShow = 3254;
constexpr unsigned kModeSwitchCommand = cmdid::kUiModeToggle;

// Process-wide state of the guide (UI thread). The mode switch's queued flag lives in the
// window state (`WindowShapeState::modeGuideQueued`).
struct GuideState {
  HWND guideDialog = nullptr;  // the open dialog, null when closed
  bool guideMode = false;      // the mode of the open dialog: true explorer
  int guideShownCount = 0;
  int guideClosedCount = 0;
  bool lastDontShow = false;
  int testPickId = -1;  // -1: no test pick armed
};
GuideState& Guide();

// What the dialog runs with; lives on the caller's stack.
struct GuideRecord {
  app::AppContext* ctx = nullptr;
  bool explorer = false;    // the mode shown
  bool dontShow = false;    // the check box at the end: do not show again
  HFONT headingFont = nullptr;  // owned by the record
};

INT_PTR ModeGuideProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
void DrawGuidePicture(HDC dc, const RECT& item, HWND dialog, bool explorer);
// Stores ModeGuideDone = 1 (the key made when missing); a failed write is silent.
void WriteDoneMarkForGuide();
// Registers the template of dialog 215 with the window layer (once).
void EnsureGuideTemplate();

std::wstring GuideIconFolder();
std::wstring ModeShortcutText();

// The drawing surface of the picture: a 32-bit top-down bitmap of the control's size with
// its memory context, and the fonts made while drawing (all released with the canvas).
class GuideCanvas {
 public:
  GuideCanvas(HDC reference, int width, int height, UINT dpi);
  ~GuideCanvas();
  GuideCanvas(const GuideCanvas&) = delete;
  GuideCanvas& operator=(const GuideCanvas&) = delete;

  bool Ok() const { return bits_ != nullptr; }
  HDC Dc() const { return dc_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  UINT Dpi() const { return dpi_; }
  // A length in device-independent pixels at the canvas's DPI.
  int Px(double dip) const;
  // The UI font face at `points` (normal or semibold), owned by the canvas.
  HFONT Font(double points, bool semibold);

  void Fill(const RECT& r, COLORREF color);
  void Frame(const RECT& r, int thickness, COLORREF color);
  void Line(int x0, int y0, int x1, int y1, int width, COLORREF color);
  // Text in a box with DrawTextW's format; returns the width it takes.
  void Text(const std::wstring& text, const RECT& box, HFONT font, COLORREF color, UINT format);
  int TextWidth(const std::wstring& text, HFONT font);
  void DrawIcon(const std::wstring& name, int size, int x, int y, COLORREF tint, bool ownColours);
  void DrawBadge(int x, int y, const wchar_t* text);
  struct MenuPalette {
    COLORREF background, border, text, secondary, highlight, highlightText;
  };
  static MenuPalette DarkMenu();
  static MenuPalette LightMenu(COLORREF accent);
  void DrawModeMenu(int x, int y, bool explorerCurrent, const MenuPalette& palette);

  // The pixels (B, G, R, A a pixel, rows of width × 4 bytes).
  unsigned char* Bits() const { return static_cast<unsigned char*>(bits_); }

 private:
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ previous_ = nullptr;
  void* bits_ = nullptr;
  int width_ = 0, height_ = 0;
  UINT dpi_ = 96;
  std::vector<HFONT> fonts_;
};

}  // namespace window
