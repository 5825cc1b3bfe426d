// The batch dialog: its opening with the seeded queue, initialisation, commands, tabs,
// notifications, owner drawing, the run's end and the close that stops the run first.
#include "viewer/output/convert_dialog.h"

#include <string>

#include "core/base/perf_log.h"
#include "core/base/regsettings.h"
#include "platform/sys/shell_launch.h"
#include "platform/text/text.h"
#include "platform/window/dialog.h"
#include "platform/window/progress_bar.h"
#include "platform/window/tab_control.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/relocalize.h"
#include "viewer/output/batch_run.h"
#include "viewer/output/convert_dialog_util.h"
#include "viewer/output/convert_host.h"
#include "viewer/output/convert_option_rules.h"
#include "viewer/output/convert_options.h"
#include "viewer/output/convert_queue.h"
#include "viewer/output/slideshow.h"
#include "viewer/shellitems/shell_paths.h"

using app::AppContext;

namespace output {

using shellitems::EnsureSysImageList;
using foundation::DialogCtlColor;
using foundation::Lang;

}  // namespace output

namespace output::convertdialog {
namespace {

// State shared by the dialog procedure and the accessors below. `context` is set by Show around
// the modal call, `dialog` by OnInit, and `renameTab` decides which set of controls, which columns
// and which Start action apply.
struct DialogState {
  HWND dialog = nullptr;
  AppContext* context = nullptr;
  bool renameTab = false;
  // False while the initialisation writes the controls: their change notifications would read
  // half-written controls back into the options.
  bool ready = false;
};

DialogState& Dialog() {
  static DialogState state;
  return state;
}

// Empties the combo and refills it in the order given. The order matters: the options and the sort
// mode are later selected by index, so an entry moved here changes what a stored number means.
// `translate` is false for texts that are shown as they stand, such as the format names.
void AddComboItems(HWND dlg, int id, std::initializer_list<const wchar_t*> texts, bool translate) {
  SendDlgItemMessageW(dlg, id, CB_RESETCONTENT, 0, 0);
  for (const wchar_t* text : texts)
    SendDlgItemMessageW(dlg, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(translate ? Lang(text) : text));
}

void RepaintPreview(HWND dlg) { InvalidateRect(GetDlgItem(dlg, kPreview), nullptr, TRUE); }

// The lists' columns at 96 dpi: the queue's name, size, folder and, on the rename tab, new
// name; the folder list's name and size. The size columns keep their width.
constexpr int kNameWidth = 240, kSizeWidth = 70, kFolderWidth = 320, kNewNameWidth = 220;
constexpr int kBrowseNameWidth = 380, kBrowseSizeWidth = 80;

// The widths must match the columns the list has at that moment: four with the rename tab, three
// without. Column 1, the size, is the kept one. With 1000 pixels of room at 96 dpi on the rename
// tab, size takes 70, and the other 930 are split 240:320:220 into 286, 382 and 262.
void FitQueueColumns(HWND dlg, bool rename) {
  if (rename) FitColumns(GetDlgItem(dlg, kFileList), {kNameWidth, kSizeWidth, kFolderWidth, kNewNameWidth}, 1);
  else FitColumns(GetDlgItem(dlg, kFileList), {kNameWidth, kSizeWidth, kFolderWidth}, 1);
}

void AddTab(HWND tabs, int at, const wchar_t* key) {
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = const_cast<wchar_t*>(Lang(key));
  SendMessageW(tabs, TCM_INSERTITEMW, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&item));
}

// Fills the controls in dependency order: columns and combo entries first, then the option values
// that select among them, then the queue and what is computed from it. `ready` is raised last.
void OnInit(HWND dlg) {
  DialogState& d = Dialog();
  d.dialog = dlg;
  d.ready = false;
  foundation::LocalizeDialog(dlg, kConvertDialogId);
  HWND files = GetDlgItem(dlg, kFileList);
  SendMessageW(files, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  InsertColumn(files, 0, Lang("Common.Name"), kNameWidth);
  InsertColumn(files, 1, Lang("Common.Size"), kSizeWidth);
  InsertColumn(files, 2, Lang("Common.Folder"), kFolderWidth);
  HWND tabs = GetDlgItem(dlg, kTabs);
  AddTab(tabs, 0, L"Convert.TabConvert");
  AddTab(tabs, 1, L"Convert.TabRename");
  // The state outlives the dialog, while a new tab control starts on its first tab, so the flag is
  // put back before SwitchTab reads it.
  d.renameTab = false;
  FillRenameControls(dlg);
  SetDlgItemTextW(dlg, kRenCheat, Lang("Convert.Ren.Cheat"));
  SetDlgItemTextW(dlg, kRenHint, Lang("Convert.Ren.Hint"));
  // Needs the three base columns in place, since it looks for a fourth at index 3 and then fits
  // them all.
  SwitchTab(dlg);
  HWND browse = GetDlgItem(dlg, kBrowseList);
  SendMessageW(browse, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT);
  EnsureSysImageList();
  InsertColumn(browse, 0, Lang("Common.Name"), kBrowseNameWidth);
  InsertColumn(browse, 1, Lang("Common.Size"), kBrowseSizeWidth);
  FitColumns(browse, {kBrowseNameWidth, kBrowseSizeWidth}, 1);
  AddComboItems(dlg, kSortCombo, {L"Convert.Sort.Added", L"Convert.Sort.Name", L"Convert.Sort.Date", L"Convert.Sort.Size"},
                true);
  DWORD stored = 0;
  // The mode is an index into the four entries just added, so a stored 2 selects the date order,
  // while a stored 7 is ignored and the mode in memory stays.
  if (regsettings::ReadDword(L"ConvertSortMode", stored) && stored <= 3) BatchSortMode() = static_cast<int>(stored);
  SendDlgItemMessageW(dlg, kSortCombo, CB_SETCURSEL, static_cast<WPARAM>(BatchSortMode()), 0);
  AddComboItems(dlg, kResizeCombo,
                {L"Convert.Resize.None", L"Convert.Resize.FitWidth", L"Convert.Resize.FitHeight", L"Convert.Resize.FitBoth",
                 L"Convert.Resize.Absolute", L"Convert.Resize.PadCanvas", L"Convert.Resize.CropCanvas"},
                true);
  AddComboItems(dlg, kFormatCombo, {L"JPEG", L"PNG", L"WebP", L"AVIF", L"JXL", L"BMP", L"TIFF"}, false);
  AddComboItems(dlg, kMetadataCombo, {L"Convert.Exif.KeepAll", L"Convert.Exif.RemoveGps", L"Convert.Exif.RemoveAll"},
                true);
  AddComboItems(dlg, kDupCombo, {L"Convert.Dup.AutoRename", L"Convert.Dup.Overwrite", L"Convert.Dup.BackupOverwrite"},
                true);
  // Must follow the filling of the combos, because a selection set on an empty combo does not
  // hold. UpdateOptionEnables next works from the options, not from the controls.
  ApplyOptionsToControls(dlg);
  UpdateOptionEnables(dlg);
  // Sorted before the list is refreshed, so that row 0 and `paths.front()` are the same file when
  // the first row is selected below.
  SortQueue(BatchQueue(), BatchSortMode());
  RefreshFileList(dlg);
  InitBrowseFolder(dlg);
  const auto& paths = BatchQueue().paths;
  if (paths.empty()) {
    UpdateInfo(dlg);
  } else {
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    // `ready` does not hold back list notifications. If this one arrives as LVN_ITEMCHANGED,
    // OnNotify calls ReadOptions, which is sound here because the option controls were written
    // above.
    SendMessageW(files, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&item));
    UpdatePreview(dlg, paths.front());
  }
  UpdateSampleName(dlg);
  d.ready = true;
}

// The order matters: the batch is stopped and joined before anything it may use goes away, and the
// options are read while the controls still exist. `result` is the command id that closed the
// dialog.
void Close(HWND dlg, INT_PTR result) {
  StopAndJoinBatch();
  ReadOptions(dlg);
  // Written from the options just read; Show reads this value back at the next opening.
  regsettings::WriteDword(L"ConvertDupMode", static_cast<DWORD>(BatchConvertOptions().duplicateMode));
  ClearPreview();
  EndDialog(dlg, result);
  Dialog().dialog = nullptr;
}

void PickOtherFolder(HWND dlg) {
  std::wstring folder;
  if (output::host::PickFolder(dlg, Lang("Convert.BrowseFolderTitle"), folder))
    SetDlgItemTextW(dlg, kOtherFolderEdit, folder.c_str());
}

void PickBrowseFolder(HWND dlg) {
  std::wstring folder;
  if (output::host::PickFolder(dlg, Lang("Convert.SrcBrowseTitle"), folder)) NavigateBrowse(dlg, folder);
}

// Caps the quality while it is typed: 250 becomes 100. Should that write raise EN_CHANGE again,
// the nested call finds 100, which is not above the limit, and so goes no deeper. Low values are
// not raised here, as they may be the first digits of a longer number.
void OnQualityChanged(HWND dlg) {
  int value = 0;
  if (EditNumber(ControlText(dlg, kQualityEdit, 64), value) && value > 100) SetDlgItemInt(dlg, kQualityEdit, 100, FALSE);
  ReadOptions(dlg);
  UpdateInfo(dlg);
}

// Handlers for option controls call ReadOptions first, because the information text, the enables
// and the sample name are worked out from the options rather than from the controls. TRUE means
// the command was handled, even when its notification code is one that needs no action.
INT_PTR OnCommand(HWND dlg, int id, int code) {
  if (!Dialog().ready && (code == EN_CHANGE || code == CBN_SELCHANGE)) return TRUE;
  switch (id) {
    case IDOK:
    case IDCANCEL: Close(dlg, id); return TRUE;
    case kAddFilesBtn:
      PickAndAddFiles(dlg);
      ReadOptions(dlg);
      UpdateSampleName(dlg);
      return TRUE;
    case kRemoveBtn: RemoveSelectedFiles(dlg); return TRUE;
    case kAllBtn: TakeAllViewerFiles(dlg); return TRUE;
    case kSelectBtn: SelectViewerFiles(dlg); return TRUE;
    case kClearBtn: ClearQueue(dlg); return TRUE;
    case kSortCombo:
      if (code == CBN_SELCHANGE) OnSortChanged(dlg);
      return TRUE;
    case kBrowsePickBtn: PickBrowseFolder(dlg); return TRUE;
    case kBrowseUpBtn: BrowseUp(dlg); return TRUE;
    case kBrowseRefreshBtn: FillBrowseList(dlg); return TRUE;
    case kXferAddBtn: AddSelectedBrowseFiles(dlg, false); return TRUE;
    case kXferAllBtn: AddSelectedBrowseFiles(dlg, true); return TRUE;
    // Size mode and format affect the most: the information text, which controls are enabled, the
    // sample name and the preview, so all four are renewed.
    case kResizeCombo:
    case kFormatCombo:
      if (code != CBN_SELCHANGE) return TRUE;
      ReadOptions(dlg);
      UpdateInfo(dlg);
      UpdateOptionEnables(dlg);
      UpdateSampleName(dlg);
      RepaintPreview(dlg);
      return TRUE;
    case kWidthEdit:
    case kHeightEdit:
      if (code != EN_CHANGE) return TRUE;
      ReadOptions(dlg);
      UpdateInfo(dlg);
      RepaintPreview(dlg);
      return TRUE;
    case kQualityEdit:
      if (code == EN_CHANGE) OnQualityChanged(dlg);
      return TRUE;
    case kAlphaCheck:
    case kTransparentCheck:
      ReadOptions(dlg);
      UpdateOptionEnables(dlg);
      RepaintPreview(dlg);
      return TRUE;
    case kSameFolderRadio:
    case kOtherFolderRadio:
    case kSubFolderRadio:
      ReadOptions(dlg);
      UpdateSampleName(dlg);
      return TRUE;
    case kOtherFolderEdit:
    case kSubFolderEdit:
    case kPrefixEdit:
      if (code != EN_CHANGE) return TRUE;
      ReadOptions(dlg);
      UpdateSampleName(dlg);
      return TRUE;
    case kDupCombo:
    case kMetadataCombo:
      if (code != CBN_SELCHANGE) return TRUE;
      ReadOptions(dlg);
      UpdateSampleName(dlg);
      return TRUE;
    case kOtherFolderBtn: PickOtherFolder(dlg); return TRUE;
    case kColourBtn: ChooseBackgroundColour(dlg); return TRUE;
    // Differs from Start in clearing the log pane first. Since `id` stays kRestartBtn, the
    // rename-field test below does not apply to it, and on the rename tab it goes straight to
    // RunRename.
    case kRestartBtn:
      SetDlgItemTextW(dlg, kLogPane, L"");
      [[fallthrough]];
    case kStartBtn:
      if (Dialog().renameTab) {
        // Enter in a rename field presses the default button: it shows the names the rename
        // would give, and only the button itself renames.
        if (id == kStartBtn && InRenameField(dlg)) ShowRenamePreview(dlg);
        else RunRename(dlg);
      } else {
        StartBatch(dlg);
      }
      return TRUE;
    case kOpenDestBtn: OpenTargetFolder(dlg); return TRUE;
    // Only asks the batch to stop and returns at once. The controls are dealt with when
    // kMsgBatchDone arrives; Close is the path that waits for the thread.
    case kStopBtn: BatchStopFlag().store(true); return TRUE;
    case kRenTemplateRadio:
    case kRenReplaceRadio:
      ReadRenameOptions(dlg);
      UpdateRenameEnables(dlg);
      UpdateRenamePreview(dlg);
      return TRUE;
    case kRenTemplateEdit:
    case kRenStartEdit:
    case kRenFindEdit:
    case kRenReplaceEdit:
      if (code != EN_CHANGE) return TRUE;
      ReadRenameOptions(dlg);
      UpdateRenamePreview(dlg);
      return TRUE;
    default: return FALSE;
  }
}

INT_PTR OnNotify(HWND dlg, const NMHDR& hdr, LPARAM lParam) {
  if (hdr.idFrom == kTabs && hdr.code == TCN_SELCHANGE) {
    // Index 1 is the rename tab, by the order in which OnInit adds the two. The flag is set before
    // SwitchTab, which takes the tab from it.
    Dialog().renameTab = SendDlgItemMessageW(dlg, kTabs, TCM_GETCURSEL, 0, 0) == 1;
    SwitchTab(dlg);
    return TRUE;
  }
  // Both lists hold no text of their own and ask for each cell as it is drawn, so the queue and
  // the browse entries must stay in step with the row counts given to the lists.
  if (hdr.code == LVN_GETDISPINFOW) {
    auto* info = reinterpret_cast<NMLVDISPINFOW*>(lParam);
    if (hdr.idFrom == kFileList) QueueRowCell(info->item);
    else if (hdr.idFrom == kBrowseList) BrowseRowCell(info->item);
    return TRUE;
  }
  if (hdr.code == LVN_ITEMCHANGED) {
    const auto* nm = reinterpret_cast<const NMLISTVIEW*>(lParam);
    // True just for a row that becomes selected. A change from 0 to selected and focused passes; a
    // change of focus alone, or a deselection, does not, so the preview is not loaded twice for
    // one click.
    const bool selected = (nm->uNewState & LVIS_SELECTED) && !(nm->uOldState & LVIS_SELECTED);
    // A list with owner data reports -1 when a change concerns all its rows; that is no index into
    // the queue.
    if (!selected || nm->iItem < 0) return FALSE;
    if (hdr.idFrom == kFileList) {
      const auto& paths = BatchQueue().paths;
      // The row comes from the list and the path from the queue, so the index is checked against
      // the queue's present length.
      if (static_cast<std::size_t>(nm->iItem) < paths.size()) {
        ReadOptions(dlg);
        UpdatePreview(dlg, paths[static_cast<std::size_t>(nm->iItem)]);
      }
    } else if (hdr.idFrom == kBrowseList) {
      OnBrowseSelect(dlg, nm->iItem);
    }
    return FALSE;
  }
  if (hdr.idFrom == kBrowseList && hdr.code == NM_DBLCLK) {
    OnBrowseActivate(dlg, reinterpret_cast<const NMITEMACTIVATE*>(lParam)->iItem);
    return TRUE;
  }
  return FALSE;
}

INT_PTR DialogProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: OnInit(dlg); return TRUE;
    case WM_COMMAND: return OnCommand(dlg, LOWORD(wParam), HIWORD(wParam));
    case WM_CLOSE: Close(dlg, IDCANCEL); return TRUE;
    case WM_NOTIFY: return lParam ? OnNotify(dlg, *reinterpret_cast<const NMHDR*>(lParam), lParam) : FALSE;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (!item) return FALSE;
      if (item->CtlID == static_cast<UINT>(kPreview)) PaintPreview(*item);
      else if (item->CtlID == static_cast<UINT>(kColourBtn)) DrawColourButton(*item);
      else return FALSE;
      return TRUE;
    }
    case kMsgBatchDone: OnBatchDone(dlg); return TRUE;
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    // For the colour messages a dialog procedure returns the brush itself, not a TRUE or FALSE
    // result.
    case WM_CTLCOLORSTATIC: return reinterpret_cast<INT_PTR>(DialogCtlColor(msg, reinterpret_cast<HDC>(wParam)));
    case WM_DESTROY:
      // Clears the handle also when the window goes without passing through Close; the comparison
      // leaves another dialog's handle alone.
      if (Dialog().dialog == dlg) Dialog().dialog = nullptr;
      return FALSE;
    default: return FALSE;
  }
}

}  // namespace

