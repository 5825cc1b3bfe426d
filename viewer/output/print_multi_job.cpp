// The multi-image job inside the print dialog. Everything but the decoding runs on the UI
// thread in the dialog's messages: a 15 ms timer collects the worker's decode, prints one page
// a tick and starts the next decode only after the last copy of the previous image, so one
// full-size picture and one print bitmap exist at a time.
#include "viewer/output/print_multi.h"

#include <algorithm>
#include <chrono>
#include <cwctype>
#include <string>

#include "core/base/perf_log.h"
#include "core/decode/decode_context.h"
#include "core/decode/source.h"
#include "platform/print/print.h"
#include "platform/win/last_error.h"
#include "platform/window/dialog.h"
#include "platform/window/modal_wait.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/lang.h"
#include "viewer/output/print_current.h"
#include "viewer/output/print_dialog.h"
#include "viewer/output/print_job.h"
#include "viewer/output/print_layout.h"
#include "viewer/output/print_preview.h"
#include "viewer/output/print_state.h"
#include "viewer/output/slideshow.h"
#include "viewer/views/views_host.h"

using app::AppContext;

namespace output {

using foundation::Lang;

}  // namespace output

namespace output::printmgr {
namespace {

// The position as logs show it, counted from 1. After the last of 3 files position is 3, and the
// cap keeps this at 3 instead of 4.
size_t Shown(const MultiPrintState& m) { return std::min(m.position + 1, m.paths.size()); }

std::wstring ShortPath(const std::wstring& path, const char*& prefix) { return ShortPathForLog(path, prefix); }

// Uses the paper size StartMultiJob read from the printer context, so it gives a valid layout only
// after that.
PageLayout LayoutFor(std::uint32_t width, std::uint32_t height) {
  const MultiPrintState& m = Multi();
  const PrintOptions& o = State().current;
  return ComputePageLayout(width, height, o.rotate, o.fit, o.scalePercent, m.paperWidth, m.paperHeight, o.marginLeft,
                           o.marginTop, o.marginRight, o.marginBottom);
}

// Returning TRUE goes on with the enumeration. Windows already hidden or disabled are passed over,
// so ReenableOwnedWindows never enables one that this job did not disable.
BOOL DisableOwnedWindowsProc(HWND window, LPARAM param) {
  const auto* data = reinterpret_cast<std::pair<HWND, HWND>*>(param);  // owner, dialog
  if (window == data->second || GetWindow(window, GW_OWNER) != data->first) return TRUE;
  if (!IsWindowVisible(window) || !IsWindowEnabled(window)) return TRUE;
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  std::wstring cls(name);
  for (auto& c : cls) c = static_cast<wchar_t>(std::towlower(c));
  // #32770 is the window class of standard dialogs and message boxes; these stay enabled.
  if (cls == L"#32770") return TRUE;
  EnableWindow(window, FALSE);
  Multi().disabledWindows.push_back(window);
  return TRUE;
}

void SetControlsEnabled(HWND dialog, bool enabled) {
  for (int id : {kPrinterCombo, kPropertiesButton, kRotateCheck, kFitCheck, kResetButton, IDOK})
    EnableWindow(GetDlgItem(dialog, id), enabled ? TRUE : FALSE);
  // This range holds the number edits and the up-down control beside each of them.
  for (int id = 2517; id <= 2528; ++id)
    if (HWND w = GetDlgItem(dialog, id)) EnableWindow(w, enabled ? TRUE : FALSE);
}

// The memory context lets go of the print bitmap before the bitmap is deleted: a memory
// context has no bitmap of its own to select back, so it is replaced by a fresh one.
void ReleasePrintBitmapFromMemoryDc();

}  // namespace

MultiPrintState& Multi() {
  static MultiPrintState state;
  return state;
}

// False while the dialog only shows its preview; running is set once Print has been pressed.
bool IsPrintJobRunning() { return Multi().active && Multi().running; }

int ParseMultiDelay(const char* text) {
  if (!text) return 0;
  const size_t n = std::char_traits<char>::length(text);
  // At most 15 digits keep the sum below far within long long, so the clamp can wait until the
  // end: "25000" gives 10000, "-5" and "12a" give 0.
  if (n < 1 || n > 15) return 0;
  long long value = 0;
  bool negative = false;
  size_t i = 0;
  if (text[0] == '-' || text[0] == '+') {
    negative = text[0] == '-';
    i = 1;
  }
  if (i >= n) return 0;
  for (; i < n; ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    value = value * 10 + (text[i] - '0');
  }
  if (negative) return 0;
  return static_cast<int>(std::min<long long>(value, 10000));
}

void UpdateMultiTitle(HWND dialog, bool withPosition) {
  const MultiPrintState& m = Multi();
  const size_t n = m.paths.size();
  // A single file leaves the dialog's title as it is. With 5 files at position 2 the text ends in
  // "(3/5)", or "(5)" without the position.
  if (n < 2 || m.dialogDestroyed) return;
  std::wstring title = std::wstring(Lang("Print.MultiTitle")) + L" (";
  if (withPosition) title += std::to_wstring(std::min(n, m.position + 1)) + L"/";
  title += std::to_wstring(n) + L")";
  SetWindowTextW(dialog, title.c_str());
}

// Runs on the worker and writes its results into the task alone. The UI thread reads them after
// done is set.
void DecodeTask::Run() {
  // Sleeps in slices of at most 50 ms, so a cancel is noticed soon: 120 ms becomes 50, 50 and 20.
  for (int elapsed = 0; elapsed < delayMs; elapsed += 50) {
    if (vrellcore::IsCancelled(&token)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(50, delayMs - elapsed)));
  }
  if (!vrellcore::IsCancelled(&token)) {
    vrellcore::DecodeThreadContext& dc = vrellcore::ThreadDecodeContext();
    try {
      dc.colorMode = vrellcore::SrgbArtifact;
      dc.stashedIcc.clear();
      stats.decoder = "wic";
      ok = vrellcore::LoadImageFromPath(path, 0, 0, vrellcore::ScaleMode::Cover, image, &stats, &token, listIndex,
                                        nullptr) &&
           image.IsValid();
      if (ok) {
        // Turned upright before the preview is copied from it, so both have the same orientation
        // and the layout gets the upright sides.
        image.ApplyOrientation();
        if (wantPreview) {
          preview = image;
          preview.DownscaleToMaxSide(1024);
        }
      }
      dc.colorMode = vrellcore::ToTarget;
      dc.stashedIcc.clear();
    } catch (...) {
      // An exception leaving a thread function would end the process. Here it becomes a failed
      // decode, which OnMultiTick records as a skipped file.
      ok = false;
      image = preview = vrellcore::ImageData{};
      vrellcore::ResetThreadColorDeferral();
    }
  }
  // Set last and on every path, cancelled and failed ones too, because OnMultiTick and
  // TeardownMultiJob wait for it.
  done.store(true);
}

