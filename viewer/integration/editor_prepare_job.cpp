#include "viewer/integration/editor_prepare_job.h"

#include <chrono>
#include <cmath>
#include <cwctype>

#include "core/base/archive_path.h"
#include "core/base/perf_log.h"
#include "core/decode/cancel.h"
#include "core/decode/decode_context.h"
#include "core/decode/dispatch.h"
#include "core/decode/image_data.h"
#include "core/decode/source.h"
#include "viewer/metadata/exif_transplant.h"
#include "viewer/integration/editor_protocol.h"

namespace editorlaunch {
namespace {

// EXIF orientation 2..8 as quarter turns and mirrors; false on allocation failure.
bool Orient(PixelBuffer& p, int orientation) {
  switch (orientation) {
    case 2: MirrorHorizontal(p); return true;
    case 3: return RotateQuarterTurns(p, 2);
    case 4: MirrorVertical(p); return true;
    case 5:
      if (!RotateQuarterTurns(p, 1)) return false;
      MirrorHorizontal(p);
      return true;
    case 6: return RotateQuarterTurns(p, 1);
    case 7:
      if (!RotateQuarterTurns(p, 1)) return false;
      MirrorVertical(p);
      return true;
    case 8: return RotateQuarterTurns(p, 3);
    default: return true;
  }
}

PreparedImage Fail(PreparedImage r, const char* reason) {
  r.ok = false;
  r.reason = reason;
  return r;
}

}  // namespace

PreparedImage PrepareSection(PrepareInput in) {
  PreparedImage r;
  r.sourcePath = in.sourcePath;
  PixelBuffer px = std::move(in.pixels);
  if (px.width == 0 || px.height == 0 || px.bytes.size() < 4ull * px.width * px.height) return Fail(r, "decode");
  std::uint32_t flags = 0;
  if (in.snapshot) flags |= 0x08;
  if (in.hdr) flags |= 0x20;
  const double fx = in.sourceWidth == 0 || in.sourceWidth == px.width ? 1.0 : static_cast<double>(in.sourceWidth) / px.width;
  const double fy =
      in.sourceHeight == 0 || in.sourceHeight == px.height ? 1.0 : static_cast<double>(in.sourceHeight) / px.height;
  if (in.region) {
    PixelBuffer cut;
    if (const char* why = CropRegion(px.bytes.data(), 4ull * px.width, px.width, px.height, in.sourceWidth, in.sourceHeight,
                                     in.left, in.top, in.right, in.bottom, cut))
      return Fail(r, why);
    px = std::move(cut);
    flags |= 0x10;
  }
  // "::" splits only where the archive really is a file, so "a::b.jpg" stays a plain file.
  std::wstring archive, inner;
  const bool entry = archivepath::SplitEntryPath(in.sourcePath, &archive, &inner);
  if (entry) flags |= 0x04;
  if (in.orientation >= 2 && in.orientation <= 8 && !Orient(px, in.orientation)) return Fail(r, "alloc");
  bool swapped = in.orientation >= 5 && in.orientation <= 8;
  const int q = QuarterTurnsOf(in.rotation);
  if (q != 0 && !RotateQuarterTurns(px, q)) return Fail(r, "alloc");
  if (q == 1 || q == 3) swapped = !swapped;
  if (in.flipHorizontal) MirrorHorizontal(px);
  if (in.flipVertical) MirrorVertical(px);
  std::uint32_t srcW = static_cast<std::uint32_t>(std::lround(px.width * (swapped ? fy : fx)));
  std::uint32_t srcH = static_cast<std::uint32_t>(std::lround(px.height * (swapped ? fx : fy)));
  const std::uint32_t larger = px.width > px.height ? px.width : px.height;
  if (larger > kEditorMaxSide || static_cast<std::uint64_t>(px.width) * px.height > kEditorMaxArea) {
    if (!in.downscaleApproved) return Fail(r, "too-large");
    std::uint32_t w = 0, h = 0;
    FitEditorLimits(px.width, px.height, &w, &h);
    if (!BoxDownscale(px, w, h)) return Fail(r, "alloc");
  }
  if (px.width != srcW || px.height != srcH) flags |= 0x02;
  bool hasAlpha = false;
  for (std::size_t i = 3; i < px.bytes.size(); i += 4)
    if (px.bytes[i] != 255) {
      hasAlpha = true;
      break;
    }
  if (hasAlpha) flags |= 0x01;
  const std::wstring sourceFolder = DirectoryOf(entry ? archive : in.sourcePath);
  std::wstring base = entry ? StripExtension(FileNameOf(archive)) + L"_" + StripExtension(FileNameOf(inner))
                            : StripExtension(FileNameOf(in.sourcePath));
  base = SanitizeLeafName(StripEditSuffixes(base));
  std::wstring outDir;
  if (!sourceFolder.empty() && (in.ignoreTempPolicy || !IsTempOrRecycleFolder(sourceFolder)) &&
      FolderWritable(sourceFolder)) {
    outDir = sourceFolder;
  } else {
    outDir = PicturesFolder();
    perf::Log("editor", "outdir fallback pictures (src folder %ls) -> %ls",
              sourceFolder.empty() ? L"(none)" : sourceFolder.c_str(), outDir.c_str());
    if (outDir.empty()) return Fail(r, "outdir");
  }
  const std::wstring ext = !in.lossy || hasAlpha ? L"png" : L"jpg";
  const std::wstring marker = in.region ? L"-crop-edit" : L"-edit";
  std::wstring leaf = base + marker + L"." + ext;
  std::wstring display = entry ? FileNameOf(archive) + L"/" + FileNameOf(inner) : FileNameOf(in.sourcePath);
  if (in.region) display += L" [" + std::to_wstring(px.width) + L"×" + std::to_wstring(px.height) + L"]";
  if (!entry && SameIgnoringCase(outDir + L"/" + leaf, in.sourcePath)) {
    leaf = base + marker + L"2." + ext;
    if (SameIgnoringCase(outDir + L"/" + leaf, in.sourcePath)) return Fail(r, "same-path");
  }
  SectionInput section;
  section.pixels = &px;
  section.hasAlpha = hasAlpha;
  section.flags = flags;
  section.srcWidth = srcW;
  section.srcHeight = srcH;
  section.strings[0] = in.sourcePath;
  section.strings[1] = outDir;
  section.strings[2] = leaf;
  section.strings[3] = display;
  const char* why = nullptr;
  r.sectionFd = CreateSection(section, &r.totalBytes, &why);
  if (r.sectionFd < 0) return Fail(r, why);
  r.ok = true;
  r.width = px.width;
  r.height = px.height;
  r.srcWidth = srcW;
  r.srcHeight = srcH;
  r.flags = flags;
  r.outDir = outDir;
  r.suggestedLeaf = leaf;
  r.displayName = display;
  return r;
}

}  // namespace editorlaunch