HWND DialogHandle() { return Dialog().dialog; }

HWND OpenWindow() { return DialogHandle(); }

// A reference to the live queue, not a copy: changes made through it are changes to what the
// dialog lists and converts.
std::vector<std::wstring>& PendingFiles() { return BatchQueue().paths; }
AppContext* DialogContext() { return Dialog().context; }
bool RenameTabShown() { return Dialog().renameTab; }

// Brings controls, Start caption and columns in line with `renameTab`. It can be called again for
// the same tab, since the fourth column is added or deleted only when its presence differs from
// what the tab needs.
void SwitchTab(HWND dlg) {
  const bool rename = Dialog().renameTab;
  for (int id : ConvertTabControls()) ShowWindow(GetDlgItem(dlg, id), rename ? SW_HIDE : SW_SHOW);
  for (int id : RenameTabControls()) ShowWindow(GetDlgItem(dlg, id), rename ? SW_SHOW : SW_HIDE);
  SetDlgItemTextW(dlg, kStartBtn, Lang(rename ? L"Convert.Ren.StartBtn" : L"Convert.StartBtn"));
  HWND list = GetDlgItem(dlg, kFileList);
  LVCOLUMNW probe{};
  // The probe requests no fields; just the return value counts, telling whether column 3 exists.
  const bool hasFourth = SendMessageW(list, LVM_GETCOLUMNW, 3, reinterpret_cast<LPARAM>(&probe)) != FALSE;
  if (rename) {
    if (!hasFourth) InsertColumn(list, 3, Lang("Convert.Ren.ColNewName"), kNewNameWidth);
    UpdateRenameEnables(dlg);
    UpdateRenamePreview(dlg);
  } else if (hasFourth) {
    SendMessageW(list, LVM_DELETECOLUMN, 3, 0);
  }
  FitQueueColumns(dlg, rename);
}