// Needs position to be below the number of paths. The result is picked up by a later OnMultiTick.
void StartDecodeTask(HWND dialog) {
  MultiPrintState& m = Multi();
  auto task = std::make_shared<DecodeTask>();
  task->path = m.paths[m.position];
  task->listIndex = m.context ? views::host::FileListOf(*m.context).IndexOf(task->path) : -1;
  // Asked for until one has been made, so when the first file fails the next one supplies the
  // preview.
  task->wantPreview = !m.previewMade;
  task->delayMs = m.running ? m.delayMs : 0;
  // The token gets the counter and its starting value; CancelDecodeTask adds one, and from then on
  // the two differ.
  task->token.supersedeCounter = &task->cancelCounter;
  task->token.supersedeStart = task->cancelCounter.load();
  // Assigning to a std::thread that is still joinable terminates the process.
  if (m.worker.joinable()) m.worker.join();
  m.task = task;
  try {
    // The lambda holds its own share of the task, so the task outlives m.task being moved or reset
    // while the worker runs.
    m.worker = std::thread([task] { task->Run(); });
  } catch (...) {
    // When no thread can be started the task counts as finished and failed, so the next tick skips
    // the file instead of waiting for ever.
    task->ok = false;
    task->done.store(true);
  }
  if (m.running) UpdateMultiTitle(dialog, true);
}

