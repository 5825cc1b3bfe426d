// The navigation page: clicks, subfolders, folder watching, reading positions (cleared at
// once), the arrow keys and the end of the list.
#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "viewer/foundation/resumedb.h"
#include "viewer/options/options_dialog.h"
#include "viewer/options/options_pages.h"
#include "viewer/options/page_helpers.h"
#include "viewer/views/notification.h"

namespace options {

using foundation::Lang;
using views::Notification;

namespace {

constexpr int kDialog = 139;
// Control ids in this page's dialog; kResumeClear is the one button, handled in OnPageMessage
// rather than by Load and Save.
constexpr int kClickNavigate = 1049, kIncludeSubfolders = 1066, kWatchFolder = 1070, kResumePosition = 1032;
constexpr int kResumeClear = 1064, kArrowKey = 1048, kEndOfList = 1067, kArchiveEndOfList = 1086;

using options::Checked;
using options::SetChecked;

}  // namespace

// Rows are added right after the dialog exists, because Load selects by row and would have nothing
// to select in an empty combo.
bool NavPage::Create(HWND container, HINSTANCE instance, const RECT* area) {
  if (!CreatePageDialog(container, instance, area, kDialog)) return false;
  FillCombos();
  return true;
}

void NavPage::FillCombos() {
  using options::FillCombo;
  using options::LangTexts;
  FillCombo(GetDlgItem(window_, kArrowKey), LangTexts({L"Options.General.ArrowNavigate", L"Options.General.ArrowScroll"}));
  // Both end-of-list combos share these four texts, and the row is the stored value, so their
  // order has to stay in step with the 0 to 3 checks in Load and Save.
  const auto ends = LangTexts({L"Options.General.EndOfListNone", L"Options.General.EndOfListWrap",
                               L"Options.General.EndOfListNextFolder", L"Options.General.EndOfListAsk"});
  FillCombo(GetDlgItem(window_, kEndOfList), ends);
  FillCombo(GetDlgItem(window_, kArchiveEndOfList), ends);
}

void NavPage::Load(const vrellcore::Settings& settings) {
  const auto& v = settings.values;
  SetChecked(window_, kClickNavigate, v.ClickNavigate);
  SetChecked(window_, kIncludeSubfolders, v.IncludeSubfolders);
  SetChecked(window_, kWatchFolder, v.WatchFolder);
  SetChecked(window_, kResumePosition, v.ResumePosition);
  // Only a stored 1 shows the scroll row; other values show row 0.
  options::SelectCombo(window_, kArrowKey, v.ArrowKeyScroll == 1 ? 1 : 0);
  // Values outside the four rows show as the first one, so a stored 5 gives row 0.
  auto end = [](int value) { return value >= 0 && value <= 3 ? value : 0; };
  options::SelectCombo(window_, kEndOfList, end(v.EndOfListAction));
  options::SelectCombo(window_, kArchiveEndOfList, end(v.ArchiveEndOfListAction));
}

// The check boxes are always written, while a combo without a valid row leaves its setting alone.
void NavPage::Save(vrellcore::Settings& settings) {
  auto& v = settings.values;
  v.ClickNavigate = Checked(window_, kClickNavigate);
  v.IncludeSubfolders = Checked(window_, kIncludeSubfolders);
  v.WatchFolder = Checked(window_, kWatchFolder);
  v.ResumePosition = Checked(window_, kResumePosition);
  if (const int r = options::ComboSelection(window_, kArrowKey); r >= 0 && r <= 1) v.ArrowKeyScroll = r;
  if (const int r = options::ComboSelection(window_, kEndOfList); r >= 0 && r <= 3) v.EndOfListAction = r;
  if (const int r = options::ComboSelection(window_, kArchiveEndOfList); r >= 0 && r <= 3) v.ArchiveEndOfListAction = r;
}

void NavPage::Relocalize() {
  RelocalizeOwnRows();
  if (window_) FillCombos();
}

// Works on the reading-position store directly and not on the settings, so closing the dialog with
// Cancel does not bring the positions back. No is the default button, so pressing Enter at the
// question keeps them.
void NavPage::ClearReadingPositions() {
  if (MessageBoxW(window_, Lang("Options.General.ResumeClearConfirm"), Lang("Options.General.ResumeClearTitle"),
                  MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
    return;
  // The count in the log line is taken after this call, so it gives the rows left and not the
  // number removed.
  const bool cleared = foundation::resumedb::ClearAll();
  perf::Log("resume", "cleared by user — rows=%zu", static_cast<size_t>(foundation::resumedb::Count()));
  // Only a deletion that ran is reported as done; a closed store is a failure the person sees.
  if (!cleared) {
    perf::Log("resume", "clear failed (store closed or delete failed)");
    MessageBoxW(window_, Lang("Options.General.ResumeClearFail"), Lang("Options.General.ResumeClearTitle"),
                MB_OK | MB_ICONWARNING);
    return;
  }
  // The notice needs both the notification object and an owner window to appear over; without
  // either the clearing ends silently.
  if (notification_ && owner_) Notification::Show(owner_, Lang("Options.General.ResumeClearDone"), 1800, Notification::Ordinary);
}

// Returns true only for a click on the clear button, with the message's result set to 0;
// everything else is reported as not handled. The HIWORD test keeps other notifications from the
// same control from starting a deletion.
bool NavPage::OnPageMessage(UINT msg, WPARAM wParam, LPARAM, LRESULT& result) {
  if (msg == WM_COMMAND && LOWORD(wParam) == kResumeClear && HIWORD(wParam) == BN_CLICKED) {
    ClearReadingPositions();
    result = 0;
    return true;
  }
  return false;
}

}  // namespace options
