// The templates of the date and location dialogs, in the program's Korean texts (the dialogs
// localise them when they open).
#include "platform/window/date_picker.h"
#include "platform/window/dialog.h"
#include "platform/window/window.h"
#include "viewer/metadata/edit_dialog_ids.h"
#include "viewer/metadata/edit_dialogs.h"

namespace metadata {

using namespace dlgid;

// Builds each template only when its id has no resource yet, so repeated calls do nothing more and
// an already registered template is kept. The control ids given here are the ones the dialog
// procedures look up, so a control must keep its id when the layout changes.
void EnsureEditDialogTemplates() {
  constexpr DWORD kFrame = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
  constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
  if (!plat::HasDialogResource(kDateDialog)) {
    plat::DialogTemplateWriter t(kFrame, 0, 0, 280, 96, L"날짜 편집", 9, L"맑은 고딕");
    t.Add(kChild | SS_LEFT, 10, 10, 260, 10, kTakenLabel, kDialogClassStatic, L"촬영한 날짜:");
    // Date and time are two pickers of the same class, told apart by style; DateDialogProc merges
    // their values into one.
    t.AddNamed(kChild | WS_TABSTOP | DTS_SHORTDATEFORMAT, 10, 24, 140, 14, kDatePicker, L"SysDateTimePick32", L"");
    t.AddNamed(kChild | WS_TABSTOP | DTS_TIMEFORMAT, 158, 24, 72, 14, kTimePicker, L"SysDateTimePick32", L"");
    t.Add(kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 10, 48, 260, 10, kSyncBox, kDialogClassButton, L"수정한 날짜도 맞춤");
    // As the default button this one answers Enter with IDOK, which runs the checks in the dialog
    // procedure before closing.
    t.Add(kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 152, 74, 56, 14, IDOK, kDialogClassButton, L"확인");
    t.Add(kChild | WS_TABSTOP | BS_PUSHBUTTON, 212, 74, 58, 14, IDCANCEL, kDialogClassButton, L"취소");
    plat::RegisterDialogResource(kDateDialog, t.Bytes().data(), t.Bytes().size());
  }
  if (!plat::HasDialogResource(kGpsDialog)) {
    plat::DialogTemplateWriter t(kFrame, 0, 0, 300, 122, L"위치 편집", 9, L"맑은 고딕");
    t.Add(kChild | SS_LEFT, 10, 14, 72, 10, kLatLabel, kDialogClassStatic, L"위도:");
    // Both edits start empty; GpsDialogProc fills them only when the record has a position.
    t.Add(kChild | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 86, 12, 96, 14, kLatEdit, kDialogClassEdit, L"");
    t.Add(kChild | SS_LEFT, 10, 32, 72, 10, kLonLabel, kDialogClassStatic, L"경도:");
    t.Add(kChild | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 86, 30, 96, 14, kLonEdit, kDialogClassEdit, L"");
    t.Add(kChild | SS_LEFT, 10, 52, 282, 18, kHint, kDialogClassStatic,
          L"도 단위 십진수로 입력합니다. 예: 37.5665, 126.9780");
    // Set apart at the left from OK and Cancel; GpsDialogProc enables it only when the record
    // allows removal.
    t.Add(kChild | WS_TABSTOP | BS_PUSHBUTTON, 10, 100, 118, 14, kRemove, kDialogClassButton, L"위치 정보 삭제");
    t.Add(kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 174, 100, 56, 14, IDOK, kDialogClassButton, L"확인");
    t.Add(kChild | WS_TABSTOP | BS_PUSHBUTTON, 234, 100, 58, 14, IDCANCEL, kDialogClassButton, L"취소");
    plat::RegisterDialogResource(kGpsDialog, t.Bytes().data(), t.Bytes().size());
  }
}

}  // namespace metadata
