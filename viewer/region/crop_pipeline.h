#pragma once
// The crop pipeline behind the region tool's copy and save and the copy-image command: the
// press's admission, the job on its one worker thread, the result's delivery and the progress
// toast of a slow job.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/types.h"
#include "viewer/region/crop_types.h"
#include "viewer/region/region_search.h"

namespace app {
struct AppContext;
}  // namespace app

namespace region::search {

// The worker's process-wide state beside the region record: the busy job id (0 idle), the
// thread slot, the cancel counter the job's decodes watch and whether a result may be posted.
struct CropWorkerSlot {
  std::atomic<std::uint32_t> busyId{0};
  std::thread thread;
  std::atomic<std::uint64_t> cancelCounter{0};
  std::atomic<bool> postingAllowed{false};
};
CropWorkerSlot& CropSlot();

// The shown path when set, else the current entry's path, else the path being opened.
std::wstring ShownPath(app::AppContext& ctx);
// The current entry's path when there is one, else the path being opened.
std::wstring CurrentEntryPath(app::AppContext& ctx);
CropContext ContextNow(app::AppContext& ctx);
bool CropContextMatches(app::AppContext& ctx, const CropContext& context);

// The busy rule: true when a job is in flight (the press got its feedback and is dropped).
bool AdmitOrAnswerBusy(app::AppContext& ctx, const char* actionName);
// The progress toast of a slow job, or its skip when the screen moved on.
void StartSlowProgress(app::AppContext& ctx, CropJob& job);
void StartCropProgressWatch(app::AppContext& ctx, std::uint32_t id);
void ClearLoadingToast(app::AppContext& ctx);
// The result's side of the busy and progress state.
void SettleProgressForResult(app::AppContext& ctx, const CropResult& result);
// The crop steps of the window's shutdown.
void ShutdownCropWorker();

bool CaptureAnimationFrame(app::AppContext& ctx, vrellcore::ImageData& out);
bool HiresMatchesFrame(float logicalW, float logicalH, unsigned orientation, const vrellcore::ImageData& hires);

void CropWorker(CropJob job);
void RunCropJob(CropJob& job, CropResult& result);
// The save when the safe temp-sibling route was refused (its reason `refusal`), on the worker.
void SaveViaTempFile(const CropJob& job, const vrellcore::ImageData& image, const char* refusal, bool targetExists,
                     CropResult& result);

// The result's delivery on the UI thread.
void DeliverRegionCopy(app::AppContext& ctx, const std::vector<std::uint8_t>& bgra, int width, int height,
                       bool fineAngle, const std::wstring& tail);
// The same with the worker's PNG of the pixels offered beside them.
void DeliverRegionCopyPng(app::AppContext& ctx, const std::vector<std::uint8_t>& bgra,
                          const std::vector<std::uint8_t>& png, int width, int height, bool fineAngle,
                          const std::wstring& tail);
void DeliverImageCopy(app::AppContext& ctx, const CropResult& result, const std::wstring& tail);
// Puts the pixels (tight BGRA rows) as CF_DIB and, when not empty, their PNG as "PNG" on the
// clipboard in one open; false when the sizes disagree or the clipboard could not be had.
bool OfferImage(HWND owner, const std::vector<std::uint8_t>& bgra, int width, int height,
                const std::vector<std::uint8_t>& png);
bool AskSavePath(app::AppContext& ctx, std::wstring& outPath, output::OutputFormat& format);

const char* ActionName(CropAction action, bool copyAll);

}  // namespace region::search
