#pragma once
// The multi-image job that runs inside the print dialog: the first file decoded for the
// preview, then after Print one spooler document in which every listed file, decoded one at a
// time on a worker, gets a page a copy; Cancel, failures and skipped files end or mark it.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/decode/cancel.h"
#include "core/decode/image_data.h"
#include "platform/window/window.h"

namespace app {
struct AppContext;
}  // namespace app

namespace output::printmgr {

enum OutcomeCode : std::int32_t {
  kOutcomeNone = 0,
  kOutcomeDone = 1,
  kOutcomeCancelled = 2,
  kOutcomeNothingDecodable = 3,
  kOutcomeOpenPrinter = 4,
  kOutcomeMargin = 5,
  kOutcomeSpooler = 6,
  kOutcomeSpoolerCancelled = 7,
  kOutcomeDraw = 8,
  kOutcomeRotateDraw = 9,
  kOutcomeDialogDestroyed = 10,
};

constexpr UINT_PTR kMultiTimer = 2;

struct DecodeTask {
  std::wstring path;
  int listIndex = -1;
  bool wantPreview = false;
  int delayMs = 0;
  std::atomic<std::uint64_t> cancelCounter{0};
  vrellcore::CancelToken token;
  vrellcore::ImageData image;    // upright
  vrellcore::ImageData preview;  // at most 1024 pixels on its longer side
  vrellcore::DecodeStats stats;
  bool ok = false;
  std::atomic<bool> done{false};

  void Run();
};

struct MultiPrintState {
  bool active = false;
  app::AppContext* context = nullptr;
  const char* from = "";
  std::vector<std::wstring> paths;
  std::vector<size_t> skipped;
  size_t position = 0;
  bool imageReady = false;
  bool previewMade = false;
  const char* decoderTag = "";
  std::int32_t copiesDone = 0;
  std::int32_t copiesPerImage = 1;
  bool started = false;
  bool running = false;
  bool cancelRequested = false;
  bool stopped = false;
  bool busy = false;
  bool dialogDestroyed = false;
  bool documentCompleted = false;
  std::int32_t outcome = kOutcomeNone;
  const char* step = "";
  std::uint32_t error = 0;
  std::int32_t pagesPrinted = 0;
  size_t imagesPrinted = 0;
  HDC printerDc = nullptr;
  HDC memoryDc = nullptr;  // holds the print bitmap of the image being printed
  bool documentStarted = false;
  std::int32_t dpiX = 0, dpiY = 0, offsetX = 0, offsetY = 0;
  double paperWidth = 0, paperHeight = 0;
  std::int32_t delayMs = 0;
  std::thread worker;
  std::shared_ptr<DecodeTask> task;
  std::vector<HWND> disabledWindows;
};

MultiPrintState& Multi();

void UpdateMultiTitle(HWND dialog, bool withPosition);
void StartDecodeTask(HWND dialog);
void CancelDecodeTask();
void OnMultiTick(HWND dialog);
void StartMultiJob(HWND dialog);
void PrintNextPage(HWND dialog);
void FinishMultiJob(HWND dialog, int outcome, const char* step);
// Cancel pressed in multi mode; true when the dialog stays open.
bool OnMultiCancel(HWND dialog);
void OnMultiDestroy(HWND dialog);
void TeardownMultiJob();
void ResetMultiState();
void ReleaseJobGdi();
void ReenableOwnedWindows();

// The test delay of PELLAVO_PRINT_MULTI_DELAY_MS: 1 to 15 characters read as a decimal number
// clamped to 0..10000; 0 otherwise.
int ParseMultiDelay(const char* text);

// The list entry points: at most 100 files a job, in one dialog.
void PrintFiles(app::AppContext& ctx, std::vector<std::wstring> paths, const char* from);
void PrintWholeList(app::AppContext& ctx);
void ShowTooManyRefusal(app::AppContext& ctx, size_t n, const char* from);
void RunMultiPrint(app::AppContext& ctx, std::vector<std::wstring>& paths, const char* from);

}  // namespace output::printmgr
