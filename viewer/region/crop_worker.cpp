// The crop job on its worker thread: a decode of the source at full size when it pays, the
// rectangle mapped onto the pixels finally used, cut, turned and un-premultiplied (copy) or
// written through a temporary file (save); the result posted to the window or freed.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>

#include "core/base/perf_log.h"
#include "core/decode/dispatch.h"
#include "core/decode/source.h"
#include "platform/folders/folders.h"
#include "platform/fs/file_api.h"
#include "platform/sys/hooks.h"
#include "platform/win/handle.h"
#include "platform/win/last_error.h"
#include "viewer/foundation/hooks.h"
#include "viewer/foundation/user_write_guard.h"
#include "viewer/metadata/side_info.h"
#include "viewer/region/crop_pipeline.h"
#include "viewer/region/crop_png.h"
#include "viewer/region/crop_rules.h"
#include "viewer/region/region_geometry.h"
#include "viewer/region/region_host.h"

namespace region {

using foundation::UserWriteGuard;

}  // namespace region

namespace region::search {
namespace {

float LogicalW(const vrellcore::ImageData& img) {
  return static_cast<float>(img.srcWidth ? img.srcWidth : img.width);
}
float LogicalH(const vrellcore::ImageData& img) {
  return static_cast<float>(img.srcHeight ? img.srcHeight : img.height);
}
double ScaleOf(const vrellcore::ImageData& img) {
  const float lw = LogicalW(img);
  return lw > 0 ? img.width / static_cast<double>(lw) : 1.0;
}

bool Cancelled(const CropJob& job) { return CropSlot().cancelCounter.load() != job.cancelSnapshot; }

// Deletes a temporary file; an error other than a missing file or folder is logged.
void DeleteTemp(const std::wstring& path) {
  if (DeleteFileW(path.c_str())) return;
  const DWORD err = GetLastError();
  if (err != 2 && err != 3 && err != 206) perf::Log("region", "save tmp left err=%lu %ls", static_cast<unsigned long>(err), path.c_str());
}

// A new empty file in the private work folder (O_CREAT|O_EXCL|O_NOFOLLOW), named from the
// steady clock; empty with the error when none can be made.
std::wstring MakePrivateTempFile(DWORD& error) {
  const std::wstring folder = plat::PrivateRuntimeDir();
  if (folder.empty()) {
    error = GetLastError();
    return {};
  }
  const auto ticks = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    wchar_t name[64];
    std::swprintf(name, 64, L"/xqs%llx.tmp", (ticks + attempt) & 0xFFFFFFFFFFull);
    const std::wstring path = folder + name;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      return path;
    }
    error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return {};
  }
  return {};
}

// The job's tight buffer as an image record.
vrellcore::ImageData WrapPixels(std::vector<std::uint8_t>& pixels, int width, int height) {
  vrellcore::ImageData img;
  img.pixels = std::shared_ptr<std::uint8_t[]>(pixels.data(), [](std::uint8_t*) {});
  img.width = img.srcWidth = static_cast<std::uint32_t>(width);
  img.height = img.srcHeight = static_cast<std::uint32_t>(height);
  img.stride = img.width * 4;
  img.orientation = 1;
  return img;
}

void SaveImage(const CropJob& job, std::vector<std::uint8_t>& pixels, int width, int height, CropResult& result) {
  vrellcore::ImageData image = WrapPixels(pixels, width, height);
  UserWriteGuard guard;
  const std::wstring temp = region::host::MakeTempSiblingPath(job.outputPath);
  DWORD error = 0;
  bool targetExists = false;
  const char* refusal = region::host::PrepareSafeSave(temp, job.outputPath, error, targetExists);
  if (refusal) {
    SaveViaTempFile(job, image, refusal, targetExists, result);
    return;
  }
  std::wstring text;
  bool encoded = false;
  if (!image.IsValid()) {
    text = L"이미지가 없습니다";
  } else {
    UserWriteGuard inner;
    encoded = output::WriteImageFile(image, temp, job.outputFormat, 95, true, text, nullptr);
  }
  if (!encoded) {
    DeleteTemp(temp);
    result.reason = "encode";
    result.errorText = text;
    return;
  }
  if (!metadata::ReplaceFile(temp, job.outputPath, 0)) {
    result.error = GetLastError();
    DeleteTemp(temp);
    result.reason = "replace";
    return;
  }
  result.ok = true;
}