// Only signals and does not wait; the worker is joined elsewhere.
void CancelDecodeTask() {
  MultiPrintState& m = Multi();
  if (m.task) m.task->cancelCounter.fetch_add(1);
}

// One step a tick: collect a finished decode, then end the job, print one page or start the next
// decode.
void OnMultiTick(HWND dialog) {
  MultiPrintState& m = Multi();
  if (!m.active || m.stopped || m.busy || m.dialogDestroyed) return;
  // A timer message handled inside one of the calls below would come back here; the nested tick
  // then returns at once.
  m.busy = true;
  struct Busy {
    bool& b;
    ~Busy() { b = false; }
  } busy{m.busy};
  PrintState& s = State();
  const size_t n = m.paths.size();
  if (m.task) {
    if (!m.task->done.load()) return;
    if (m.worker.joinable()) m.worker.join();
    // Moving the task out empties m.task, so its result is collected once and the next decode can
    // start.
    std::shared_ptr<DecodeTask> task = std::move(m.task);
    // After a cancel the result is dropped, and the branch below ends the job.
    if (!m.cancelRequested) {
      const char* prefix = "";
      const std::wstring shortPath = ShortPath(task->path, prefix);
      if (task->ok) {
        // PrintNextPage reuses an existing print bitmap, so the previous one must go before the
        // new source arrives.
        DeletePrintBitmap();
        s.printSource = std::move(task->image);
        m.imageReady = true;
        m.decoderTag = task->stats.decoder ? task->stats.decoder : "";
        m.copiesDone = 0;
        if (!m.previewMade) {
          s.previewImage = std::move(task->preview);
          s.previewLayoutWidth = s.printSource.width;
          s.previewLayoutHeight = s.printSource.height;
          DeletePreviewBitmap();
          EnsurePreviewBitmap();
          m.previewMade = true;
          InvalidateRect(GetDlgItem(dialog, kPreviewControl), nullptr, TRUE);
          perf::Log("print", "multi first %zu/%zu %ux%u [%s] %s%ls", m.position + 1, n, s.printSource.width,
                    s.printSource.height, m.decoderTag, prefix, shortPath.c_str());
        }
      } else {
        // The position moves on, and the code below starts the next decode in this same tick.
        m.skipped.push_back(m.position);
        perf::Log("print", "multi skip %zu/%zu decode-fail %s%ls", m.position + 1, n, prefix, shortPath.c_str());
        ++m.position;
      }
    }
  }
  if (m.cancelRequested) {
    FinishMultiJob(dialog, kOutcomeCancelled, nullptr);
  } else if (m.imageReady) {
    // Before Print is pressed the first decoded picture is all that is needed, so the timer stops;
    // StartMultiJob sets it again.
    if (m.running) PrintNextPage(dialog);
    else KillTimer(dialog, kMultiTimer);
  } else if (m.position < n) {
    StartDecodeTask(dialog);
  } else {
    // Past the last file the job is done if at least one picture was printed. If all 3 of 3 files
    // failed, or Print was never pressed, nothing could be decoded.
    FinishMultiJob(dialog, m.running && m.imagesPrinted > 0 ? kOutcomeDone : kOutcomeNothingDecodable, nullptr);
  }
}

