// The developer page: the diagnostic log switched at once (or shown read-only when
// PELLAVO_PERFLOG decides) and the folder that holds the log files.
#include <sys/stat.h>

#include "core/base/perf_log.h"
#include "platform/sys/shell_launch.h"
#include "platform/text/text.h"
#include "viewer/options/options_pages.h"
#include "viewer/options/page_helpers.h"

namespace options {

using foundation::Lang;

namespace {
constexpr int kDialog = 145;
constexpr int kDiagLog = 3260, kEnvForced = 3262, kFolder = 3264, kOpenFolder = 3265;

bool IsDirectory(const std::wstring& path) {
  // A missing or unreadable path counts as no directory; stat follows links, so a link to a folder
  // is accepted.
  struct stat st {};
  return ::stat(plat::PathToOs(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
}  // namespace

bool DeveloperPage::Create(HWND container, HINSTANCE instance, const RECT* area) {
  if (!CreatePageDialog(container, instance, area, kDialog)) return false;
  // The note about the environment starts hidden; Load decides whether it is shown.
  ShowWindow(GetDlgItem(window_, kEnvForced), SW_HIDE);
  SetDlgItemTextW(window_, kFolder, perf::LogFolder().c_str());
  return true;
}

void DeveloperPage::Load(const vrellcore::Settings&) {
  bool on = false;
  HWND box = GetDlgItem(window_, kDiagLog);
  // When the environment decides, the box shows that state but is disabled, and the early return
  // leaves the stored setting unread and the log switch untouched.
  if (perf::ReadPerfLogEnv(&on)) {
    options::SetChecked(window_, kDiagLog, on);
    EnableWindow(box, FALSE);
    ShowWindow(GetDlgItem(window_, kEnvForced), SW_SHOW);
    return;
  }
  on = perf::ReadDiagLogSetting();
  options::SetChecked(window_, kDiagLog, on);
  // Load may run again after the environment case, so the box and the note are set back
  // explicitly.
  EnableWindow(box, TRUE);
  ShowWindow(GetDlgItem(window_, kEnvForced), SW_HIDE);
  // The flag is false because the value was just read from the setting; ToggleDiagLog passes true
  // for a choice the user made.
  perf::SetDiagLogEnabled(on, false);
}

void DeveloperPage::Relocalize() { RelocalizeOwnRows(); }

void DeveloperPage::ToggleDiagLog() {
  // Reads the box after the click, so it relies on the box having changed its state already.
  const bool on = options::Checked(window_, kDiagLog);
  perf::SetDiagLogEnabled(on, true);
  perf::Log("options", "diag log %s (developer page)", on ? "on" : "off");
}

void DeveloperPage::OpenLogFolder() {
  const std::wstring folder = perf::LogFolder();
  // The tests run in order, so the handler is tried only on an existing folder. Failure of any of
  // them leads to the same message.
  if (!folder.empty() && IsDirectory(folder) && plat::OpenWithDefaultHandler(folder, "open")) return;
  MessageBoxW(window_, Lang("Options.Developer.NoFolder"), Lang("App.MsgBoxTitle"), MB_OK | MB_ICONINFORMATION);
}

bool DeveloperPage::OnPageMessage(UINT msg, WPARAM wParam, LPARAM, LRESULT& result) {
  if (msg != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return false;
  if (LOWORD(wParam) == kDiagLog) ToggleDiagLog();
  else if (LOWORD(wParam) == kOpenFolder) OpenLogFolder();
  else return false;
  result = 0;
  return true;
}

}  // namespace options
