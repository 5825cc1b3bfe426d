// The template of the batch dialog (205): the controls in dialog units, with the built-in
// Korean texts the language table finds them by.
#include "platform/window/dialog.h"
#include "viewer/foundation/relocalize.h"
#include "viewer/output/convert_dialog.h"

namespace output::convertdialog {
namespace {

// Wraps the key in a throwaway row that names no control (id -1, null second field), so fixed
// template texts come from the same foundation lookup as table rows.
std::wstring Ko(const wchar_t* key) {
  const foundation::DialogTextRow row{-1, nullptr, key};
  return foundation::TemplateTextOf(row);
}

// The base for controls shown from the start. AddRenameTab can't build on it, because its controls
// must begin without WS_VISIBLE.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kTab = kChild | WS_TABSTOP;
// 0xFFFF as a WORD, shared by the two upper group boxes and the sort label. Since several controls
// carry it, GetDlgItem can't tell them apart; a control that must be hidden, disabled or filled
// later needs an id of its own.
constexpr WORD kNoId = static_cast<WORD>(-1);
// The folder list and the queue may hold a hundred thousand rows: the dialog answers for the
// rows shown (owner data) instead of filling every row.
constexpr DWORD kList = kTab | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_OWNERDATA;
// ES_AUTOHSCROLL lets the text grow past the visible width, which paths and name patterns need.
constexpr DWORD kEdit = kTab | WS_BORDER | ES_AUTOHSCROLL;
// Limits typing to digits but sets no range, so zero or a very large number can still be entered.
constexpr DWORD kNumber = kEdit | ES_NUMBER;
// Picks from a list with no free typing. The height given with this style includes the dropped
// list: the sort box's 80 units are mostly the open list, not the closed box.
constexpr DWORD kCombo = kTab | WS_VSCROLL | CBS_DROPDOWNLIST;
constexpr DWORD kPush = kTab | BS_PUSHBUTTON;
// Checking one of these clears the others of its group by itself. A group runs from a control with
// WS_GROUP to the next one that has it, in the order of the Add calls, so moving a line can change
// which radios belong together.
constexpr DWORD kRadio = kTab | BS_AUTORADIOBUTTON;
constexpr DWORD kCheck = kTab | BS_AUTOCHECKBOX;
constexpr DWORD kLabel = kChild | SS_LEFT;
constexpr DWORD kGroup = kChild | BS_GROUPBOX;

// The top half: the tabs, the folder browser, the transfer buttons and the queue.
void AddSourcesAndQueue(plat::DialogTemplateWriter& t) {
  // Added by class name because the tab control has no predefined class number, like the list
  // views and the progress bar. Its 586 units from x = 7 end at 593, which leaves the same margin
  // of 7 on the right of the 600-unit dialog.
  t.AddNamed(kTab, 7, 4, 586, 16, kTabs, L"SysTabControl32", L"");
  // The folder browser.
  t.Add(kGroup, 7, 22, 230, 164, kNoId, kDialogClassButton, Ko(L"Convert.SrcGroup"));
  // Read-only rather than disabled, so a long path can still be scrolled, selected and copied.
  t.Add(kTab | WS_BORDER | ES_AUTOHSCROLL | ES_READONLY, 12, 34, 170, 12, kBrowsePath, kDialogClassEdit, L"");
  t.Add(kPush, 185, 33, 14, 14, kBrowsePickBtn, kDialogClassButton, Ko(L"Common.Ellipsis"));
  t.Add(kPush, 201, 33, 14, 14, kBrowseUpBtn, kDialogClassButton, L"↑");
  t.Add(kPush, 217, 33, 14, 14, kBrowseRefreshBtn, kDialogClassButton, L"⟳");
  t.AddNamed(kList, 12, 50, 220, 130, kBrowseList, L"SysListView32", L"");
  // The transfer buttons.
  t.Add(kPush, 242, 60, 50, 14, kXferAddBtn, kDialogClassButton, Ko(L"Convert.XferAdd"));
  // The four transfer buttons span 242 to 292, which leaves 5 units to the browser group ending at
  // 237 and to the queue group starting at 297.
  t.Add(kPush, 242, 80, 50, 14, kXferAllBtn, kDialogClassButton, Ko(L"Convert.XferAll"));
  t.Add(kPush, 242, 110, 50, 14, kRemoveBtn, kDialogClassButton, Ko(L"Convert.XferRemove"));
  t.Add(kPush, 242, 130, 50, 14, kClearBtn, kDialogClassButton, Ko(L"Convert.XferClear"));
  // The queue.
  t.Add(kGroup, 297, 22, 296, 164, kNoId, kDialogClassButton, Ko(L"Convert.FileListGroup"));
  t.Add(kLabel, 302, 34, 30, 8, kNoId, kDialogClassStatic, Ko(L"Convert.SortLabel"));
  t.Add(kCombo, 334, 32, 80, 80, kSortCombo, kDialogClassComboBox, L"");
  // Starts empty and is right-aligned to x = 588, the right edge of the queue below it.
  t.Add(kChild | SS_RIGHT, 420, 34, 168, 8, kCountLabel, kDialogClassStatic, L"");
  t.AddNamed(kList, 302, 48, 286, 114, kFileList, L"SysListView32", L"");
  t.Add(kPush, 302, 166, 80, 14, kAddFilesBtn, kDialogClassButton, Ko(L"Convert.BtnAddFiles"));
  t.Add(kPush, 386, 166, 60, 14, kAllBtn, kDialogClassButton, Ko(L"Convert.BtnAll"));
  t.Add(kPush, 450, 166, 60, 14, kSelectBtn, kDialogClassButton, Ko(L"Convert.BtnSelect"));
}

// The convert tab's picture settings: rotation, resizing and format.
void AddPictureSettings(plat::DialogTemplateWriter& t) {
  t.Add(kGroup, 7, 190, 120, 86, kRotateGroup, kDialogClassButton, Ko(L"Convert.RotateGroup"));
  // Starts the rotation radio group. The five buttons stand in the order of the rotation numbers
  // LoadForConversion reads: 1 to 3 turn by that many quarter turns, 4 follows the EXIF
  // orientation.
  t.Add(kRadio | WS_GROUP, 12, 202, 110, 10, kRotateNone, kDialogClassButton, Ko(L"Convert.RotateNone"));
  t.Add(kRadio, 12, 214, 110, 10, kRotate90, kDialogClassButton, L"90°");
  t.Add(kRadio, 12, 226, 110, 10, kRotate180, kDialogClassButton, L"180°");
  t.Add(kRadio, 12, 238, 110, 10, kRotate270, kDialogClassButton, L"270°");
  t.Add(kRadio, 12, 250, 110, 10, kRotateExif, kDialogClassButton, Ko(L"Convert.RotateExif"));
  // Resizing.
  t.Add(kGroup, 132, 190, 130, 86, kResizeGroup, kDialogClassButton, Ko(L"Convert.ResizeGroup"));
  // WS_GROUP here closes the rotation radios' group. Without it the group would run on through the
  // resize and format controls, and the arrow keys would lead from the radios into them.
  t.Add(kCombo | WS_GROUP, 137, 202, 120, 100, kResizeCombo, kDialogClassComboBox, L"");
  t.Add(kLabel, 137, 220, 32, 8, kWidthLabel, kDialogClassStatic, Ko(L"Convert.WidthLabel"));
  t.Add(kNumber, 172, 218, 45, 12, kWidthEdit, kDialogClassEdit, L"");
  t.Add(kLabel, 137, 234, 32, 8, kHeightLabel, kDialogClassStatic, Ko(L"Convert.HeightLabel"));
  t.Add(kNumber, 172, 232, 45, 12, kHeightEdit, kDialogClassEdit, L"");
  t.Add(kLabel, 137, 250, 52, 8, kPadColourLabel, kDialogClassStatic, Ko(L"Convert.PadColorLabel"));
  // Owner-drawn: the system paints nothing here, so the button stays blank unless the dialog
  // handles its draw message.
  t.Add(kTab | BS_OWNERDRAW, 192, 248, 30, 12, kColourBtn, kDialogClassButton, L"");
  t.Add(kCheck, 137, 263, 120, 10, kTransparentCheck, kDialogClassButton, Ko(L"Convert.PadTransparent"));
  // Format.
  t.Add(kGroup, 267, 190, 133, 86, kFormatGroup, kDialogClassButton, Ko(L"Convert.FormatGroup"));
  t.Add(kCombo, 272, 202, 60, 100, kFormatCombo, kDialogClassComboBox, L"");
  t.Add(kLabel, 272, 220, 40, 8, kQualityLabel, kDialogClassStatic, Ko(L"Convert.QualityLabel"));
  t.Add(kNumber, 315, 218, 30, 12, kQualityEdit, kDialogClassEdit, L"");
  t.Add(kCheck, 272, 234, 124, 10, kAlphaCheck, kDialogClassButton, Ko(L"Convert.Alpha"));
  t.Add(kLabel, 272, 248, 45, 8, kMetadataLabel, kDialogClassStatic, Ko(L"Convert.MetadataLabel"));
  t.Add(kCombo, 318, 246, 78, 60, kMetadataCombo, kDialogClassComboBox, L"");
  t.Add(kCheck, 272, 263, 124, 10, kPngQuantCheck, kDialogClassButton, Ko(L"Convert.PngQuant"));
}

// The convert tab's output settings: where the output goes and its file name. The file-name
// group reaches further left than the format group above it, so the delete-source check box
// has room for its text.
void AddOutputSettings(plat::DialogTemplateWriter& t) {
  t.Add(kGroup, 7, 280, 215, 70, kSaveGroup, kDialogClassButton, Ko(L"Convert.SaveGroup"));
  t.Add(kRadio | WS_GROUP, 12, 292, 80, 10, kSameFolderRadio, kDialogClassButton, Ko(L"Convert.SaveSameFolder"));
  t.Add(kRadio, 12, 306, 80, 10, kOtherFolderRadio, kDialogClassButton, Ko(L"Convert.SaveOtherFolder"));
  t.Add(kEdit | WS_GROUP, 95, 305, 100, 12, kOtherFolderEdit, kDialogClassEdit, L"");
  t.Add(kPush, 198, 305, 18, 12, kOtherFolderBtn, kDialogClassButton, Ko(L"Common.Ellipsis"));
  t.Add(kRadio, 12, 320, 80, 10, kSubFolderRadio, kDialogClassButton, Ko(L"Convert.SaveSubFolder"));
  t.Add(kEdit, 95, 319, 80, 12, kSubFolderEdit, kDialogClassEdit, L"");
  t.Add(kLabel, 12, 336, 80, 8, kDupLabel, kDialogClassStatic, Ko(L"Convert.DupModeLabel"));
  t.Add(kCombo, 95, 334, 120, 60, kDupCombo, kDialogClassComboBox, L"");
  // The file name.
  t.Add(kGroup, 227, 280, 173, 70, kFileNameGroup, kDialogClassButton, Ko(L"Convert.FileNameGroup"));
  t.Add(kLabel, 232, 292, 30, 8, kPrefixLabel, kDialogClassStatic, Ko(L"Convert.PrefixLabel"));
  t.Add(kEdit, 265, 290, 130, 12, kPrefixEdit, kDialogClassEdit, L"");
  t.Add(kLabel, 232, 306, 40, 8, kSampleCaption, kDialogClassStatic, Ko(L"Convert.SaveExampleLabel"));
  // SS_NOPREFIX shows an ampersand in a file name as it is; otherwise it would vanish and
  // underline the next letter. The height of 18 gives a long sample path room for a second line.
  t.Add(kChild | SS_LEFT | SS_NOPREFIX, 232, 315, 164, 18, kSampleLabel, kDialogClassStatic, L"");
  t.Add(kCheck, 232, 336, 164, 10, kDeleteSourceCheck, kDialogClassButton, Ko(L"Convert.DeleteSource"));
}

// The rename tab, hidden until it is chosen.
void AddRenameTab(plat::DialogTemplateWriter& t) {
  // WS_VISIBLE is left out, so the shared style constants, which contain it, can't be used below
  // and each style is spelled out.
  const DWORD hidden = WS_CHILD;
  // Covers x 7 to 400 and y 190 to 350, the same area as the four groups of the convert tab. The
  // two sets overlap, so one must be hidden before the other is shown.
  t.Add(hidden | BS_GROUPBOX, 7, 190, 393, 160, kRenGroup, kDialogClassButton, Ko(L"Convert.Ren.Group"));
  // The two mode radios form one group, which ends at the template edit box, the next control with
  // WS_GROUP.
  t.Add(hidden | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 12, 202, 150, 10, kRenTemplateRadio, kDialogClassButton,
        Ko(L"Convert.Ren.ModeTemplate"));
  t.Add(hidden | WS_TABSTOP | BS_AUTORADIOBUTTON, 12, 214, 150, 10, kRenReplaceRadio, kDialogClassButton,
        Ko(L"Convert.Ren.ModeReplace"));
  t.Add(hidden | SS_LEFT, 12, 230, 60, 8, kRenNewNameLabel, kDialogClassStatic, Ko(L"Convert.Ren.NewNameLabel"));
  t.Add(hidden | WS_TABSTOP | WS_GROUP | WS_BORDER | ES_AUTOHSCROLL, 75, 228, 150, 12, kRenTemplateEdit,
        kDialogClassEdit, L"");
  t.Add(hidden | SS_LEFT, 235, 230, 52, 8, kRenStartLabel, kDialogClassStatic, Ko(L"Convert.Ren.StartNoLabel"));
  t.Add(hidden | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | ES_NUMBER, 290, 228, 50, 12, kRenStartEdit,
        kDialogClassEdit, L"");
  // Empty here, to be filled at run time. SS_NOPREFIX keeps ampersands in that text literal.
  t.Add(hidden | SS_LEFT | SS_NOPREFIX, 12, 246, 380, 40, kRenCheat, kDialogClassStatic, L"");
  t.Add(hidden | SS_LEFT, 12, 292, 60, 8, kRenSearchLabel, kDialogClassStatic, Ko(L"Convert.Ren.SearchLabel"));
  t.Add(hidden | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 75, 290, 150, 12, kRenFindEdit, kDialogClassEdit, L"");
  t.Add(hidden | SS_LEFT, 12, 308, 60, 8, kRenReplaceLabel, kDialogClassStatic, Ko(L"Convert.Ren.ReplaceLabel"));
  t.Add(hidden | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 75, 306, 150, 12, kRenReplaceEdit, kDialogClassEdit, L"");
  t.Add(hidden | SS_LEFT | SS_NOPREFIX, 12, 324, 380, 22, kRenHint, kDialogClassStatic, L"");
}

// The right column (preview, information, log) and the bottom row.
void AddPreviewAndButtons(plat::DialogTemplateWriter& t) {
  // Owner-drawn, so the picture is painted by the dialog in answer to the draw message, not by the
  // static control.
  t.Add(kChild | SS_OWNERDRAW, 405, 190, 188, 110, kPreview, kDialogClassStatic, L"");
  t.Add(kChild | SS_LEFT | SS_NOPREFIX, 405, 304, 188, 34, kInfoText, kDialogClassStatic, L"");
  // A read-only multiline edit serves as the log: its text can be selected and copied, and it
  // scrolls as lines are added.
  t.Add(kTab | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 405, 342, 188, 74, kLogPane,
        kDialogClassEdit, L"");
  t.AddNamed(kChild, 7, 420, 586, 10, kProgress, L"msctls_progress32", L"");
  t.Add(kPush, 7, 434, 70, 14, kRestartBtn, kDialogClassButton, Ko(L"Convert.Restart"));
  t.Add(kPush, 81, 434, 100, 14, kOpenDestBtn, kDialogClassButton, Ko(L"Convert.OpenDest"));
  t.Add(kPush, 443, 434, 70, 14, kStopBtn, kDialogClassButton, Ko(L"Common.Stop"));
  // The default button: Enter presses it while the focus is on a control that doesn't take Enter
  // for itself.
  t.Add(kTab | BS_DEFPUSHBUTTON, 517, 434, 76, 14, kStartBtn, kDialogClassButton, Ko(L"Convert.StartBtn"));
}

}  // namespace

// The 38 ids match in number the controls that AddPictureSettings and AddOutputSettings add,
// labels and group boxes included. They are plain numbers, so a control added to either function
// must be entered here by hand, or code that walks this list will miss it. The list is built on
// the first call and the reference stays valid until the program ends.
const std::vector<int>& ConvertTabControls() {
  static const std::vector<int> ids = {2670, 2603, 2604, 2605, 2606, 2607, 2671, 2608, 2672, 2609, 2673, 2610, 2674,
                                       2635, 2636, 2675, 2611, 2676, 2613, 2614, 2677, 2634, 2632, 2678, 2616, 2617,
                                       2618, 2619, 2620, 2621, 2679, 2633, 2680, 2681, 2622, 2682, 2637, 2623};
  return ids;
}

// The counterpart for AddRenameTab, with 13 ids for its 13 controls. It shares no id with
// ConvertTabControls, so showing one list and hiding the other can't conflict.
const std::vector<int>& RenameTabControls() {
  static const std::vector<int> ids = {2651, 2652, 2653, 2654, 2655, 2656, 2657, 2658, 2659, 2660, 2661, 2662, 2663};
  return ids;
}

// Takes ids from both tab lists and from outside them, so it applies to both tabs whichever is
// showing. It leaves out 2670 to 2682, which the convert list has. An id added to a tab list
// doesn't appear here by itself.
const std::vector<int>& RunDisabledControls() {
  static const std::vector<int> ids = {2601, 2602, 2638, 2639, 2642, 2643, 2644, 2645, 2646, 2647, 2648,
                                       2649, 2652, 2653, 2655, 2657, 2660, 2662, 2603, 2604, 2605, 2606,
                                       2607, 2608, 2609, 2610, 2635, 2636, 2611, 2613, 2614, 2634, 2632,
                                       2616, 2617, 2618, 2619, 2620, 2621, 2622, 2633, 2623, 2630, 2627};
  return ids;
}

void EnsureConvertDialogTemplate() {
  // Makes repeated calls cheap and keeps a template that is already registered, so this can be
  // called before each opening of the dialog.
  if (plat::HasDialogResource(kConvertDialogId)) return;
  // DS_SETFONT makes the size and typeface part of the template. Dialog units are measured from
  // that font, so changing either rescales every position and size set by the functions above.
  plat::DialogTemplateWriter t(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX |
                                   DS_MODALFRAME | DS_CENTER | DS_SETFONT,
                               0, 0, 600, 452, Ko(L"Convert.Title"), 9, L"맑은 고딕");
  // The controls in the template's order, which is the tab order.
  AddSourcesAndQueue(t);
  AddPictureSettings(t);
  AddOutputSettings(t);
  // Follows the convert tab's controls, so the tab order on the rename tab still runs from the
  // queue through the settings to the bottom buttons.
  AddRenameTab(t);
  AddPreviewAndButtons(t);
  // Registered last, when all five functions have added their controls; from then on the check at
  // the top returns early.
  plat::RegisterDialogResource(kConvertDialogId, t.Bytes().data(), t.Bytes().size());
}

}  // namespace output::convertdialog