void StartMultiJob(HWND dialog) {
  MultiPrintState& m = Multi();
  if (m.running || m.stopped) return;
  // Held through the whole start, so a tick that arrives during the printer calls does nothing.
  m.busy = true;
  struct Busy {
    bool& b;
    ~Busy() { b = false; }
  } busy{m.busy};
  const PrintOptions& o = State().current;
  m.started = m.running = true;
  m.copiesPerImage = std::max(1, o.copies);
  // The focus moves to the preview first, because a control that is disabled while it has the
  // focus keeps it and the keyboard stops working.
  SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, kPreviewControl)), TRUE);
  SetControlsEnabled(dialog, false);
  SetDlgItemTextW(dialog, IDCANCEL, Lang("Common.Cancel"));
  if (m.context) {
    AppContext& ctx = *m.context;
    const HWND frame = views::host::FrameHwnd(ctx);
    const bool framed = views::host::Framed(ctx) && frame && IsWindow(frame);
    std::pair<HWND, HWND> data{framed ? frame : views::host::Hwnd(ctx), dialog};
    EnumThreadWindows(GetCurrentThreadId(), &DisableOwnedWindowsProc, reinterpret_cast<LPARAM>(&data));
  }
  UpdateMultiTitle(dialog, true);
  perf::Log("print", "multi start images=%zu copies=%d fit=%d rotate=%d scale=%d margins=%d/%d/%d/%d locked=%zu from=%s",
            m.paths.size(), m.copiesPerImage, o.fit ? 1 : 0, o.rotate ? 1 : 0, o.scalePercent, o.marginLeft,
            o.marginTop, o.marginRight, o.marginBottom, m.disabledWindows.size(), m.from);
  m.printerDc = OpenPrinterContext();
  if (!m.printerDc) {
    m.error = GetLastError();
    FinishMultiJob(dialog, kOutcomeOpenPrinter, "openprinter");
    return;
  }
  m.dpiX = GetDeviceCaps(m.printerDc, LOGPIXELSX);
  m.dpiY = GetDeviceCaps(m.printerDc, LOGPIXELSY);
  const int physicalWidth = GetDeviceCaps(m.printerDc, PHYSICALWIDTH);
  const int physicalHeight = GetDeviceCaps(m.printerDc, PHYSICALHEIGHT);
  m.offsetX = GetDeviceCaps(m.printerDc, PHYSICALOFFSETX);
  m.offsetY = GetDeviceCaps(m.printerDc, PHYSICALOFFSETY);
  // The known paper size is the fallback; PaperFromDevice replaces a side only when its resolution
  // is at least 1.
  m.paperWidth = State().paperWidthMm;
  m.paperHeight = State().paperHeightMm;
  PaperFromDevice(physicalWidth, physicalHeight, m.dpiX, m.dpiY, m.paperWidth, m.paperHeight);
  // For a picture that is not empty, validity depends on the area alone, so 1 × 1 tests the
  // margins before a document is opened. Margins of 110 and 100 on paper 210 wide leave 0 and
  // fail.
  if (!LayoutFor(1, 1).valid) {
    FinishMultiJob(dialog, kOutcomeMargin, "margin");
    return;
  }
  // The first field is the structure's own size, 40 bytes with 64-bit pointers.
  const DOCINFOW doc{40, L"Pellavo", nullptr, nullptr, 0};
  // Cleared so that an old error is not read as this call's and taken for a cancel.
  SetLastError(0);
  const int job = StartDocW(m.printerDc, &doc);
  m.error = GetLastError();
  // Recorded before the check for a destroyed dialog, so TeardownMultiJob knows there is a
  // document to abort.
  if (job > 0) m.documentStarted = true;
  if (m.dialogDestroyed) return;
  if (job > 0) {
    m.memoryDc = CreateCompatibleDC(m.printerDc);
    SetStretchBltMode(m.printerDc, HALFTONE);
    perf::Log("print", "multi doc dpi=%d paper=%.1fx%.1f", m.dpiX, m.paperWidth, m.paperHeight);
    // Cancel may have been pressed while StartDocW ran; the job then ends here without waiting for
    // a tick.
    if (m.cancelRequested) FinishMultiJob(dialog, kOutcomeCancelled, nullptr);
    else SetTimer(dialog, kMultiTimer, 15, nullptr);
  } else {
    FinishMultiJob(dialog, IsCancelError(m.error) ? kOutcomeSpoolerCancelled : kOutcomeSpooler, "startdoc");
  }
}

