// StartCropAction on the UI thread: the press's admission, the logical frame and rectangle,
// the best pixel source, the job's snapshot and its one worker thread.
#include <cmath>
#include <cstring>
#include <new>
#include <system_error>

#include "core/base/perf_log.h"
#include "platform/clipboard/clipboard.h"
#include "platform/window/window.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/lang.h"
#include "viewer/region/crop_pipeline.h"
#include "viewer/region/crop_rules.h"
#include "viewer/region/region_state.h"
#include "viewer/views/anim_player.h"
#include "viewer/views/notification.h"

using app::AppContext;

namespace region {

using foundation::Lang;
using views::AnimPlayer;
using views::Notification;

}  // namespace region

namespace region::search {
namespace {

void Toast(AppContext& ctx, const char* key, unsigned long ms) {
  Notification::Show(region::host::Window(ctx), Lang(key), ms, Notification::Ordinary);
}

float LogicalW(const vrellcore::ImageData& img) {
  return static_cast<float>(img.srcWidth ? img.srcWidth : img.width);
}
float LogicalH(const vrellcore::ImageData& img) {
  return static_cast<float>(img.srcHeight ? img.srcHeight : img.height);
}

bool AnimationSet(AppContext& ctx) { return region::host::Animation(ctx).frameCount > 0; }

// The orientation code of the start log (the worker recomputes it with the picture it uses).
std::uint32_t CodeFor(const CropJob& job, std::uint32_t sourceOrientation) {
  std::uint32_t code = sourceOrientation;
  if (job.rotationOnlyExif) code = RotationOnlyOrientation(code);
  return region::host::ComposeOrientation(code, job.rotation, job.flipH, job.flipV);
}

}  // namespace

CropWorkerSlot& CropSlot() {
  static CropWorkerSlot slot;
  return slot;
}

const char* ActionName(CropAction action, bool copyAll) {
  if (action == CropAction::Save) return "save";
  return copyAll ? "copyall" : "copy";
}

std::wstring ShownPath(AppContext& ctx) {
  const std::wstring& shown = region::host::ShownPathField(ctx);
  if (!shown.empty()) return shown;
  return CurrentEntryPath(ctx);
}

bool HiresMatchesFrame(float logicalW, float logicalH, unsigned orientation, const vrellcore::ImageData& hires) {
  float l, t, r, b;
  return region::host::MapRectBetweenOrientations(0, 0, logicalW, logicalH, logicalW, logicalH, orientation,
                                                  LogicalW(hires), LogicalH(hires), hires.orientation, l, t, r, b);
}

bool CaptureAnimationFrame(AppContext& ctx, vrellcore::ImageData& out) {
  AnimPlayer& anim = region::host::Animation(ctx);
  if (anim.frameCount == 0 || anim.set.stream) return false;
  const vrellcore::ImageData& shown = region::host::ShownImage(ctx);
  const std::uint8_t* src = nullptr;
  std::uint32_t w = 0, h = 0;
  std::uint64_t stride = 0;
  if (anim.fullFrames) {
    if (anim.currentFrame >= anim.set.frames.size()) return false;
    const vrellcore::ImageData& f = anim.set.frames[anim.currentFrame].image;
    if (!f.IsValid()) return false;
    src = f.pixels.get(), w = f.width, h = f.height, stride = f.stride ? f.stride : f.width * 4ull;
  } else {
    if (!anim.ComposeTo(anim.currentFrame)) return false;
    w = anim.set.canvasWidth, h = anim.set.canvasHeight, stride = w * 4ull;
    if (w == 0 || h == 0 || anim.canvas.size() < stride * h) return false;
    src = anim.canvas.data();
  }
  std::shared_ptr<std::uint8_t[]> copy = vrellcore::AllocatePixels(static_cast<std::uint64_t>(w) * h * 4);
  if (!copy) return false;
  for (std::uint32_t y = 0; y < h; ++y) std::memcpy(copy.get() + static_cast<size_t>(w) * 4 * y, src + stride * y, w * 4ull);
  out = vrellcore::ImageData{};
  out.pixels = std::move(copy);
  out.width = w, out.height = h, out.stride = w * 4;
  out.orientation = shown.orientation;
  return true;
}

namespace {

// The press's logical frame: the explicit source's, else the shown picture's; false when
// there is nothing to crop, with the toast that says so.
bool LogicalFrame(AppContext& ctx, bool copyAll, const ExplicitCropSource* source, float& logicalW, float& logicalH) {
  const vrellcore::ImageData& shown = region::host::ShownImage(ctx);
  logicalW = 0, logicalH = 0;
  if (source) {
    logicalW = static_cast<float>(source->logicalWidth), logicalH = static_cast<float>(source->logicalHeight);
  } else if (shown.pixels && shown.width && shown.height) {
    logicalW = LogicalW(shown), logicalH = LogicalH(shown);
  }
  if (logicalW > 0 && logicalH > 0) return true;
  if (copyAll) Toast(ctx, "Cmd.NoImageToCopy", 1500);
  else Toast(ctx, "Region.ErrNoImage", 3000);
  return false;
}

// The rectangle: the whole frame for Copy all, else the selection, which must cover at least
// 8×8 pixels of the shown picture.
bool PlaceRectangle(AppContext& ctx, CropJob& job, bool copyAll, float logicalW, float logicalH) {
  if (copyAll) {
    job.left = 0, job.top = 0, job.right = logicalW, job.bottom = logicalH;
    return true;
  }
  const SelRect& sel = Region().sel;
  job.left = std::min(sel.left, sel.right), job.right = std::max(sel.left, sel.right);
  job.top = std::min(sel.top, sel.bottom), job.bottom = std::max(sel.top, sel.bottom);
  int x0, y0, x1, y1;
  SelectionPixelRect(region::host::ShownImage(ctx), job.left, job.top, job.right, job.bottom, &x0, &y0, &x1, &y1);
  if (x1 - x0 >= 8 && y1 - y0 >= 8) return true;
  Toast(ctx, "Region.ErrTooSmall", 2500);
  return false;
}

// The job's identity, frame, view turn and context. Copy all in a webtoon, dual or quad view
// copies the pictures as laid out, so the view's own turn is dropped; returns that view's name.
const char* FillJobHeader(AppContext& ctx, CropJob& job, const ExplicitCropSource* source) {
  RegionState& s = Region();
  job.replyWindow = region::host::Window(ctx);
  job.id = NextCropId(s.cropIdCounter);
  s.cropIdCounter = job.id;
  job.logicalOrientation = source ? 1 : region::host::ShownImage(ctx).orientation;
  const region::host::ViewTurn turn = region::host::Turn(ctx);
  job.rotation = turn.rotation, job.flipH = turn.flipH, job.flipV = turn.flipV;
  const char* viewMode = nullptr;
  if (job.copyAll) {
    if (region::host::WebtoonActive(ctx) || source) {
      job.rotation = 0, job.flipH = job.flipV = false;
      viewMode = "webtoon";
    } else if (region::host::DualActive(ctx) || region::host::QuadActive(ctx)) {
      job.flipH = job.flipV = false;
      job.rotationOnlyExif = true;
      viewMode = region::host::DualActive(ctx) ? "dual" : "quad";
    }
  }
  job.clipboardSequence = GetClipboardSequenceNumber();
  job.startMs = perf::NowMs();
  job.fineAngle = job.rotation % 90 != 0;
  job.context = ContextNow(ctx);
  job.ownerLabel = region::host::EntryLeafName(source ? source->path : job.context.shownPath);
  job.pendingPress = region::host::ShownIsPending(ctx);
  job.sourcePath = source ? source->path : ShownPath(ctx);
  job.sourceExtension = SourceExtension(job.sourcePath);
  return viewMode;
}

// A playing animation's pixels: its current frame when it maps onto the logical frame, else
// the shown picture with the reason it was not the frame.
void TakeAnimationFrame(AppContext& ctx, CropJob& job) {
  vrellcore::ImageData frame;
  job.source = region::host::ShownImage(ctx);
  if (!CaptureAnimationFrame(ctx, frame)) {
    job.reason = "anim-stream";
    return;
  }
  float l, t, r, b;
  const AnimPlayer& anim = region::host::Animation(ctx);
  if (region::host::MapRectBetweenOrientations(
          0, 0, job.logicalWidth, job.logicalHeight, job.logicalWidth, job.logicalHeight, job.logicalOrientation,
          static_cast<float>(anim.set.canvasWidth ? anim.set.canvasWidth : frame.width),
          static_cast<float>(anim.set.canvasHeight ? anim.set.canvasHeight : frame.height), frame.orientation, l, t, r,
          b)) {
    job.source = std::move(frame);
    job.sourceTag = "anim";
  } else {
    job.reason = "frame";
    perf::Log("region", "crop anim-frame-mismatch canvas=%ux%u logical=%.0fx%.0f", anim.set.canvasWidth,
              anim.set.canvasHeight, job.logicalWidth, job.logicalHeight);
  }
}

// The shown picture when it is whole; a reduced one is decoded again from its file, unless it
// is a vector picture or has no path.
void TakeShownOrDecode(AppContext& ctx, CropJob& job) {
  const vrellcore::ImageData& shown = region::host::ShownImage(ctx);
  job.source = shown;
  const bool reduced = (shown.srcWidth != 0 && shown.srcWidth > shown.width) ||
                       (shown.srcHeight != 0 && shown.srcHeight > shown.height);
  if (!reduced) {
    job.sourceTag = "display";
  } else if (IsVectorExtension(job.sourceExtension)) {
    job.sourceTag = job.reason = "vector";
  } else if (job.sourcePath.empty()) {
    job.reason = "nopath";
  } else {
    job.decodeFromPath = true;
    job.sourceTag = "decode";
    job.isRaw = IsRawExtension(job.sourceExtension);
  }
}

// The best pixel source: an explicit path, the full-resolution tiles, the animation's frame,
// and otherwise the shown picture or a decode from its file.
void ChoosePixelSource(AppContext& ctx, CropJob& job, const ExplicitCropSource* source, bool animated) {
  const vrellcore::ImageData* tiled = region::host::TiledImage(ctx);
  if (source) {
    job.sourceTag = "path";
    job.decodeFromPath = job.pathOnly = true;
    job.isRaw = IsRawExtension(job.sourceExtension);
    return;
  }
  if (animated) {
    TakeAnimationFrame(ctx, job);
    return;
  }
  if (tiled) {
    if (HiresMatchesFrame(job.logicalWidth, job.logicalHeight, job.logicalOrientation, *tiled)) {
      job.source = *tiled;
      job.sourceTag = "hires";
      return;
    }
    perf::Log("region", "crop hires-frame-mismatch hires=%ux%u/e%d logical=%.0fx%.0f/e%d", tiled->width,
              tiled->height, static_cast<int>(tiled->orientation), job.logicalWidth, job.logicalHeight,
              static_cast<int>(job.logicalOrientation));
  }
  TakeShownOrDecode(ctx, job);
}

// The crop's size in output pixels, for the log: the logical rectangle for a decode from the
// file, else the rectangle mapped onto the source's pixels, turned by the orientation code.
void CropPixelSize(const CropJob& job, std::uint32_t code, int& cropW, int& cropH) {
  const float logicalW = job.logicalWidth, logicalH = job.logicalHeight;
  if (job.decodeFromPath) {
    cropW = static_cast<int>(std::lround(std::min(job.right, logicalW) - std::max(job.left, 0.0f)));
    cropH = static_cast<int>(std::lround(std::min(job.bottom, logicalH) - std::max(job.top, 0.0f)));
  } else {
    float l = job.left, t = job.top, r = job.right, b = job.bottom;
    region::host::MapRectBetweenOrientations(job.left, job.top, job.right, job.bottom, logicalW, logicalH,
                                             job.logicalOrientation, LogicalW(job.source), LogicalH(job.source),
                                             job.source.orientation, l, t, r, b);
    int x0, y0, x1, y1;
    SelectionPixelRect(job.source, l, t, r, b, &x0, &y0, &x1, &y1);
    cropW = x1 - x0, cropH = y1 - y0;
  }
  if (code >= 5 && code <= 8) std::swap(cropW, cropH);
}

// A decode from the file that shows progress: over 24 MP, a RAW file or a slow format.
bool IsSlowJob(const CropJob& job) {
  return job.decodeFromPath && (static_cast<double>(job.logicalWidth) * job.logicalHeight > 24000000.0 ||
                                job.isRaw || IsSlowExtension(job.sourceExtension));
}

void LogCropBegin(AppContext& ctx, const CropJob& job, const ExplicitCropSource* source, const char* actionName,
                  const char* viewMode, bool animated, bool slow) {
  const vrellcore::ImageData& shown = region::host::ShownImage(ctx);
  const std::uint32_t memOrientation = job.decodeFromPath ? (source ? 1 : shown.orientation) : job.source.orientation;
  const std::uint32_t code = CodeFor(job, memOrientation);
  if (!job.copyAll) {
    int cropW = 0, cropH = 0;
    CropPixelSize(job, code, cropW, cropH);
    perf::Log("region", "adjust confirm img=(%.1f,%.1f,%.1f,%.1f) crop=%dx%d orient=%d src=%s", job.left, job.top,
              job.right, job.bottom, cropW, cropH, static_cast<int>(code), job.sourceTag);
  }
  const AnimPlayer& anim = region::host::Animation(ctx);
  const region::host::ViewTurn turn = region::host::Turn(ctx);
  perf::Log("region",
            "crop begin id=%u action=%s src=%s why=%s mem=%ux%u logical=%ux%u memExif=%d rect=(%d,%d,%d,%d) "
            "orient=%d rot=%d auto=%d flip=%d%d frame=%d slow=%d",
            job.id, actionName, job.sourceTag, job.reason, job.source.width, job.source.height,
            static_cast<unsigned>(job.logicalWidth), static_cast<unsigned>(job.logicalHeight),
            static_cast<int>(memOrientation), static_cast<int>(std::lround(job.left)),
            static_cast<int>(std::lround(job.top)), static_cast<int>(std::lround(job.right)),
            static_cast<int>(std::lround(job.bottom)), static_cast<int>(code), job.rotation,
            turn.autoRotated && job.rotation != 0 ? 1 : 0, job.flipH ? 1 : 0, job.flipV ? 1 : 0,
            animated ? static_cast<int>(anim.currentFrame) : -1, slow ? 1 : 0);
  if (viewMode)
    perf::Log("region", "crop view-mode id=%u mode=%s exifRotOnly=%d", job.id, viewMode, job.rotationOnlyExif ? 1 : 0);
  if (job.decodeFromPath) perf::Log("region", "crop from-path id=%u %ls", job.id, job.sourcePath.c_str());
  if (job.pendingPress)
    perf::Log("region", "crop pending-press id=%u action=%s owner=%ls cur=%ls", job.id, actionName,
              job.ownerLabel.c_str(), job.context.currentPath.c_str());
  if (job.fineAngle) {
    const int q = ((static_cast<int>(std::lround(job.rotation / 90.0)) % 4) + 4) % 4;
    perf::Log("region", "fine-angle rot=%d q=%d action=%s", job.rotation, q, actionName);
  }
}

// Copy and save end the region tool; the job becomes the last one and holds the busy id.
void HandOverRegion(const CropJob& job) {
  RegionState& s = Region();
  if (!job.copyAll) {
    s.mode = RegionMode::Idle;
    s.adjustOp = AdjustOp::None;
    s.hoverButton = -1;
    if (job.replyWindow) InvalidateRect(job.replyWindow, nullptr, FALSE);
  }
  s.lastJobId = job.id;
  s.lastJobContext = job.context;
  s.lastOwnerLabel = job.ownerLabel;
  s.lastPendingPress = job.pendingPress;
  CropSlot().busyId.store(job.id, std::memory_order_release);
}

// The save dialog's answer; a cancelled dialog, or a window gone while it was open, frees the
// busy id.
bool AskSaveTarget(AppContext& ctx, CropJob& job) {
  CropWorkerSlot& slot = CropSlot();
  const char* why = nullptr;
  if (!AskSavePath(ctx, job.outputPath, job.outputFormat)) why = "dialog";
  else if (!job.replyWindow || !IsWindow(job.replyWindow)) why = "window";
  if (!why) return true;
  slot.busyId.store(0, std::memory_order_release);
  perf::Log("region", "crop cancel id=%u why=%s", job.id, why);
  return false;
}

// The list index of the source path (paths compared exactly: a.jpg and A.jpg differ).
int SourceListIndex(AppContext& ctx, const std::wstring& sourcePath) {
  filelist::FileList& list = region::host::List(ctx);
  const int cur = region::host::CurrentIndex(ctx);
  return cur >= 0 && list.PathAtIs(static_cast<std::uint64_t>(cur), sourcePath) ? cur : list.IndexOf(sourcePath);
}

// The job's one worker thread, after the previous one has finished; a thread that cannot start
// frees the busy id and says the action failed.
void StartWorker(AppContext& ctx, CropJob job, const char* actionName) {
  CropWorkerSlot& slot = CropSlot();
  if (slot.thread.joinable()) {
    if (slot.thread.get_id() == std::this_thread::get_id()) {
      perf::Log("region", "crop join refused (own thread)");
    } else {
      slot.thread.join();
    }
  }
  const std::uint32_t id = job.id;
  const bool save = job.action == CropAction::Save, copyAll = job.copyAll;
  slot.postingAllowed.store(true);
  job.cancelSnapshot = slot.cancelCounter.load();
  try {
    slot.thread = std::thread(CropWorker, std::move(job));
  } catch (const std::system_error&) {
    std::uint32_t expected = id;
    slot.busyId.compare_exchange_strong(expected, 0);
    if (Region().watchId == id) StopCropProgressWatch("thread-fail");
    perf::Log("region", "crop thread-fail action=%s", actionName);
    Toast(ctx, save ? "Region.ErrSave" : copyAll ? "Cmd.ClipboardCopyFailed" : "Region.ErrCopy", 2500);
  }
}

}  // namespace

void StartCropAction(AppContext& ctx, CropAction action, bool copyAll, const std::wstring& attachPath,
                     const ExplicitCropSource* source) {
  const char* actionName = ActionName(action, copyAll);
  if (AdmitOrAnswerBusy(ctx, actionName)) return;
  float logicalW = 0, logicalH = 0;
  if (!LogicalFrame(ctx, copyAll, source, logicalW, logicalH)) return;
  CropJob job;
  if (!PlaceRectangle(ctx, job, copyAll, logicalW, logicalH)) return;
  job.action = action;
  job.copyAll = copyAll;
  job.logicalWidth = logicalW, job.logicalHeight = logicalH;
  job.attachPath = attachPath;
  const char* viewMode = FillJobHeader(ctx, job, source);
  const bool animated = AnimationSet(ctx);
  ChoosePixelSource(ctx, job, source, animated);
  const bool slow = IsSlowJob(job);
  LogCropBegin(ctx, job, source, actionName, viewMode, animated, slow);
  HandOverRegion(job);
  if (action == CropAction::Save && !AskSaveTarget(ctx, job)) return;
  if (job.decodeFromPath && !job.sourcePath.empty()) job.listIndex = SourceListIndex(ctx, job.sourcePath);
  if (slow) StartSlowProgress(ctx, job);
  StartWorker(ctx, std::move(job), actionName);
}

}  // namespace region::search
