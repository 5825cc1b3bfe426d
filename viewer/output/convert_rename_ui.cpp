// The batch dialog's rename tab: its controls and the rename options, the enables of the two
// modes, the new-name column and the rename of the queue.
#include <string>

#include "platform/window/dialog.h"
#include "viewer/output/batch_rename.h"
#include "viewer/output/batch_run.h"
#include "viewer/output/convert_dialog.h"
#include "viewer/output/convert_dialog_util.h"
#include "viewer/output/convert_host.h"
#include "viewer/output/convert_option_rules.h"
#include "viewer/output/convert_queue.h"

namespace output::convertdialog {

// The reverse of ReadRenameOptions: puts the kept options into the controls.
void FillRenameControls(HWND dlg) {
  const RenameOptions& r = BatchRenameOptions();
  CheckRadioButton(dlg, kRenTemplateRadio, kRenReplaceRadio, r.replaceMode ? kRenReplaceRadio : kRenTemplateRadio);
  SetDlgItemTextW(dlg, kRenTemplateEdit, r.templateText.c_str());
  SetDlgItemInt(dlg, kRenStartEdit, static_cast<UINT>(r.startNumber), FALSE);
  SetDlgItemTextW(dlg, kRenFindEdit, r.findText.c_str());
  SetDlgItemTextW(dlg, kRenReplaceEdit, r.replaceText.c_str());
}

void ReadRenameOptions(HWND dlg) {
  // Without the tab's controls there is nothing to read, and the options keep their values instead
  // of being emptied.
  if (!GetDlgItem(dlg, kRenTemplateEdit)) return;
  RenameOptions& r = BatchRenameOptions();
  r.replaceMode = Checked(dlg, kRenReplaceRadio);
  r.templateText = ControlText(dlg, kRenTemplateEdit, 511);
  // The edit holds an unsigned number; one past the signed range is clamped to its top.
  const std::wstring start = ControlText(dlg, kRenStartEdit, 64);
  std::size_t digits = 0;
  unsigned long long value = 0;
  // Reading stops at the first character that is no digit, so "12a" counts as 12. Once past
  // 0x7FFFFFFF the value stops growing, which keeps a long run of digits from overflowing.
  for (wchar_t c : start) {
    if (c < L'0' || c > L'9') break;
    value = value > 0x7FFFFFFFull ? value : value * 10 + static_cast<unsigned>(c - L'0');
    ++digits;
  }
  // Text without a leading digit gives 1, whereas a typed "0" is kept as 0 because its digit was
  // counted.
  r.startNumber = digits == 0 ? 1 : static_cast<int>(value > 0x7FFFFFFFull ? 0x7FFFFFFFull : value);
  r.findText = ControlText(dlg, kRenFindEdit, 511);
  r.replaceText = ControlText(dlg, kRenReplaceEdit, 511);
}

// Goes by the stored mode, not the radio buttons, so after a click ReadRenameOptions has to run
// first.
void UpdateRenameEnables(HWND dlg) {
  const bool replace = BatchRenameOptions().replaceMode;
  EnableControl(dlg, kRenTemplateEdit, !replace);
  EnableControl(dlg, kRenStartEdit, !replace);
  EnableControl(dlg, kRenFindEdit, replace);
  EnableControl(dlg, kRenReplaceEdit, replace);
}

void UpdateRenamePreview(HWND dlg) {
  // Names are worked out only while the tab is shown.
  if (!RenameTabShown()) return;
  ShowNewNames(dlg, RenamePreview(BatchQueue().paths, BatchRenameOptions()));
}

bool InRenameField(HWND dlg) {
  const HWND focus = GetFocus();
  // Without this test, a null focus would equal the null handle of a missing control.
  if (!focus) return false;
  for (int id : {kRenTemplateEdit, kRenStartEdit, kRenFindEdit, kRenReplaceEdit})
    if (focus == GetDlgItem(dlg, id)) return true;
  return false;
}

// Reads the controls first, as UpdateRenamePreview works from the stored options alone.
void ShowRenamePreview(HWND dlg) {
  ReadRenameOptions(dlg);
  UpdateRenamePreview(dlg);
}

void RunRename(HWND dlg) {
  // While a batch runs, neither the options nor the log are touched.
  if (BatchRunning().load()) return;
  ReadRenameOptions(dlg);
  // Emptied before the rename starts, since its lines are appended to the log as it goes.
  SetDlgItemTextW(dlg, kLogPane, L"");
  const RenameResult result = RunRenameOnQueue(BatchQueue().paths, BatchRenameOptions(),
                                               [dlg](const std::wstring& line) { AppendLog(dlg, line); });
  // The viewer's list follows each file as a single rename's does.
  if (app::AppContext* ctx = DialogContext())
    for (const RenamePlanEntry& entry : result.plan)
      if (entry.moved) output::host::FollowRename(*ctx, entry.sourcePath, entry.newPath);
  // Both come after the rename, so the rows and the new-name column are rebuilt from the queue as
  // it then stands.
  RefreshFileList(dlg);
  UpdateRenamePreview(dlg);
}

}  // namespace output::convertdialog