// Prints one copy of the current picture. The bitmap is made for the first copy and stays selected
// in the memory context for the others.
void PrintNextPage(HWND dialog) {
  MultiPrintState& m = Multi();
  PrintState& s = State();
  const size_t n = m.paths.size();
  if (m.copiesDone == 0) {
    if (!s.printBitmap) s.printBitmap = TakePrintBitmap(s.printSource, s.printWidth, s.printHeight);
    // Frees the decoded picture even when no bitmap came of it; the sizes needed from here on are
    // in the print state.
    s.printSource = vrellcore::ImageData{};
    if (!s.printBitmap) {
      const char* prefix = "";
      const std::wstring shortPath = ShortPath(m.paths[m.position], prefix);
      perf::Log("print", "multi skip %zu/%zu dib-fail %s%ls", m.position + 1, n, prefix, shortPath.c_str());
      m.skipped.push_back(m.position);
      ++m.position;
      // No page was started, so the next tick simply goes on with the following file.
      m.imageReady = false;
      return;
    }
    SelectObject(m.memoryDc, s.printBitmap);
    UpdateMultiTitle(dialog, true);
  }
  const PageLayout layout =
      LayoutFor(static_cast<std::uint32_t>(s.printWidth), static_cast<std::uint32_t>(s.printHeight));
  if (!layout.valid) {
    FinishMultiJob(dialog, kOutcomeMargin, "margin");
    return;
  }
  const DevicePlacement place = PlaceOnDevice(layout, m.dpiX, m.dpiY, m.offsetX, m.offsetY);
  SetLastError(0);
  if (StartPage(m.printerDc) <= 0) {
    m.error = GetLastError();
    // If the dialog was destroyed during the call, the printer context is left to
    // TeardownMultiJob, which aborts the document; the same holds for the checks below.
    if (!m.dialogDestroyed)
      FinishMultiJob(dialog, IsCancelError(m.error) ? kOutcomeSpoolerCancelled : kOutcomeSpooler, "startpage");
    return;
  }
  if (m.dialogDestroyed) return;
  const bool drawn = DrawClipped(m.printerDc, m.memoryDc, place.clip, place.x, place.y, place.width, place.height);
  if (m.dialogDestroyed) return;
  SetLastError(0);
  // The page is ended even when drawing failed, and the failed drawing is reported before an error
  // from here.
  const int ended = EndPage(m.printerDc);
  m.error = GetLastError();
  if (m.dialogDestroyed) return;
  const bool rotate = State().current.rotate;
  if (!drawn) {
    FinishMultiJob(dialog, rotate ? kOutcomeRotateDraw : kOutcomeDraw, rotate ? "rotate-draw" : "draw");
    return;
  }
  if (ended <= 0) {
    FinishMultiJob(dialog, IsCancelError(m.error) ? kOutcomeSpoolerCancelled : kOutcomeSpooler, "endpage");
    return;
  }
  ++m.pagesPrinted;
  if (m.copiesDone == 0)
    perf::Log("print", "multi place %zu/%zu img=%.2f,%.2f %.2fx%.2f area=%.2f,%.2f %.2fx%.2f", m.position + 1, n,
              layout.imageX, layout.imageY, layout.imageWidth, layout.imageHeight, layout.areaX, layout.areaY,
              layout.areaWidth, layout.areaHeight);
  perf::Log("print", "multi page %d image=%zu/%zu copy=%d/%d", m.pagesPrinted, m.position + 1, n, m.copiesDone + 1,
            m.copiesPerImage);
  // With 2 copies the first page leaves copiesDone at 1 and the same bitmap is used again; the
  // second page moves on to the next file.
  if (++m.copiesDone >= m.copiesPerImage) {
    const char* prefix = "";
    const std::wstring shortPath = ShortPath(m.paths[m.position], prefix);
    perf::Log("print", "multi image %zu/%zu %dx%d [%s] pages=%d %s%ls", m.position + 1, n, s.printWidth, s.printHeight,
              m.decoderTag, m.copiesPerImage, prefix, shortPath.c_str());
    // Must come before the deletion, since a bitmap still selected into a context cannot be
    // deleted.
    ReleasePrintBitmapFromMemoryDc();
    DeletePrintBitmap();
    ++m.imagesPrinted;
    ++m.position;
    m.imageReady = false;
    m.copiesDone = 0;
  }
}

