// The batch run as the dialog starts, shows and stops it: the job handed to a batch thread,
// the log pane and the progress bar written by the workers through sent messages, the
// controls disabled for the run, and the stop that waits for the thread while serving the
// messages its workers send.
#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "core/base/perf_log.h"
#include "platform/text/text.h"
#include "platform/window/dialog.h"
#include "platform/window/progress_bar.h"
#include "viewer/foundation/lang.h"
#include "viewer/output/batch_run.h"
#include "viewer/output/convert_dialog.h"
#include "viewer/output/convert_dialog_util.h"
#include "viewer/output/convert_options.h"
#include "viewer/output/convert_queue.h"

namespace output {

using foundation::Lang;

}  // namespace output

namespace output::convertdialog {
namespace {

// The log pane and the bar of the dialog a run belongs to; the workers send to them, which
// waits until the UI thread has handled each message.
class DialogSink : public BatchSink {
 public:
  explicit DialogSink(HWND dlg) : log_(GetDlgItem(dlg, kLogPane)), bar_(GetDlgItem(dlg, kProgress)) {}
  void Append(const std::wstring& text) override { AppendTo(log_, text); }
  void Progress(int done) override {
    if (IsWindow(bar_)) SendMessageW(bar_, PBM_SETPOS, static_cast<WPARAM>(done), 0);
  }
  static void AppendTo(HWND log, const std::wstring& text) {
    if (!log || !IsWindow(log)) return;
    const int end = GetWindowTextLengthW(log);
    SendMessageW(log, EM_SETSEL, static_cast<WPARAM>(end), end);
    const std::wstring line = text + L"\r\n";
    SendMessageW(log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(line.c_str()));
  }

 private:
  HWND log_;
  HWND bar_;
};

struct BatchThread {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> ended;
};

BatchThread& Thread() {
  static BatchThread t;
  return t;
}

void JoinEnded() {
  BatchThread& t = Thread();
  if (t.thread.joinable()) t.thread.join();
  t.thread = std::thread();
  t.ended.reset();
}

void RunJob(BatchJob job, HWND dlg, std::shared_ptr<std::atomic<bool>> ended) {
  // Nothing may leave the thread: a failure of the run itself ends it like a finished run.
  try {
    DialogSink sink(dlg);
    BatchThreadMain(job, sink);
  } catch (const std::exception& e) {
    perf::Log("convert", "batch thread failed: %s", e.what());
    BatchRunning().store(false);
  } catch (...) {
    perf::Log("convert", "batch thread failed");
    BatchRunning().store(false);
  }
  PostMessageW(dlg, kMsgBatchDone, 0, 0);
  ended->store(true);
}

}  // namespace

void AppendLog(HWND dlg, const std::wstring& text) { DialogSink::AppendTo(GetDlgItem(dlg, kLogPane), text); }

void SetRunControlsEnabled(HWND dlg, bool enabled) {
  for (int id : RunDisabledControls()) EnableControl(dlg, id, enabled);
}

void StartBatch(HWND dlg) {
  if (BatchRunning().load()) return;
  ReadOptions(dlg);
  DialogSink sink(dlg);
  BatchJob job;
  if (!PrepareBatch(BatchQueue().paths, BatchConvertOptions(), sink, job)) return;
  SetRunControlsEnabled(dlg, false);
  SendDlgItemMessageW(dlg, kProgress, PBM_SETRANGE32, 0, job.files);
  SendDlgItemMessageW(dlg, kProgress, PBM_SETPOS, 0, 0);
  JoinEnded();  // a thread of an earlier run has finished: the running flag was clear
  auto ended = std::make_shared<std::atomic<bool>>(false);
  try {
    Thread().thread = std::thread(RunJob, std::move(job), dlg, ended);
    Thread().ended = ended;
  } catch (const std::exception& e) {
    // No thread: the run never began; the dialog is as before it.
    BatchRunning().store(false);
    SetRunControlsEnabled(dlg, true);
    UpdateOptionEnables(dlg);
    UpdateRenameEnables(dlg);
    AppendLog(dlg, std::wstring(Lang("Convert.ErrException")) + L": " + plat::Utf8ToWide(e.what()));
    perf::Log("convert", "batch thread not started: %s", e.what());
  }
}

void StopAndJoinBatch() {
  BatchStopFlag().store(true);
  BatchThread& t = Thread();
  if (!t.thread.joinable()) return;
  const auto started = std::chrono::steady_clock::now();
  std::shared_ptr<std::atomic<bool>> ended = t.ended;
  if (ended) plat::WaitServingSentMessages([&] { return ended->load(); });
  JoinEnded();
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  if (ms > 1.0) perf::Log("convert", "shutdown join %.0fms (cancelled)", ms);
}

void OnBatchDone(HWND dlg) {
  SetRunControlsEnabled(dlg, true);
  UpdateOptionEnables(dlg);
  UpdateRenameEnables(dlg);
}

}  // namespace output::convertdialog
