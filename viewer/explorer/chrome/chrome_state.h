#pragma once
// The chrome's module state and the entries its files share: the toolbars' tables and
// operations, the band layout and the painting.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/win/types.h"
#include "platform/window/gdi.h"
#include "platform/window/window.h"
#include "viewer/explorer/chrome/chrome_entries.h"
#include "viewer/explorer/frame_theme.h"

struct AppContext;

namespace explorerframe {

// Control ids of the chrome's windows.
constexpr int kImageToolbarId = 3301;
constexpr int kModeToolbarId = 3302;
constexpr int kNavToolbarId = 3303;
constexpr int kSearchBoxId = 3304;
constexpr int kListToolbarId = 3305;
constexpr UINT_PTR kToolbarSubclassId = 7;
constexpr size_t kMainSlots = 14;

// Row flags of a toolbar table.
constexpr int kWholeDropdown = 1;
constexpr int kCheckButton = 2;
constexpr int kSeparator = 4;
constexpr int kSplitButton = 8;

struct ToolbarButtonDef {
  int commandId;
  const char* labelKey;  // null for separators
  const wchar_t* iconFile;
  int flags;
};

struct MainToolbar {
  HWND window = nullptr;
  const ToolbarButtonDef* table = nullptr;
  size_t count = 0;
  std::vector<std::wstring> labelTexts;
  std::vector<int> overflow;  // commands hidden by the fitting, in the order they went
  bool hasOverflow = false;
  int viewStyleImage = -1;
};

struct ChromeState {
  HWND frame = nullptr;
  AppContext* app = nullptr;
  int dpi = 96;
  int colorTheme = 0;
  bool uahMenuBar = true;
  bool toolbarLabels = true;
  unsigned osBuild = 0;
  bool darkCapableOs = false;
  ChromePalette palette{};
  HBRUSH chromeBrush = nullptr, statusBrush = nullptr, contentBrush = nullptr, fieldBrush = nullptr;
  int uiState = 1;
  bool chromeHidden = false;
  bool menuAttached = false;
  bool inToolbarMenu = false;

  MainToolbar listToolbar, imageToolbar;
  HWND modeToolbar = nullptr, navToolbar = nullptr;
  std::vector<std::wstring> modeTexts, navTexts;
  HWND currentToolbar = nullptr;
  HWND searchBox = nullptr;
  HFONT font = nullptr;

  int labelWidths[kMainSlots]{}, iconWidths[kMainSlots]{};
  int modeLabelWidths[2]{}, modeIconWidths[2]{};
  int neededWithLabels = 0, neededWithoutLabels = 0;
  bool labelsShown = false;
  bool labelsApplied = false;
  int padY[2]{};
  int sepBitmap[2]{};
  int hotSplitCommand = 0;
  bool iconsBuilt = false;

  int buttonHeight = 0;
  int mainBand = 0, navBand = 0, statusHeight = 0;
  RECT addressRect{}, searchRect{};
  bool sliderVisible = false;
  RECT sliderZone{};
  bool secondLayout = false;
  RECT lastClient{};
  bool relayoutGuard = false;
  HWND sliderTooltip = nullptr;
  std::wstring addressText;
  unsigned statusGeneration = 0;
};

ChromeState& Chrome();
int Dip(int value);  // MulDiv(value, chrome DPI, 96)

// The four tables.
const ToolbarButtonDef* ListToolbarTable();
const ToolbarButtonDef* ImageToolbarTable();
const ToolbarButtonDef* ModeToolbarTable();
const ToolbarButtonDef* NavToolbarTable();
constexpr size_t kModeRows = 2;
constexpr size_t kNavRows = 4;

const ToolbarButtonDef* FindToolbarButton(int commandId);
std::wstring ButtonLabel(const ToolbarButtonDef& def);
std::wstring ButtonTooltip(const ToolbarButtonDef& def);
// The label slot width in DIP for a label `widthDip` wide.
int LabelSlotWidth(int widthDip);
// Pixels at `dpi` as DIP, rounded up.
int DipCeil(int pixels, int dpi);

HWND CreateToolbar(int controlId, bool navigation);
void FillToolbar(HWND toolbar, const ToolbarButtonDef* rows, size_t count, bool withTexts,
                 std::vector<std::wstring>& labelTexts, bool autosize);
void MeasureLabelWidths();
void ApplyToolbarLabels(bool labels);
int ToolbarIdealWidth(HWND toolbar);
void FitToolbarToWidth(MainToolbar& toolbar, int width);
RECT SplitArrowRect(HWND toolbar, int index, const ToolbarButtonDef& def);
bool HitSplitArrow(HWND toolbar, POINT p, int& commandId, int& index);
void InvalidateToolbarButton(HWND toolbar, int commandId);
// Fills all four toolbars afresh, measures them and applies the current label mode.
void RefillToolbars();
// The button height a toolbar reports (0 without it).
int ToolbarButtonHeight(HWND toolbar);

void ComputeChromeBands(const RECT& client);

}  // namespace explorerframe