void OpenTargetFolder(HWND dlg) {
  ReadOptions(dlg);
  const output::ConvertOptions& o = BatchConvertOptions();
  std::wstring target;
  // Without a folder typed in, location 1 falls through to the first queued file's folder.
  if (o.outputLocation == 1 && !o.otherFolder.empty()) {
    target = o.otherFolder;
  } else {
    const auto& paths = BatchQueue().paths;
    if (paths.empty()) return;
    std::wstring first = paths.front();
    // A path into a container carries its entry after "::". "/pics/set.zip::a/b.jpg" is cut to
    // "/pics/set.zip", which gives "/pics"; with location 2 and the subfolder "out" the target is
    // "/pics/out".
    const std::size_t entry = first.find(L"::");
    if (entry != std::wstring::npos) first.resize(entry);
    const std::size_t sep = first.find_last_of(L"\\/");
    // A separator at position 0 means the file lies in the root, where cutting before it would
    // leave an empty target. A path with no separator gives none, and nothing is opened.
    target = sep == std::wstring::npos ? std::wstring() : (sep == 0 ? std::wstring(L"/") : first.substr(0, sep));
    if (!target.empty() && o.outputLocation == 2 && !o.subFolderName.empty()) {
      // The root already ends in a slash, so none is added there.
      if (target.back() != L'/') target += L"/";
      target += o.subFolderName;
    }
  }
  if (!target.empty()) plat::OpenWithDefaultHandler(target, "open");  // a failure is left to the shell
}

