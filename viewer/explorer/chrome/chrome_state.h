#pragma once
// The chrome's module state and the entries its files share: the toolbars' tables and
// operations, the band layout and the painting.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/types.h"
#include "platform/window/gdi.h"
#include "platform/window/image_list.h"
#include "platform/window/window.h"
#include "viewer/explorer/chrome/chrome_entries.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/explorer/explorer_host.h"
#include "viewer/explorer/frame_icons.h"
#include "viewer/explorer/frame_theme.h"

namespace app {
struct AppContext;
}  // namespace app
namespace views {
struct MenuState;
}  // namespace views

namespace explorer {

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

// The command-relevant facts the toolbar states follow, compared field by field.
struct ChromeSnapshot {
  bool imageShown = false, listNonEmpty = false, inContainer = false, archiveList = false, exifPanel = false,
       textLayer = false, bookmarked = false, slideshowRunning = false, gridShown = false, webtoonShown = false,
       externalEditor = false, gpsOrEditable = false, fullscreen = false, canPasteFiles = false;
  int selectedFiles = 0;
  int viewMode = 0;
  int cellSizeStep = -1;
  bool selectedIsArchiveEntry = false;
  bool treeShown = true, previewShown = true;
  bool canGoBack = false, canGoForward = false, canGoUp = false;
  bool paneLoading = false, hasFolder = false, fileOpBusy = false, virtualFolder = false;
  bool operator==(const ChromeSnapshot&) const = default;
};

// What the status bar is built from.
struct StatusInputs {
  std::wstring path;
  int index = -1;
  std::uint64_t count = 0;
  int width = 0, height = 0;
  int zoomPercent = -1;
  bool listState = false;
  std::wstring folderText;
  int rating = 0;
  bool bookmarked = false;
  bool operator==(const StatusInputs&) const = default;
};

// The image lists of the list, image and mode toolbars for one label mode, each tinted for
// enabled and for disabled buttons.
struct ToolbarImageSet {
  HIMAGELIST listNormal = nullptr, listDisabled = nullptr;
  HIMAGELIST imageNormal = nullptr, imageDisabled = nullptr;
  HIMAGELIST modeNormal = nullptr, modeDisabled = nullptr;
};

struct ChromeState {
  HWND frame = nullptr;
  app::AppContext* app = nullptr;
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
  HMENU menuBar = nullptr;
  HMENU popups[7]{};
  bool inMenuLoop = false;
  bool menuStateCaptured = false;
  views::MenuState* cachedMenuState = nullptr;  // captured once per menu loop (host::CaptureMenuState)
  std::wstring tooltipText, sliderTipText;
  // The path the chrome last asked the bookmark database about, and its answer.
  std::wstring bookmarkPath;
  bool bookmarkAnswer = false;

  MainToolbar listToolbar, imageToolbar;
  HWND modeToolbar = nullptr, navToolbar = nullptr;
  std::vector<std::wstring> modeTexts, navTexts;
  HWND currentToolbar = nullptr;
  HWND searchBox = nullptr;
  HFONT font = nullptr;
  // The memory pictures the top bands and the status bar are painted into, each kept while
  // its band's size stays.
  struct BandPicture {
    HBITMAP bitmap = nullptr;
    int width = 0, height = 0;
  };
  BandPicture bandPictures[2];

  int labelWidths[kMainSlots]{}, iconWidths[kMainSlots]{};
  int modeLabelWidths[2]{}, modeIconWidths[2]{};
  int neededWithLabels = 0, neededWithoutLabels = 0;
  bool labelsShown = false;
  bool labelsApplied = false;
  int padY[2]{};
  int sepBitmap[2]{};
  int hotSplitCommand = 0;
  bool iconsBuilt = false;
  ToolbarImageSet imageSets[2]{};  // index 0 without labels, 1 with labels
  HIMAGELIST navImages = nullptr, navImagesDisabled = nullptr;

