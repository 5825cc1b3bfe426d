#pragma once
// The batch convert and rename dialog (resource 205): the queue with its folder browser, the
// option controls, the preview with its information and sample name, the log pane and the
// progress bar, and the run started from it. One dialog at a time, modal to the main window;
// its queue, options, preview and browse folder outlive it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/types.h"
#include "platform/window/list_view.h"  // LVITEMW
#include "platform/window/menu.h"       // DRAWITEMSTRUCT

namespace app {
struct AppContext;
}  // namespace app

namespace output::convertdialog {

constexpr int kConvertDialogId = 205;
// Posted by the batch thread when a run has ended.
constexpr UINT kMsgBatchDone = 0x8000 + 6;

// Controls of dialog 205.
enum ControlId : int {
  kFileList = 2600, kAddFilesBtn = 2601, kRemoveBtn = 2602,
  kRotateNone = 2603, kRotate90 = 2604, kRotate180 = 2605, kRotate270 = 2606, kRotateExif = 2607,
  kResizeCombo = 2608, kWidthEdit = 2609, kHeightEdit = 2610, kFormatCombo = 2611, kQualityEdit = 2613,
  kAlphaCheck = 2614, kSameFolderRadio = 2616, kOtherFolderRadio = 2617, kSubFolderRadio = 2618,
  kOtherFolderEdit = 2619, kOtherFolderBtn = 2620, kSubFolderEdit = 2621, kPrefixEdit = 2622,
  kDeleteSourceCheck = 2623, kLogPane = 2624, kPreview = 2625, kInfoText = 2626, kRestartBtn = 2627,
  kOpenDestBtn = 2628, kStopBtn = 2629, kStartBtn = 2630, kProgress = 2631, kPngQuantCheck = 2632,
  kDupCombo = 2633, kMetadataCombo = 2634, kColourBtn = 2635, kTransparentCheck = 2636, kSampleLabel = 2637,
  kAllBtn = 2638, kSelectBtn = 2639, kTabs = 2640, kBrowsePath = 2641, kBrowsePickBtn = 2642,
  kBrowseUpBtn = 2643, kBrowseRefreshBtn = 2644, kBrowseList = 2645, kXferAddBtn = 2646, kXferAllBtn = 2647,
  kClearBtn = 2648, kSortCombo = 2649, kCountLabel = 2650,
  kRenGroup = 2651, kRenTemplateRadio = 2652, kRenReplaceRadio = 2653, kRenNewNameLabel = 2654,
  kRenTemplateEdit = 2655, kRenStartLabel = 2656, kRenStartEdit = 2657, kRenCheat = 2658,
  kRenSearchLabel = 2659, kRenFindEdit = 2660, kRenReplaceLabel = 2661, kRenReplaceEdit = 2662, kRenHint = 2663,
  kRotateGroup = 2670, kResizeGroup = 2671, kWidthLabel = 2672, kHeightLabel = 2673, kPadColourLabel = 2674,
  kFormatGroup = 2675, kQualityLabel = 2676, kMetadataLabel = 2677, kSaveGroup = 2678, kDupLabel = 2679,
  kFileNameGroup = 2680, kPrefixLabel = 2681, kSampleCaption = 2682,
};

// The convert tab's controls in the order they are shown or hidden; the rename tab's; the
// controls disabled while a batch runs.
const std::vector<int>& ConvertTabControls();
const std::vector<int>& RenameTabControls();
const std::vector<int>& RunDisabledControls();

// Registers the template of dialog 205 once.
void EnsureConvertDialogTemplate();

// The open dialog, null while it is closed; the context that opened it (null while closed).
HWND DialogHandle();
app::AppContext* DialogContext();
// True while the rename tab shows.
bool RenameTabShown();

// Opens the dialog (modal) with the queue seeded by `initialPath` when empty.
void Show(app::AppContext& ctx, const std::wstring& initialPath);
// Sets the stop flag and waits for the batch thread (sent messages delivered meanwhile).
void StopAndJoinBatch();

// The list's columns across its width at its DPI, less its frame and a vertical bar: column
// `kept` at its 96-dpi width scaled, the others sharing the rest in the proportions of their
// 96-dpi `widths`.
void FitColumns(HWND list, const std::vector<int>& widths, std::size_t kept);

// Options (the controls bound to ConvertOptions).
void ApplyOptionsToControls(HWND dlg);
void ReadOptions(HWND dlg);
void UpdateOptionEnables(HWND dlg);
void DrawColourButton(const DRAWITEMSTRUCT& item);
void ChooseBackgroundColour(HWND dlg);

// The queue and the folder browser.
void AddFiles(HWND dlg, const std::vector<std::wstring>& paths);
void PickAndAddFiles(HWND dlg);
std::vector<std::wstring> CollectViewerFiles();
void ReplaceQueue(HWND dlg, const std::vector<std::wstring>& paths);
void TakeAllViewerFiles(HWND dlg);
void SelectViewerFiles(HWND dlg);
void RemoveSelectedFiles(HWND dlg);
void ClearQueue(HWND dlg);
void OnSortChanged(HWND dlg);
void RefreshFileList(HWND dlg);
void NavigateBrowse(HWND dlg, std::wstring path);
void BrowseUp(HWND dlg);
void FillBrowseList(HWND dlg);
void InitBrowseFolder(HWND dlg);
void AddSelectedBrowseFiles(HWND dlg, bool everyFile);
void OnBrowseActivate(HWND dlg, int row);
void OnBrowseSelect(HWND dlg, int row);
// The cells the two lists ask for as they show their rows (owner data): the queue's name,
// size, folder and, on the rename tab, new name; the folder list's name, size and icon.
void QueueRowCell(LVITEMW& item);
void BrowseRowCell(LVITEMW& item);
// The rename tab's new names, one per queued file, shown in the fourth column.
void ShowNewNames(HWND dlg, std::vector<std::wstring> names);
// The queue's sort mode (ConvertSortMode), process-wide.
int& BatchSortMode();
// The browse folder and its entries (name, folder flag) as listed.
const std::wstring& BrowseFolder();
struct BrowseEntry {
  std::wstring name;
  bool isDirectory = false;
  std::uint64_t size = 0;
};
const std::vector<BrowseEntry>& BrowseEntries();

// The preview, the information text and the sample name.
void UpdatePreview(HWND dlg, const std::wstring& path);
void ClearPreview();
void UpdateInfo(HWND dlg);
void PaintPreview(const DRAWITEMSTRUCT& item);
void UpdateSampleName(HWND dlg);
// What the preview holds: the path, the decoded and the source sizes, the file size.
struct PreviewFacts {
  std::wstring path;
  bool hasBitmap = false;
  int bitmapWidth = 0, bitmapHeight = 0;
  int sourceWidth = 0, sourceHeight = 0;
  std::uint64_t fileSize = 0;
};
PreviewFacts Preview();
// The sample label's whole text before it is shortened to the label.
const std::wstring& SampleText();

// The run and the log pane.
void StartBatch(HWND dlg);
void OnBatchDone(HWND dlg);
void AppendLog(HWND dlg, const std::wstring& text);
void SetRunControlsEnabled(HWND dlg, bool enabled);

// Tabs and the target folder.
void SwitchTab(HWND dlg);
void OpenTargetFolder(HWND dlg);

// The rename tab.
void FillRenameControls(HWND dlg);
void ReadRenameOptions(HWND dlg);
void UpdateRenameEnables(HWND dlg);
void UpdateRenamePreview(HWND dlg);
void RunRename(HWND dlg);
// The focus is in one of the rename tab's edits.
bool InRenameField(HWND dlg);
// The options read again and the new-name column filled from them; nothing is moved.
void ShowRenamePreview(HWND dlg);

}  // namespace output::convertdialog
