// Printing a list of files: the browser's and the explorer list's selections and the whole
// navigated list (the grid), at most 100 files a job, in one dialog whose job prints one
// picture a page; the outcome and the skipped files are reported afterwards.
#include <algorithm>
#include <string>
#include <vector>

#include "core/base/archive_path.h"
#include "core/base/perf_log.h"
#include "platform/sys/message_box.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/hooks.h"
#include "viewer/foundation/lang.h"
#include "viewer/output/print_dialog.h"
#include "viewer/output/print_multi.h"
#include "viewer/output/print_preview.h"
#include "viewer/output/print_state.h"
#include "viewer/views/command_entries.h"
#include "viewer/views/views_host.h"

using app::AppContext;

namespace output {

using foundation::Lang;

}  // namespace output

namespace output::printmgr {
namespace {

constexpr size_t kMaxFiles = 100;

// Message boxes and the dialog run their own message loops, so another print command can arrive
// meanwhile. The flag is cleared on each way out of the scope that holds it.
struct InProgress {
  InProgress() { State().inProgress = true; }
  ~InProgress() { State().inProgress = false; }
};

// Outcomes without a case, such as done, cancelled or cancelled in the spooler, show no box.
void OutcomeBox(HWND owner, int outcome) {
  const char* key = nullptr;
  UINT icon = MB_ICONERROR;
  switch (outcome) {
    case kOutcomeNothingDecodable:
      key = "Misc.ImageOpenFailed";
      icon = MB_ICONINFORMATION;
      break;
    case kOutcomeOpenPrinter: key = "Print.ErrOpenPrinter"; break;
    case kOutcomeMargin: key = "Print.ErrMarginTooLarge"; break;
    case kOutcomeSpooler:
    case kOutcomeDraw: key = "Print.ErrPrintFailed"; break;
    case kOutcomeRotateDraw: key = "Print.ErrRotateFailed"; break;
    default: return;
  }
  MessageBoxW(owner, Lang(key), Lang("Print.Title"), icon);
}

}  // namespace

void ShowTooManyRefusal(AppContext& ctx, size_t n, const char* from) {
  perf::Log("print", "multi refused n=%zu max=%zu from=%s", n, kMaxFiles, from);
  std::wstring text = std::wstring(Lang("Print.MultiTooMany")) + L" (" + std::to_wstring(n) + L" / 100)";
  if (std::string(from) == "grid") text += std::wstring(L"\n\n") + Lang("Print.MultiSelectHint");
  MessageBoxW(views::host::Hwnd(ctx), text.c_str(), Lang("Print.Title"), MB_ICONINFORMATION);
}

void RunMultiPrint(AppContext& ctx, std::vector<std::wstring>& paths, const char* from) {
  // Empty paths go first, so they count neither toward the limit nor as pages. The caller's vector
  // is changed here and moved from below.
  paths.erase(std::remove_if(paths.begin(), paths.end(), [](const std::wstring& p) { return p.empty(); }),
              paths.end());
  const size_t n = paths.size();
  if (n == 0) {
    perf::Log("print", "multi begin n=0 from=%s (nothing to print)", from);
    return;
  }
  if (n > kMaxFiles) {
    ShowTooManyRefusal(ctx, n, from);
    return;
  }
  // Runs on each return from here on, including the early one when the viewer window is gone.
  struct Guard {
    ~Guard() {
      ResetMultiState();
      State().sourceFolder.clear();
    }
  } guard;
  // Must come before the fields are filled in, because it clears them; it also ends a worker or
  // printer context still held.
  ResetMultiState();
  MultiPrintState& m = Multi();
  m.active = true;
  m.context = &ctx;
  m.from = from;
  m.paths = std::move(paths);
  m.delayMs = ParseMultiDelay(foundation::HookText(foundation::Hook::PrintMultiDelayMs));
  perf::Log("print", "multi begin n=%zu from=%s", n, from);

  PrintState& s = State();
  // The print source and preview of an earlier print are dropped, so the dialog cannot show or
  // print them for this list.
  s.printSource = vrellcore::ImageData{};
  s.previewImage = vrellcore::ImageData{};
  s.previewLayoutWidth = s.previewLayoutHeight = 0;
  s.sourceFolder = archivepath::ContainingFolder(m.paths.front());
  DeletePrintBitmap();
  DeletePreviewBitmap();
  LoadOptions();
  const std::int32_t copies = s.current.copies;
  // Two or more files start with one copy each. With 3 copies loaded, the count is 1 before the
  // dialog runs and 3 again at the end.
  if (n >= 2) s.current.copies = 1;
  const INT_PTR result = RunPrintDialog(views::host::Hwnd(ctx));
  // The dialog can close while a file is still being decoded; the worker is joined before the
  // images and bitmaps are cleared.
  TeardownMultiJob();
  DeletePreviewBitmap();
  s.previewImage = vrellcore::ImageData{};
  // The list's job runs inside the dialog, so a finished print counts even when it then closed.
  if (result == IDOK || result == IDCANCEL)
    SaveOptions(m.documentCompleted ? DialogEnd::Printed : result == IDOK ? DialogEnd::NotPrinted : DialogEnd::Closed);
  // Put back only after SaveOptions has run with the count the dialog left.
  if (n >= 2) s.current.copies = copies;
  DeletePrintBitmap();
  s.printSource = vrellcore::ImageData{};
  s.previewLayoutWidth = s.previewLayoutHeight = 0;

  // The results are copied out, and the skipped positions turned into paths, before
  // ResetMultiState clears them.
  const int outcome = m.outcome;
  const bool completed = m.documentCompleted;
  std::vector<std::wstring> skipped;
  for (size_t position : m.skipped)
    if (position < m.paths.size()) skipped.push_back(m.paths[position]);
  ResetMultiState();
  const HWND hwnd = views::host::Hwnd(ctx);
  // The viewer window can be destroyed while the dialog is up, and then there is no owner left for
  // the reports.
  if (!IsWindow(hwnd)) return;
  OutcomeBox(hwnd, outcome);
  // Skipped files are listed only for a finished document; after a failure or cancel OutcomeBox
  // alone decides what is shown.
  if (completed && !skipped.empty()) {
    perf::Log("print", "multi report skipped=%zu", skipped.size());
    const std::wstring text = std::wstring(Lang("Print.MultiSkipped")) + L" (" + std::to_wstring(skipped.size()) +
                              L")\n\n" + commands::FormatFileNameList(skipped);
    MessageBoxW(hwnd, text.c_str(), Lang("Print.Title"), MB_ICONWARNING);
  }
}

void PrintFiles(AppContext& ctx, std::vector<std::wstring> paths, const char* from) {
  if (State().inProgress) {
    perf::Log("print", "reentry ignored (print already in progress)");
    return;
  }
  InProgress flag;
  // The pointer is kept in the job state and compared as a string, so it must not be null and must
  // outlive the job, as a literal does.
  RunMultiPrint(ctx, paths, from ? from : "");
}

void PrintWholeList(AppContext& ctx) {
  if (State().inProgress) {
    perf::Log("print", "reentry ignored (print already in progress)");
    return;
  }
  InProgress flag;
  filelist::FileList& list = views::host::FileListOf(ctx);
  const size_t n = list.Count();
  // The list's own count is tested before a path is read, so a huge list is refused at once.
  if (n > kMaxFiles) {
    ShowTooManyRefusal(ctx, n, "grid");
    return;
  }
  std::vector<std::wstring> paths;
  for (size_t i = 0; i < n; ++i) {
    std::wstring path = list.PathAt(i);
    if (!path.empty()) paths.push_back(std::move(path));
  }
  // A single picture prints without a question. For more, No is the default button, so pressing
  // Enter does not start printing the whole list.
  if (paths.size() >= 2) {
    const std::wstring text = std::wstring(Lang("Print.MultiConfirmAll")) + L" (" + std::to_wstring(paths.size()) +
                              L")\n\n" + Lang("Print.MultiSelectHint");
    const HWND frame = views::host::FrameHwnd(ctx);
    const bool framed = views::host::Framed(ctx) && frame && IsWindow(frame);
    const int answer = MessageBoxW(framed ? frame : views::host::Hwnd(ctx), text.c_str(), Lang("Print.Title"),
                                   MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    perf::Log("print", "grid all confirm n=%zu answer=%s", paths.size(), answer == IDYES ? "yes" : "no");
    if (answer != IDYES) return;
  }
  RunMultiPrint(ctx, paths, "grid");
}

}  // namespace output::printmgr