  int buttonHeight = 0;
  int mainBand = 0, navBand = 0, statusHeight = 0;
  RECT addressRect{}, searchRect{};
  bool sliderVisible = false;
  RECT sliderZone{};
  RECT minusRect{}, plusRect{};
  int trackLeft = 0, trackRight = 0, trackTop = 0, trackBottom = 0;
  int hotPart = 0;      // 0 none, 1 minus, 2 plus, 3 knob, 4 track
  int pressedPart = 0;  // 1 or 2 while a button is held
  bool dragging = false;
  int dragOffset = 0;
  bool leaveArmed = false;
  bool secondLayout = false;
  RECT lastClient{};
  bool relayoutGuard = false;
  HWND sliderTooltip = nullptr;
  std::wstring addressText;
  unsigned statusGeneration = 0, paintedGeneration = 0;
  ChromeSnapshot snapshotCache;
  bool snapshotValid = false;
  StatusInputs statusCache;
  bool statusValid = false;
  std::wstring segment[4];
  std::wstring ratingText;
  std::wstring toastText;
  struct PaintedSegment {
    bool painted = false;
    int left = 0, right = 0, separator = -1;
  } painted[3];
  std::wstring ratingPath;
  int ratingValue = 0;
  bool ratingValid = false;
  bool relabelled = false;  // the chrome's texts came from the loaded language once
};

ChromeState& Chrome();
int Dip(int value);  // MulDiv(value, chrome DPI, 96)
// Fills a rectangle with a colour (nothing for an empty one).
void FillSolid(HDC dc, const RECT& r, COLORREF color);
// Deletes the palette brushes and makes them again from the palette (none with `make` false).
void ResetPaletteBrushes(bool make);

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

// The toolbars' icons: every image list made afresh at the chrome's DPI and palette and given
// to the toolbars; the list, image and mode toolbars' set for a label mode (made when missing
// or of another cell size); every list destroyed.
void RebuildChromeIcons();
void ApplyToolbarImageLists(bool labels);
void DestroyChromeIcons();

void ComputeChromeBands(const RECT& client);
// Resolves the theme again and gives it to the chrome's brushes, controls and the pane; with a
// full repaint the frame is redrawn, frame included.
void ApplyChromeTheme(bool fullRepaint);

ChromeSnapshot CaptureChromeSnapshot(app::AppContext& ctx);
void UpdateToolbarStates();
void BuildStatusSegments(app::AppContext& ctx, const StatusInputs& in);
// The same with the current entry's size in bytes given (0 unknown); the list state's texts
// need the viewer (none without it).
void BuildStatusSegmentsOf(app::AppContext* ctx, const StatusInputs& in, std::uint64_t entrySize);
void PaintStatusBar(HDC dc, const RECT& bar);
void ShowStatusToast(const wchar_t* text, unsigned ms);
int CachedSidecarRating(const std::wstring& path);
std::wstring DisplayFileName(const std::wstring& path);

// Labels the menu bar's seven entries from the language and shows them again.
void LabelMenuBar();
// The dark menu bar is drawn (dark, no high contrast, the setting on, the bar attached and shown).
bool DarkMenuBarActive();
// Gives the menu bar the chrome's colours while the dark bar is active, else the system's look.
void ApplyMenuBarColors();
// The index (0..6) of a menu-bar popup, -1 for any other menu.
int MenuBarPopupIndex(HMENU menu);

// The custom-drawn controls: the toolbars' faces, rounded boxes, the cell-size slider and
// tinted icons.
LRESULT OnToolbarCustomDraw(void* customDraw);
void FillRoundRect(HDC dc, const RECT& r, COLORREF fill, COLORREF border, int radiusDip);
void DrawBoxFrame(HDC dc, const RECT& r);
// The slider's rectangles for its zone (all cleared for an empty zone).
void PlaceCellSizeSlider(const RECT& zone);
int SliderStep();
int SliderThumbX();
int SliderStepAt(int x);
int SliderHitTest(POINT p);
void EndSliderDrag();
void PaintCellSizeSlider(HDC dc);
void DrawTintedIcon(HDC dc, const wchar_t* iconFile, int size, int x, int y, COLORREF tint);
void DrawSliderKnob(HDC dc, int cx, int cy, int diameterDip, COLORREF colour);
// The pictures the slider draws at `dpi`, made ahead with the toolbars' ones.
std::vector<IconRequest> SliderIconsWanted(int dpi);
// The slider's share of the frame's mouse messages; true when it took the message.
bool HandleSliderMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* out);

// The cell-size slider's tooltip: the current size and the wheel's hint.
std::wstring CellSizeTipText();

// A cell-size step's menu text: its name and its size in pixels (steps outside 0..5 take the
// nearest size; outside 0..4 the largest name).
std::wstring CellSizeLabel(int step);

}  // namespace explorer