// The test hold before the post: it ends early when the job is cancelled.
void HoldBeforePost(const CropJob& job) {
  if (!plat::TestHooksOn()) return;
  const unsigned ms =
      foundation::ParseHoldMs(foundation::Hook::CropDelayMs, foundation::HookText(foundation::Hook::CropDelayMs));
  const double end = perf::NowMs() + ms;
  while (ms && perf::NowMs() < end && !Cancelled(job)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// The name the result gives the picture the job brought.
const char* BroughtTag(const CropJob& job) {
  const std::string tag = job.sourceTag;
  return job.pathOnly ? "path" : tag == "anim" ? "anim" : tag == "hires" ? "hires" : "display";
}

// What the result carries of the job.
void CarryJob(const CropJob& job, CropResult& result) {
  result.id = job.id;
  result.action = static_cast<std::uint32_t>(job.action);
  result.copyAll = job.copyAll;
  result.clipboardSequence = job.clipboardSequence;
  result.fineAngle = job.fineAngle;
  result.progressShown = job.progressShown;
  result.context = job.context;
  result.ownerLabel = job.ownerLabel;
  result.pendingPress = job.pendingPress;
  result.outputPath = job.outputPath;
  result.attachPath = job.attachPath;
  result.sourceTag = BroughtTag(job);
}

// A raw file's embedded preview, taken when it is nearly the sensor's size and not a gray
// stand-in for a coloured picture; true when it went into `decoded`.
bool TakeRawPreview(const CropJob& job, const vrellcore::SharedBytes& bytes, vrellcore::CancelToken& token,
                    vrellcore::ImageData& decoded) {
  vrellcore::ImageData preview;
  if (!vrellcore::LoadRawPreview(bytes.data.get(), bytes.size, 0, 0, preview, &token) || !preview.IsValid())
    return false;
  const float sensorW = LogicalW(preview), sensorH = LogicalH(preview);
  if (preview.width < 0.95f * sensorW || preview.height < 0.95f * sensorH) {
    perf::Log("region", "crop raw-preview skip id=%u preview=%ux%u logical=%.0fx%.0f gray=0", job.id, preview.width,
              preview.height, job.logicalWidth, job.logicalHeight);
    return false;
  }
  if (IsNearGray(preview) && !IsNearGray(job.source)) {
    perf::Log("region", "crop raw-preview skip id=%u preview=%ux%u logical=%.0fx%.0f gray=1", job.id, preview.width,
              preview.height, job.logicalWidth, job.logicalHeight);
    return false;
  }
  decoded = std::move(preview);
  return true;
}

// The decode of the source from its path: a raw file's preview, the whole picture from its
// bytes, and for a path-only job a last try through the file. The tag of what went into
// `decoded` ("preview", "full"), or null for none.
const char* DecodeFromPath(const CropJob& job, vrellcore::CancelToken& token, vrellcore::ImageData& decoded) {
  const char* decodedTag = nullptr;
  vrellcore::SharedBytes bytes;
  if (vrellcore::ReadSourceBytes(job.sourcePath, job.listIndex, bytes, nullptr, nullptr, &token, nullptr) &&
      bytes.data) {
    if (job.isRaw && TakeRawPreview(job, bytes, token, decoded)) decodedTag = "preview";
    if (!decodedTag && !Cancelled(job)) {
      vrellcore::ImageData full;
      const wchar_t* hint = job.sourceExtension.empty() ? nullptr : job.sourceExtension.c_str();
      if (vrellcore::LoadImageFromMemory(bytes.data.get(), bytes.size, 0, 0, vrellcore::ScaleMode::Cover, full,
                                         nullptr, &token, hint) &&
          full.IsValid()) {
        decoded = std::move(full);
        decodedTag = "full";
      }
    }
  }
  if (!decodedTag && job.pathOnly && !Cancelled(job) && job.sourcePath.find(L"::") == std::wstring::npos) {
    vrellcore::ImageData full;
    const bool ok = vrellcore::LoadImageFromPath(job.sourcePath, 0, 0, vrellcore::ScaleMode::Cover, full, nullptr,
                                                 &token, -1, nullptr) &&
                    full.IsValid();
    perf::Log("region", "crop from-path file-fallback id=%u ok=%d", job.id, ok ? 1 : 0);
    if (ok) {
      decoded = std::move(full);
      decodedTag = "full";
    }
  }
  return decodedTag;
}

// Whether the decoded picture is cut instead of the one the job brought: when it has more
// pixels for the selection (always for a path-only job). The reason word goes into the
// result; false when a path-only job has nothing to cut.
bool ChooseDecoded(const CropJob& job, const vrellcore::ImageData& decoded, const char* decodedTag,
                   CropResult& result, bool& useDecoded) {
  useDecoded = false;
  if (!job.decodeFromPath) {
    if (std::string(job.reason) != "-") result.reason = job.reason;
    return true;
  }
  if (!decodedTag) {
    result.reason = "decode-fail";
    return !job.pathOnly;
  }
  if (job.pathOnly || ScaleOf(decoded) > ScaleOf(job.source) + 0.001) {
    useDecoded = true;
    result.sourceTag = decodedTag;
    if (ScaleOf(decoded) < 0.999) result.reason = std::string(decodedTag) == "preview" ? "preview-scale" : "budget";
  } else {
    result.reason = "no-gain";
  }
  return true;
}

struct SelectionRect {
  float l = 0, t = 0, r = 0, b = 0;
};

// The selection on the picture cut from, mapped from the shown frame; a decoded picture whose
// frame cannot be matched gives way to the one the job brought (`used` changes then).
SelectionRect SelectionOn(const CropJob& job, const vrellcore::ImageData*& used, CropResult& result) {
  if (job.pathOnly) return {0, 0, LogicalW(*used), LogicalH(*used)};
  SelectionRect out{job.left, job.top, job.right, job.bottom};
  float ml, mt, mr, mb;
  bool mapped = region::host::MapRectBetweenOrientations(job.left, job.top, job.right, job.bottom, job.logicalWidth,
                                                         job.logicalHeight, job.logicalOrientation, LogicalW(*used),
                                                         LogicalH(*used), used->orientation, ml, mt, mr, mb);
  if (!mapped && used != &job.source) {
    perf::Log("region", "crop frame-mismatch id=%u sel=%.0fx%.0f/e%d decoded=%.0fx%.0f/e%d", job.id,
              job.logicalWidth, job.logicalHeight, static_cast<int>(job.logicalOrientation), LogicalW(*used),
              LogicalH(*used), static_cast<int>(used->orientation));
    result.reason = "frame";
    used = &job.source;
    result.sourceTag = BroughtTag(job);
    mapped = region::host::MapRectBetweenOrientations(job.left, job.top, job.right, job.bottom, job.logicalWidth,
                                                      job.logicalHeight, job.logicalOrientation, LogicalW(*used),
                                                      LogicalH(*used), used->orientation, ml, mt, mr, mb);
  }
  if (!mapped) return out;
  if (LogicalW(*used) != job.logicalWidth || LogicalH(*used) != job.logicalHeight ||
      used->orientation != job.logicalOrientation)
    perf::Log("region", "crop map id=%u from=%ux%u/e%d to=%ux%u/e%d rect=(%.1f,%.1f,%.1f,%.1f)->(%.1f,%.1f,%.1f,%.1f)",
              job.id, static_cast<unsigned>(job.logicalWidth), static_cast<unsigned>(job.logicalHeight),
              static_cast<int>(job.logicalOrientation), static_cast<unsigned>(LogicalW(*used)),
              static_cast<unsigned>(LogicalH(*used)), static_cast<int>(used->orientation), job.left, job.top,
              job.right, job.bottom, ml, mt, mr, mb);
  return {ml, mt, mr, mb};
}

}  // namespace

void SaveViaTempFile(const CropJob& job, const vrellcore::ImageData& image, const char* refusal, bool targetExists,
                     CropResult& result) {
  const char* route = targetExists ? "inplace" : "direct";
  const char* stage = nullptr;
  DWORD error = 0;
  size_t bytes = 0;
  const std::wstring temp = MakePrivateTempFile(error);
  if (temp.empty()) {
    stage = "tempfile";
  } else {
    std::wstring text;
    if (!output::WriteImageFile(image, temp, job.outputFormat, 95, true, text, nullptr)) {
      stage = "encode";
      error = 0;
      result.errorText = text;
    } else {
      vrellcore::SharedBytes data;
      if (!vrellcore::ReadSourceBytes(temp, -1, data, nullptr, nullptr, nullptr, nullptr) || !data.data) {
        stage = "readback";
        error = GetLastError();
      } else if (!region::host::WriteFileDirect(job.outputPath, targetExists, data.data.get(), data.size, &error)) {
        stage = "write";
      } else {
        bytes = static_cast<size_t>(data.size);
      }
    }
    DeleteTemp(temp);
  }
  perf::Log("region", "save via=%s why=%s ok=%d err=%lu bytes=%zu %ls", route, refusal, stage ? 0 : 1,
            static_cast<unsigned long>(error), bytes, job.outputPath.c_str());
  result.ok = stage == nullptr;
  if (stage) {
    result.reason = stage;
    result.error = error;
  }
}

void RunCropJob(CropJob& job, CropResult& result) {
  CarryJob(job, result);
  // The decodes stop when the window shuts down.
  vrellcore::CancelToken token;
  token.supersedeCounter = &CropSlot().cancelCounter;
  token.supersedeStart = job.cancelSnapshot;
  vrellcore::ImageData decoded;
  const char* decodedTag = nullptr;
  if (job.decodeFromPath) {
    const double t0 = perf::NowMs();
    decodedTag = DecodeFromPath(job, token, decoded);
    result.decodeMs = perf::NowMs() - t0;
  }
  if (Cancelled(job)) {
    result.reason = "cancelled";
    return;
  }
  bool useDecoded = false;
  if (!ChooseDecoded(job, decoded, decodedTag, result, useDecoded)) return;
  const vrellcore::ImageData* used = useDecoded ? &decoded : &job.source;
  const SelectionRect sel = SelectionOn(job, used, result);
  // Whole pixels.
  int x0, y0, x1, y1;
  SelectionPixelRect(*used, sel.l, sel.t, sel.r, sel.b, &x0, &y0, &x1, &y1);
  result.decodedWidth = used->width;
  result.decodedHeight = used->height;
  result.decodedOrientation = used->orientation;
  result.scale = ScaleOf(*used);
  if (x1 - x0 < 1 || y1 - y0 < 1) {
    result.reason = "empty";
    return;
  }
  // The cut; the pictures it came from are let go at once.
  std::vector<std::uint8_t> pixels;
  if (!CopyPixels(*used, x0, y0, x1, y1, pixels)) {
    result.reason = "alloc";
    return;
  }
  const std::uint32_t usedOrientation = used->orientation;
  decoded = vrellcore::ImageData{};
  job.source = vrellcore::ImageData{};
  // The view's turn baked in.
  std::uint32_t code = job.rotationOnlyExif ? RotationOnlyOrientation(usedOrientation) : usedOrientation;
  code = region::host::ComposeOrientation(code, job.rotation, job.flipH, job.flipV);
  int width = x1 - x0, height = y1 - y0;
  if (!BakeOrientation(pixels, width, height, static_cast<int>(code))) {
    result.reason = "orient-alloc";
    return;
  }
  result.orientationCode = code;
  result.width = width;
  result.height = height;
  // Copy: straight alpha, and the PNG the clipboard offers.
  if (job.action == CropAction::Copy) {
    Unpremultiply(pixels);
    result.pixels = std::move(pixels);
    result.ok = true;
    return;
  }
  SaveImage(job, pixels, width, height, result);
}

void CropWorker(CropJob job) {
  CropSlot();
  auto result = std::make_unique<CropResult>();
  try {
    RunCropJob(job, *result);
  } catch (...) {
    result->ok = false;
    result->reason = "exception";
    result->pixels.clear();
    result->png.clear();
  }
  job.source = vrellcore::ImageData{};
  // The clipboard's PNG of a copy, so that a paste reads bytes instead of waiting for an encode
  // on the UI thread.
  if (result->ok && job.action == CropAction::Copy &&
      !EncodeClipboardPng(result->pixels.data(), static_cast<std::uint32_t>(result->width),
                          static_cast<std::uint32_t>(result->height), result->png))
    result->png.clear();
  result->totalMs = perf::NowMs() - job.startMs;
  HoldBeforePost(job);
  CropWorkerSlot& slot = CropSlot();
  const bool ok = result->ok;
  // A failed post frees the record itself.
  if (slot.postingAllowed.load()) region::host::PostCropResult(job.replyWindow, ok, result.release());
  std::uint32_t expected = job.id;
  slot.busyId.compare_exchange_strong(expected, 0);
}

}  // namespace region::search