namespace {
void ReleasePrintBitmapFromMemoryDc() {
  MultiPrintState& m = Multi();
  if (!m.memoryDc) return;
  DeleteDC(m.memoryDc);
  m.memoryDc = m.printerDc ? CreateCompatibleDC(m.printerDc) : nullptr;
}
}  // namespace

// Called only after the document was ended or aborted, because both need the printer context.
// Handles are set to null, so a second call does nothing to them.
void ReleaseJobGdi() {
  MultiPrintState& m = Multi();
  if (m.memoryDc) DeleteDC(m.memoryDc);  // before the print bitmap it may still hold
  m.memoryDc = nullptr;
  if (m.printerDc) DeleteDC(m.printerDc);
  m.printerDc = nullptr;
  DeletePrintBitmap();
}

void ReenableOwnedWindows() {
  MultiPrintState& m = Multi();
  // A window may have been destroyed while the job ran.
  for (HWND w : m.disabledWindows)
    if (IsWindow(w)) EnableWindow(w, TRUE);
  m.disabledWindows.clear();
}

// Ends the job for each outcome reached while the dialog lives: the document is closed first, then
// its drawing objects are released, then the dialog ends.
void FinishMultiJob(HWND dialog, int outcome, const char* step) {
  MultiPrintState& m = Multi();
  // Set first, so further ticks return at once.
  m.stopped = true;
  KillTimer(dialog, kMultiTimer);
  CancelDecodeTask();
  if (m.documentStarted) {
    // Only a finished list is handed to the spooler with EndDoc; any other outcome aborts the
    // document. A failing EndDoc turns done into a spooler outcome and leaves documentCompleted
    // false.
    if (outcome == kOutcomeDone) {
      SetLastError(0);
      if (EndDoc(m.printerDc) > 0) {
        m.documentCompleted = true;
      } else {
        m.error = GetLastError();
        outcome = IsCancelError(m.error) ? kOutcomeSpoolerCancelled : kOutcomeSpooler;
        step = "enddoc";
      }
    } else {
      AbortDoc(m.printerDc);
    }
    m.documentStarted = false;
  }
  ReleaseJobGdi();
  State().printSource = vrellcore::ImageData{};
  m.imageReady = false;
  m.outcome = outcome;
  m.step = step ? step : "";
  const size_t n = m.paths.size();
  switch (outcome) {
    case kOutcomeDone:
      perf::Log("print", "multi done images=%zu/%zu pages=%d copies=%d skipped=%zu", m.imagesPrinted, n,
                m.pagesPrinted, m.copiesPerImage, m.skipped.size());
      break;
    case kOutcomeCancelled:
      perf::Log("print", "multi cancelled at %zu/%zu pages=%d (document aborted)", Shown(m), n, m.pagesPrinted);
      break;
    case kOutcomeNothingDecodable: perf::Log("print", "multi nothing decodable n=%zu", n); break;
    default:
      perf::Log("print", "multi abort %s err=%lu image=%zu/%zu pages=%d%s", m.step, static_cast<unsigned long>(m.error),
                Shown(m), n, m.pagesPrinted, outcome == kOutcomeSpoolerCancelled ? " (cancelled by user)" : "");
      break;
  }
  m.running = false;
  ReenableOwnedWindows();
  // IDOK means that Print was pressed, not that it worked; the caller reads outcome and
  // documentCompleted for that.
  if (!m.dialogDestroyed && IsWindow(dialog)) EndDialog(dialog, m.started ? IDOK : IDCANCEL);
}