namespace editorlaunch {

PreparedFromFile PrepareFromFile(const FileJob& job) {
  PreparedFromFile out;
  out.image.sourcePath = job.sourcePath;
  const auto started = std::chrono::steady_clock::now();
  vrellcore::CancelToken token;
  token.supersedeCounter = job.cancelCounter;
  token.supersedeStart = job.cancelStart;
  const vrellcore::CancelToken* cancel = job.cancelCounter ? &token : nullptr;
  auto fail = [&](const char* reason) {
    out.image.ok = false;
    out.image.reason = reason;
    return std::move(out);
  };
  vrellcore::SharedBytes bytes;
  double readMs = 0, extractMs = 0;
  if (!vrellcore::ReadSourceBytes(job.sourcePath, job.listIndex, bytes, &readMs, &extractMs, cancel, nullptr) ||
      !bytes.data || bytes.size == 0)
    return fail(vrellcore::IsCancelled(cancel) ? "cancelled" : "read");
  const std::wstring ext = ExtensionOf(job.sourcePath);
  const bool lossy = IsLossySource(ext, bytes.data.get(), static_cast<std::size_t>(bytes.size));
  const char* why = nullptr;
  if (metaedit::CaptureSourceExif(bytes.data.get(), static_cast<std::size_t>(bytes.size), out.sourceExif, &why))
    out.exifReason = "ok";
  else
    out.exifReason = why ? why : "no-source-exif";
  vrellcore::ImageData image;
  {
    // The editor gets the file's own colours, not the display's.
    auto& context = vrellcore::ThreadDecodeContext();
    context.colorMode = vrellcore::SrgbArtifact;
    context.stashedIcc.clear();
    std::uint32_t maxW = 0, maxH = 0, probedW = 0, probedH = 0;
    if (!job.region && job.downscaleApproved &&
        vrellcore::ProbeDimensions(bytes.data.get(), bytes.size, &probedW, &probedH) && probedW && probedH) {
      FitEditorLimits(probedW, probedH, &maxW, &maxH);
      if (maxW == probedW && maxH == probedH) maxW = maxH = 0;
    }
    const bool ok = vrellcore::LoadImageFromMemory(bytes.data.get(), bytes.size, maxW, maxH, vrellcore::ScaleMode::Cover,
                                                   image, nullptr, cancel, ext.empty() ? nullptr : ext.c_str());
    vrellcore::ResetThreadColorDeferral();
    if (!ok || !image.pixels || image.width == 0 || image.height == 0)
      return fail(vrellcore::IsCancelled(cancel) ? "cancelled" : "decode");
  }
  out.decodeMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  PrepareInput in;
  in.sourcePath = job.sourcePath;
  if (!CopyPixelsTight(image.pixels.get(), image.width, image.height, image.stride, in.pixels)) return fail("alloc");
  in.sourceWidth = image.srcWidth ? image.srcWidth : image.width;
  in.sourceHeight = image.srcHeight ? image.srcHeight : image.height;
  in.orientation = static_cast<int>(image.orientation);
  in.rotation = job.rotation;
  in.flipHorizontal = job.flipHorizontal;
  in.flipVertical = job.flipVertical;
  in.region = job.region;
  in.left = job.left;
  in.top = job.top;
  in.right = job.right;
  in.bottom = job.bottom;
  in.downscaleApproved = job.downscaleApproved;
  in.lossy = lossy;
  in.hdr = image.hdr != nullptr || job.hdr;
  in.ignoreTempPolicy = job.ignoreTempPolicy;
  // Only the tight copy goes on: the decoded picture and the file's bytes are let go before
  // the section is written, so the hand-over holds at most the copy and the section.
  image = vrellcore::ImageData();
  bytes = vrellcore::SharedBytes();
  const std::vector<std::uint8_t> exif = std::move(out.sourceExif);
  const char* exifReason = out.exifReason;
  out.image = PrepareSection(std::move(in));
  out.sourceExif = exif;
  out.exifReason = exifReason;
  return out;
}

}  // namespace editorlaunch