void Show(AppContext& ctx, const std::wstring& initialPath) {
  BatchConvertOptions();  // the options exist before the dialog reads the stored choice into them
  DWORD dup = 0;
  const bool isDword = regsettings::ReadDword(L"ConvertDupMode", dup);
  ApplyStoredDupMode(isDword, dup, BatchConvertOptions());
  ConvertQueue& q = BatchQueue();
  bool seeded = false;
  // A queue left from an earlier opening is kept and `initialPath` is then ignored. For an empty
  // queue with no initial path, the current list path wins over the standalone one when both
  // exist.
  if (q.paths.empty()) {
    std::wstring path = initialPath;
    if (path.empty()) {
      path = output::host::StandalonePath(ctx);
      const std::wstring listed = output::host::CurrentListPath(ctx);
      if (!listed.empty()) path = listed;
    }
    // A container as the seed is refused and the dialog does not open. This return comes before
    // the context is set, so nothing has to be undone.
    if (!path.empty() && output::host::IsArchiveFilePath(path)) {
      output::host::RefuseContainerTarget(ctx, static_cast<int>(cmdid::kConvertImage), path, "convert-seed");
      return;
    }
    if (!path.empty()) {
      AddToQueue(q, {path});
      seeded = true;
    }
  }
  perf::Log("convert", "show seeded=%d files=%zu first=%s", seeded ? 1 : 0, q.paths.size(),
            q.paths.empty() ? "" : plat::WideToUtf8(q.paths.front()).c_str());
  EnsureConvertDialogTemplate();
  // Set before the modal call, because initialisation already runs inside it and may ask for
  // DialogContext. The call returns once the dialog has ended, and both pointers are then cleared.
  Dialog().context = &ctx;
  DialogBoxParamW(nullptr, MAKEINTRESOURCEW(kConvertDialogId), output::host::OwnerWindow(ctx), &DialogProc, 0);
  Dialog().context = nullptr;
  Dialog().dialog = nullptr;
}

}  // namespace output::convertdialog
