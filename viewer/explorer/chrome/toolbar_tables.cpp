// The chrome toolbars' button tables, their labels and tooltips.
#include <algorithm>

#include "viewer/explorer/chrome/chrome_state.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/keybind.h"
#include "viewer/foundation/lang.h"

using foundation::Lang;

namespace explorer {
namespace {

// The address history dropdown of the navigation toolbar.
constexpr int kAddrHistory = static_cast<int>(cmdid::kExplorerFirst) + 10;

constexpr size_t kMaxLabelChars = 511;

// Has no label key, for which ButtonLabel returns empty text. The searches test the flag, so its
// command id 0 is not mistaken for a button.
constexpr ToolbarButtonDef kSep{0, nullptr, nullptr, kSeparator};

// The two main tables keep their separators at the same slots, so a slot index names the same
// place in both.
constexpr ToolbarButtonDef kListRows[kMainSlots] = {
    {cmdid::kExplorerViewImage, "Explorer.ToolView", L"image.svg", 0},
    {cmdid::kFullscreen, "Toolbar.TipFullscreen", L"fullscreen.svg", 0},
    {39003, "Menu.PopupSlideshow", L"slideshow.svg", kSplitButton},
    kSep,
    {39026, "Explorer.ToolViewStyle", L"apps_list_detail.svg", kWholeDropdown},
    {39007, "Menu.PopupSort", L"arrow_sort.svg", kWholeDropdown},
    kSep,
    {cmdid::kCopyFile, "Common.Copy", L"copy.svg", 0},
    {cmdid::kExplorerCut, "Explorer.CtxCut", L"cut.svg", 0},
    {cmdid::kExplorerPasteFiles, "Explorer.CtxPaste", L"clipboard_paste.svg", 0},
    {cmdid::kFileDelete, "Common.Delete", L"delete.svg", 0},
    {cmdid::kFileRename, "Common.Rename", L"rename.svg", 0},
    kSep,
    {cmdid::kExplorerToolbarDropdown, "Explorer.ToolOverflow", L"more_horizontal.svg", kWholeDropdown},
};

// The image view's counterpart of the list table. A slot may hold another command or another kind
// of button here, such as the split Copy, and the shared slot width allows for both.
constexpr ToolbarButtonDef kImageRows[kMainSlots] = {
    {cmdid::kListView, "Menu.ListView", L"image_multiple.svg", 0},
    {cmdid::kFullscreen, "Toolbar.TipFullscreen", L"fullscreen.svg", 0},
    {39003, "Menu.PopupSlideshow", L"slideshow.svg", kSplitButton},
    kSep,
    {39002, "Menu.PopupViewMode", L"eye.svg", kWholeDropdown},
    {39027, "Explorer.ToolInfo", L"info.svg", kSplitButton | kCheckButton},
    kSep,
    {39006, "Common.Copy", L"copy.svg", kSplitButton},
    {cmdid::kExplorerCut, "Explorer.CtxCut", L"cut.svg", 0},
    {cmdid::kExplorerPasteFiles, "Explorer.CtxPaste", L"clipboard_paste.svg", 0},
    {cmdid::kFileDelete, "Common.Delete", L"delete.svg", 0},
    {cmdid::kFileRename, "Common.Rename", L"rename.svg", 0},
    kSep,
    {cmdid::kExplorerToolbarDropdown, "Explorer.ToolOverflow", L"more_horizontal.svg", kWholeDropdown},
};

// The order counts: MeasureLabelWidths adds up entries 0 and 1, and SetLabelsAndWidths looks up
// the width by position.
constexpr ToolbarButtonDef kModeRowsTable[kModeRows] = {
    {39029, "Toolbar.TipExplorerMode", L"panel_left.svg", kWholeDropdown},
    {cmdid::kOptions, "Explorer.ToolOptions", L"settings.svg", 0},
};

// RefillToolbars adds these rows without texts, so the labels do not appear on the buttons.
constexpr ToolbarButtonDef kNavRowsTable[kNavRows] = {
    {cmdid::kExplorerNavBack, "Explorer.NavBack", L"arrow_left.svg", 0},
    {cmdid::kExplorerNavForward, "Explorer.NavForward", L"arrow_right.svg", 0},
    {cmdid::kExplorerNavUp, "Explorer.NavUp", L"arrow_up.svg", 0},
    {kAddrHistory, "Explorer.AddrHistory", L"chevron_down.svg", kWholeDropdown},
};

const ToolbarButtonDef* FindIn(const ToolbarButtonDef* rows, size_t count, int commandId) {
  for (size_t i = 0; i < count; ++i)
    if (!(rows[i].flags & kSeparator) && rows[i].commandId == commandId) return &rows[i];
  return nullptr;
}

// " (shortcut)" when the command has a key, else nothing.
std::wstring ShortcutSuffix(int commandId) {
  std::wstring accel;
  // A command without a key and one with an empty key text are treated alike, so no empty brackets
  // appear.
  if (!foundation::MenuAccel(commandId, accel) || accel.empty()) return {};
  return L" (" + accel + L")";
}

}  // namespace

const ToolbarButtonDef* ListToolbarTable() { return kListRows; }
const ToolbarButtonDef* ImageToolbarTable() { return kImageRows; }
const ToolbarButtonDef* ModeToolbarTable() { return kModeRowsTable; }
const ToolbarButtonDef* NavToolbarTable() { return kNavRowsTable; }

// The tables are searched in a fixed order and the first match wins. Ids listed in both main
// tables, such as 39003, carry the same flags in each, so the list row serves for either toolbar.
// Returns null for an unknown id.
const ToolbarButtonDef* FindToolbarButton(int commandId) {
  if (const auto* d = FindIn(kListRows, kMainSlots, commandId)) return d;
  if (const auto* d = FindIn(kImageRows, kMainSlots, commandId)) return d;
  if (const auto* d = FindIn(kModeRowsTable, kModeRows, commandId)) return d;
  return FindIn(kNavRowsTable, kNavRows, commandId);
}

std::wstring ButtonLabel(const ToolbarButtonDef& def) {
  if (!def.labelKey) return {};
  std::wstring text = Lang(def.labelKey);
  // What follows a tab is dropped, so a menu text like "Copy<tab>Ctrl+C" becomes "Copy".
  const size_t tab = text.find(L'\t');
  if (tab != std::wstring::npos) text.resize(tab);
  // A button text is at most 511 characters, as the toolbar's text buffers hold.
  if (text.size() > kMaxLabelChars) text.resize(kMaxLabelChars);
  return text;
}

std::wstring ButtonTooltip(const ToolbarButtonDef& def) {
  // A split button does two things, so its tooltip joins the main action with its shortcut and the
  // menu's text. The copy texts are the default: a new split button needs its own branch here, or
  // it will be described as copying.
  if (def.flags & kSplitButton) {
    const char* splitKey = "Explorer.TipCopySplit";
    const char* menuKey = "Explorer.TipCopyMenu";
    int shortcutOf = cmdid::kCopyImage;
    if (def.commandId == 39003) {
      splitKey = "Explorer.TipSlideshowSplit";
      menuKey = "Explorer.TipSlideshowMenu";
      shortcutOf = cmdid::kSlideshow;
    } else if (def.commandId == 39027) {
      splitKey = "Explorer.TipInfoSplit";
      menuKey = "Explorer.TipInfoMenu";
      shortcutOf = cmdid::kViewExif;
    }
    return std::wstring(Lang(splitKey)) + ShortcutSuffix(shortcutOf) + L" \u00B7 \u25BE " + Lang(menuKey);
  }
  // This id and 39029 are whole dropdowns too, so both must be handled before the general dropdown
  // case below.
  if (def.commandId == 39026) {
    static const char* const kModes[] = {"Explorer.ToolThumbs", "Explorer.ToolDetails", "Explorer.ToolList"};
    // Keeps the index inside the three names, whatever the pane holds.
    const int mode = std::clamp(explorer::Pane().viewMode, 0, 2);
    return ButtonLabel(def) + L": " + Lang(kModes[mode]);
  }
  if (def.commandId == 39029) return std::wstring(Lang("Menu.PopupUiMode")) + L": " + ButtonLabel(def) + ShortcutSuffix(cmdid::kUiModeToggle);
  if (def.flags & kWholeDropdown) return ButtonLabel(def);
  // Only plain buttons reach this point, so the shortcut belongs to the button's own command.
  return ButtonLabel(def) + ShortcutSuffix(def.commandId);
}

// Rounds up, so a slot is not made narrower than its text: 53 pixels at 144 dpi are 35.33 DIP and
// give 36. The lower bound on dpi prevents a division by zero.
int DipCeil(int pixels, int dpi) {
  dpi = std::max(1, dpi);
  return (pixels * 96 + dpi - 1) / dpi;
}

// Slots grow in steps of 12 and leave at least 12 DIP beside the text. A width of 52 gives 64, 53
// to 64 give 76, and 65 gives 88.
int LabelSlotWidth(int widthDip) { return widthDip <= 52 ? 64 : 64 + 12 * ((widthDip - 41) / 12); }

}  // namespace explorer
