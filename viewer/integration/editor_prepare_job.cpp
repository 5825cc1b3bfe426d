#include "viewer/integration/editor_prepare_job.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cmath>
#include <cwctype>

#include <sys/mman.h>
#include <unistd.h>

#include "core/base/archive_path.h"
#include "core/base/perf_log.h"
#include "core/decode/cancel.h"
#include "core/decode/decode_context.h"
#include "core/decode/dispatch.h"
#include "core/decode/image_data.h"
#include "core/decode/source.h"
#include "viewer/metadata/exif_transplant.h"
#include "viewer/integration/editor_protocol.h"

namespace integration {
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

// The names, the output folder and the section for pixels made ready: `section` holds them (a
// buffer, or a writer with their size) with their flags and source size.
PreparedImage NameAndWrite(PreparedImage r, const PrepareInput& in, SectionInput section) {
  // "::" splits only where the archive really is a file, so "a::b.jpg" stays a plain file.
  std::wstring archive, inner;
  const bool entry = archivepath::SplitEntryPath(in.sourcePath, &archive, &inner);
  if (entry) section.flags |= 0x04;
  const std::uint32_t width = section.pixels ? section.pixels->width : section.width;
  const std::uint32_t height = section.pixels ? section.pixels->height : section.height;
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
  const std::wstring ext = !in.lossy || section.hasAlpha ? L"png" : L"jpg";
  const std::wstring marker = in.region ? L"-crop-edit" : L"-edit";
  std::wstring leaf = base + marker + L"." + ext;
  std::wstring display = entry ? FileNameOf(archive) + L"/" + FileNameOf(inner) : FileNameOf(in.sourcePath);
  if (in.region) display += L" [" + std::to_wstring(width) + L"×" + std::to_wstring(height) + L"]";
  if (!entry && outDir + L"/" + leaf == in.sourcePath) {
    leaf = base + marker + L"2." + ext;
    if (outDir + L"/" + leaf == in.sourcePath) return Fail(r, "same-path");
  }
  section.strings[0] = in.sourcePath;
  section.strings[1] = outDir;
  section.strings[2] = leaf;
  section.strings[3] = display;
  const char* why = nullptr;
  r.sectionFd = CreateSection(section, &r.totalBytes, &why);
  if (r.sectionFd < 0) return Fail(r, why);
  r.ok = true;
  r.width = width;
  r.height = height;
  r.srcWidth = section.srcWidth;
  r.srcHeight = section.srcHeight;
  r.flags = section.flags;
  r.outDir = outDir;
  r.suggestedLeaf = leaf;
  r.displayName = display;
  return r;
}

// Where the output pixel (x, y) of the baked view (orientation, quarter turns, mirrors) comes
// from: source x = a·x + b·y + (W − 1 when a or b is negative), source y = d·x + e·y + (H − 1
// when d or e is negative); `swap` exchanges the output's sides. Read off a 2 × 3 probe that the
// buffer operations turn, so it is the same view they make.
struct ViewMapping {
  bool swap = false;
  int a = 1, b = 0, d = 0, e = 1;
};

bool MappingOf(int orientation, int rotation, bool flipH, bool flipV, ViewMapping* out) {
  PixelBuffer probe;
  probe.width = 2;
  probe.height = 3;
  for (std::uint8_t i = 0; i < 6; ++i) probe.bytes.insert(probe.bytes.end(), {i, 0, 0, 255});
  if (orientation >= 2 && orientation <= 8 && !Orient(probe, orientation)) return false;
  if (const int q = QuarterTurnsOf(rotation); q != 0 && !RotateQuarterTurns(probe, q)) return false;
  if (flipH) MirrorHorizontal(probe);
  if (flipV) MirrorVertical(probe);
  const int at00 = probe.bytes[0], at10 = probe.bytes[4], at01 = probe.bytes[4ull * probe.width];
  out->swap = probe.width == 3;
  out->a = at10 % 2 - at00 % 2;
  out->d = at10 / 2 - at00 / 2;
  out->b = at01 % 2 - at00 % 2;
  out->e = at01 / 2 - at00 / 2;
  return true;
}

// The decoded picture written through the mapping into the section, in bands of about 2 MB of
// source rows from the top. Once a band is written, the decoded 2 MB pieces (the decoder's huge
// pages) wholly above its end are given back to the system when `release` is set, and the
// section's pages are made as they are reached, so the hand-over holds about one picture at any
// time rather than the picture and the section.
constexpr std::uintptr_t kReleaseGrain = 2u << 20;

void ReleaseConsumed(const std::uint8_t* begin, const std::uint8_t* consumedEnd, std::uintptr_t* released) {
  const std::uintptr_t from = std::max(*released, (reinterpret_cast<std::uintptr_t>(begin) + kReleaseGrain - 1) &
                                                      ~(kReleaseGrain - 1));
  const std::uintptr_t to = reinterpret_cast<std::uintptr_t>(consumedEnd) & ~(kReleaseGrain - 1);
  if (to <= from) return;
  ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
  *released = to;
}

// Pages of the section from `p` for `bytes`, made in one call instead of a fault each (a hint:
// a kernel without it faults them in as they are written).
void PopulateRange(std::uint8_t* p, std::size_t bytes) {
  const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(p) & ~(page - 1);
  const std::uintptr_t to = reinterpret_cast<std::uintptr_t>(p) + bytes;
  ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
}

void WriteMapped(std::uint8_t* dst, const vrellcore::ImageData& image, const ViewMapping& m, std::uint32_t outW,
                 bool release) {
  const std::int64_t stride = image.stride ? image.stride : 4ll * image.width;
  const std::int64_t W = image.width, H = image.height;
  // The inverse of the mapping (its matrix is a signed permutation, so its transpose):
  // output x = a·(sx − x0) + d·(sy − y0), y = b·(sx − x0) + e·(sy − y0).
  const std::int64_t x0 = m.a < 0 || m.b < 0 ? W - 1 : 0;
  const std::int64_t y0 = m.d < 0 || m.e < 0 ? H - 1 : 0;
  const std::int64_t outStride = 4ll * outW;
  const std::uint8_t* src = image.pixels.get();
  const std::int64_t band = std::max<std::int64_t>(1, static_cast<std::int64_t>(kReleaseGrain) / stride);
  std::uintptr_t released = 0;
  for (std::int64_t top = 0; top < H; top += band) {
    const std::int64_t bottom = std::min(H, top + band);
    if (m.b == 0) {
      // Each source row is one output row, forwards or backwards.
      const std::int64_t yTop = m.e * (top - y0), yBottom = m.e * (bottom - 1 - y0);
      const std::int64_t first = std::min(yTop, yBottom);
      PopulateRange(dst + first * outStride, static_cast<std::size_t>((bottom - top) * outStride));
      for (std::int64_t sy = top; sy < bottom; ++sy) {
        const std::uint8_t* from = src + sy * stride;
        std::uint8_t* to = dst + m.e * (sy - y0) * outStride;
        if (m.a > 0) {
          std::memcpy(to, from, static_cast<std::size_t>(4 * W));
          continue;
        }
        for (std::int64_t sx = 0; sx < W; ++sx) std::memcpy(to + 4 * (x0 - sx), from + 4 * sx, 4);
      }
    } else {
      // Each source column is one output row; the band fills a run of columns in every row.
      for (std::int64_t sx = 0; sx < W; ++sx) {
        std::uint8_t* row = dst + m.b * (sx - x0) * outStride;
        const std::uint8_t* from = src + top * stride + 4 * sx;
        for (std::int64_t sy = top; sy < bottom; ++sy, from += stride)
          std::memcpy(row + 4 * (m.d * (sy - y0)), from, 4);
      }
    }
    if (release) ReleaseConsumed(src, src + bottom * stride, &released);
  }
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
  SectionInput section;
  section.pixels = &px;
  section.hasAlpha = hasAlpha;
  section.flags = flags;
  section.srcWidth = srcW;
  section.srcHeight = srcH;
  return NameAndWrite(std::move(r), in, std::move(section));
}

namespace {

// The decode of the file's bytes for the editor, in the file's own colours, and at the
// editor's limits when the user accepted the downscale of a whole picture.
bool DecodeForEditor(const FileJob& job, const vrellcore::SharedBytes& bytes, const std::wstring& ext,
                     const vrellcore::CancelToken* cancel, vrellcore::ImageData& image) {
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
  // A downscaled picture is scaled to the limits afterwards: the decode gives the fewest pixels
  // that cover them.
  const bool ok =
      vrellcore::LoadImageFromMemory(bytes.data.get(), bytes.size, maxW, maxH, vrellcore::ScaleMode::CoverSmallest,
                                     image, nullptr, cancel, ext.empty() ? nullptr : ext.c_str());
  vrellcore::ResetThreadColorDeferral();
  return ok && image.pixels && image.width != 0 && image.height != 0;
}

// The preparation's input for a decoded picture and the job's view.
PrepareInput InputOf(const FileJob& job, const vrellcore::ImageData& image, bool lossy) {
  PrepareInput in;
  in.sourcePath = job.sourcePath;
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
  return in;
}

// The whole picture within the editor's limits goes from the decoder's buffer straight into
// the section, turned on the way: no copy of it is made. False when the picture is a region,
// has no such mapping or exceeds the limits; the file's bytes are let go before the write.
bool WriteWholeMapped(const FileJob& job, const PrepareInput& in, vrellcore::ImageData& image,
                      vrellcore::SharedBytes& bytes, PreparedImage& made) {
  ViewMapping map;
  if (job.region || !MappingOf(in.orientation, in.rotation, in.flipHorizontal, in.flipVertical, &map)) return false;
  const std::uint32_t outW = map.swap ? image.height : image.width;
  const std::uint32_t outH = map.swap ? image.width : image.height;
  if (std::max(outW, outH) > kEditorMaxSide || static_cast<std::uint64_t>(outW) * outH > kEditorMaxArea) return false;
  bytes = vrellcore::SharedBytes();
  const double fx = in.sourceWidth == image.width ? 1.0 : static_cast<double>(in.sourceWidth) / image.width;
  const double fy = in.sourceHeight == image.height ? 1.0 : static_cast<double>(in.sourceHeight) / image.height;
  SectionInput section;
  section.width = outW;
  section.height = outH;
  section.srcWidth = static_cast<std::uint32_t>(std::lround(outW * (map.swap ? fy : fx)));
  section.srcHeight = static_cast<std::uint32_t>(std::lround(outH * (map.swap ? fx : fy)));
  if (in.hdr) section.flags |= 0x20;
  if (outW != section.srcWidth || outH != section.srcHeight) section.flags |= 0x02;
  const std::size_t stride = image.stride ? image.stride : 4ull * image.width;
  for (std::uint32_t y = 0; y < image.height && !section.hasAlpha; ++y) {
    const std::uint8_t* row = image.pixels.get() + stride * y;
    for (std::uint32_t x = 0; x < image.width; ++x)
      if (row[4 * x + 3] != 255) {
        section.hasAlpha = true;
        break;
      }
  }
  if (section.hasAlpha) section.flags |= 0x01;
  // The decoded pixels are handed back as they are written when nothing else holds them.
  const bool release = image.pixels.use_count() == 1;
  section.write = [&](std::uint8_t* dst) { WriteMapped(dst, image, map, outW, release); };
  PreparedImage start;
  start.sourcePath = job.sourcePath;
  made = NameAndWrite(std::move(start), in, std::move(section));
  return true;
}

}  // namespace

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
  if (metadata::CaptureSourceExif(bytes.data.get(), static_cast<std::size_t>(bytes.size), out.sourceExif, &why))
    out.exifReason = "ok";
  else
    out.exifReason = why ? why : "no-source-exif";
  vrellcore::ImageData image;
  if (!DecodeForEditor(job, bytes, ext, cancel, image))
    return fail(vrellcore::IsCancelled(cancel) ? "cancelled" : "decode");
  out.decodeMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  PrepareInput in = InputOf(job, image, lossy);
  PreparedImage made;
  if (!WriteWholeMapped(job, in, image, bytes, made)) {
    if (!CopyPixelsTight(image.pixels.get(), image.width, image.height, image.stride, in.pixels)) return fail("alloc");
    // Only the tight copy goes on: the decoded picture and the file's bytes are let go before
    // the section is written, so the hand-over holds at most the copy and the section.
    image = vrellcore::ImageData();
    bytes = vrellcore::SharedBytes();
    made = PrepareSection(std::move(in));
  }
  out.image = std::move(made);
  return out;
}

}  // namespace integration
