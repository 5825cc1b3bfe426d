// A recording template dialog for the rename prompt: the procedure gets WM_INITDIALOG with the
// record, the name field keeps its text and selection, and PELLAVO_TEST_DIALOG_ANSWER answers
// ("ok:<text>" types the text and presses OK, "cancel" presses Cancel).
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/text/text.h"
#include "platform/window/dialog_box.h"
#include "tests/commands/fileops/fileops_fixture.h"

namespace fileopstest {
DialogRecord& Dialog() {
  static DialogRecord record;
  return record;
}
}  // namespace fileopstest

namespace {
LRESULT Plain(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }
// A message-only window stands in for the dialog, so its user data holds the record.
HWND MakeDialogWindow() {
  static const ATOM atom = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Plain;
    wc.lpszClassName = L"FileOpsTestDialog";
    return RegisterClassExW(&wc);
  }();
  (void)atom;
  return CreateWindowExW(0, L"FileOpsTestDialog", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
}
}  // namespace

INT_PTR DialogBoxIndirectParamW(HINSTANCE, const DLGTEMPLATE* tmpl, HWND, DLGPROC proc, LPARAM param) {
  auto& d = fileopstest::Dialog();
  d = fileopstest::DialogRecord{};
  d.shown = true;
  d.itemCount = tmpl ? tmpl->cdit : 0;
  d.ended = -1;
  const HWND kDialog = MakeDialogWindow();
  proc(kDialog, WM_INITDIALOG, 0, param);
  const char* a = std::getenv("PELLAVO_TEST_DIALOG_ANSWER");
  const std::string answer = a ? a : "cancel";
  if (answer.rfind("ok:", 0) == 0) {
    d.fieldText = plat::Utf8ToWide(answer.substr(3));
    proc(kDialog, WM_COMMAND, 1, 0);
  } else {
    proc(kDialog, WM_COMMAND, 2, 0);
  }
  DestroyWindow(kDialog);
  return d.ended;
}
BOOL EndDialog(HWND, INT_PTR result) {
  fileopstest::Dialog().ended = result;
  return TRUE;
}
HWND GetDlgItem(HWND, int) { return nullptr; }
BOOL SetDlgItemTextW(HWND, int id, LPCWSTR text) {
  if (id == 101) fileopstest::Dialog().fieldText = text ? text : L"";
  return TRUE;
}
UINT GetDlgItemTextW(HWND, int id, LPWSTR buffer, int maxCount) {
  const std::wstring& t = fileopstest::Dialog().fieldText;
  if (id != 101 || !buffer || maxCount <= 0) return 0;
  const std::size_t n = std::min<std::size_t>(t.size(), static_cast<std::size_t>(maxCount - 1));
  t.copy(buffer, n);
  buffer[n] = 0;
  return static_cast<UINT>(n);
}
LRESULT SendDlgItemMessageW(HWND, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (id == 101 && msg == EM_SETSEL) {
    fileopstest::Dialog().selStart = static_cast<long>(wParam);
    fileopstest::Dialog().selEnd = static_cast<long>(lParam);
  }
  return 0;
}