// While the job runs this only leaves a request, and the next tick ends the job. Otherwise it
// stops the preview decode and returns false so the dialog can close.
bool OnMultiCancel(HWND dialog) {
  MultiPrintState& m = Multi();
  if (m.running) {
    if (m.cancelRequested) return true;
    m.cancelRequested = true;
    CancelDecodeTask();
    SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, kPreviewControl)), TRUE);
    EnableWindow(GetDlgItem(dialog, IDCANCEL), FALSE);
    perf::Log("print", "multi cancel requested at %zu/%zu pages=%d", Shown(m), m.paths.size(), m.pagesPrinted);
    return true;
  }
  // The job has already been stopped and its end is under way, so there is nothing more to cancel.
  if (m.stopped) return true;
  m.stopped = true;
  CancelDecodeTask();
  KillTimer(dialog, kMultiTimer);
  return false;
}

// Only marks the job and signals the worker. Printer calls may still be on the stack, so the
// context is released later by TeardownMultiJob.
void OnMultiDestroy(HWND dialog) {
  MultiPrintState& m = Multi();
  KillTimer(dialog, kPreviewTimer);
  KillTimer(dialog, kMultiTimer);
  m.stopped = true;
  m.dialogDestroyed = true;
  if (m.running || m.task) {
    m.cancelRequested = true;
    CancelDecodeTask();
  }
  if (m.running) m.outcome = kOutcomeDialogDestroyed;
}

// Runs after the dialog and again from ResetMultiState; a repeated call finds no worker and no
// handles left.
void TeardownMultiJob() {
  MultiPrintState& m = Multi();
  if (m.worker.joinable()) {
    CancelDecodeTask();
    std::shared_ptr<DecodeTask> task = m.task;
    // Waits while serving sent messages, so a worker that sends one to this thread is not blocked
    // by the join.
    if (task) plat::WaitServingSentMessages([&] { return task->done.load(); });
    m.worker.join();
  }
  m.task.reset();
  // FinishMultiJob clears the context, so one still held here belongs to a job whose dialog was
  // destroyed before it could finish.
  if (m.printerDc) {
    if (m.documentStarted) AbortDoc(m.printerDc);
    m.documentStarted = false;
    perf::Log("print", "multi aborted (dialog destroyed) at %zu/%zu pages=%d", Shown(m), m.paths.size(),
              m.pagesPrinted);
  }
  ReleaseJobGdi();
  ReenableOwnedWindows();
  m.running = false;
}

void ResetMultiState() {
  // Must come first: it needs the worker, task, contexts and disabled windows that the job still
  // holds.
  TeardownMultiJob();
  MultiPrintState& m = Multi();
  m.active = false;
  m.context = nullptr;
  m.from = "";
  m.paths.clear();
  m.skipped.clear();
  m.position = 0;
  m.imageReady = m.previewMade = false;
  m.decoderTag = "";
  m.copiesDone = 0;
  m.copiesPerImage = 1;
  m.started = m.running = m.cancelRequested = m.stopped = m.busy = m.dialogDestroyed = m.documentCompleted = false;
  m.outcome = kOutcomeNone;
  m.step = "";
  m.error = 0;
  m.pagesPrinted = 0;
  m.imagesPrinted = 0;
  m.documentStarted = false;
  m.dpiX = m.dpiY = m.offsetX = m.offsetY = 0;
  m.paperWidth = m.paperHeight = 0;
  m.delayMs = 0;
  m.disabledWindows.clear();
}

}  // namespace output::printmgr
