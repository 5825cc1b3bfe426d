// The metadata panel's entry: the quick summary that needs no parsing, the full metadata from
// the engine's cache, and the pixel size filled in from the engine or the picture on screen.
#include <cstdint>
#include <string>
#include <utility>

#include "core/base/perf_log.h"
#include "platform/window/window.h"
#include "viewer/app/app_context.h"
#include "viewer/engine/engine.h"
#include "viewer/metadata/exif_panel.h"
#include "viewer/metadata/metadata_parse.h"
#include "viewer/metadata/read/meta_text.h"

using app::AppContext;

namespace metadata {

namespace {

void InvalidateMain(AppContext& ctx) {
  if (ctx.hwnd) InvalidateRect(ctx.hwnd, nullptr, FALSE);
}

// The list path at the index when there is one, else the path being shown or opened.
std::wstring PathOf(AppContext& ctx, int index) {
  // A negative index, or an index the list has no path for, falls through to the document path, so
  // the result is empty only when that is empty too.
  if (index >= 0) {
    std::wstring listed = ctx.fileList.PathAt(static_cast<std::uint64_t>(index));
    if (!listed.empty()) return listed;
  }
  return ctx.nav.docPath;
}

}  // namespace

void ExifPanel::Update(AppContext& ctx) {
  ExifPanel& panel = ctx.exifPanel;
  if (!panel.visible || !ctx.engine) return;
  const int index = ctx.nav.currentIndex;
  // Stamped before the cache is tried, because a hit logs its latency as the time since this
  // stamp.
  panel.requestMs = perf::NowMs();
  panel.scrollY = 0;
  if (TryFullFromCache(ctx, index)) return;
  FillSummary(ctx, index);
  BackfillSize(ctx, index);
  panel.summaryOnly = true;
  panel.dirty = true;
  const std::wstring path = PathOf(ctx, index);
  // Queued only after a cache miss; until full metadata replaces it, the panel shows the summary
  // filled in above.
  if (!path.empty()) ctx.engine->QueueExifRead(index, path);
  InvalidateMain(ctx);
}

bool ExifPanel::TryFullFromCache(AppContext& ctx, int index) {
  if (index < 0 || !ctx.engine) return false;
  // Read into a local, so a miss returns with the panel's current info untouched.
  ExifInfo copy;
  if (!ctx.engine->TryGetExif(index, copy)) return false;
  ExifPanel& panel = ctx.exifPanel;
  panel.info = std::move(copy);
  panel.shownIndex = index;
  panel.summaryOnly = false;
  // Must follow the move into `panel.info`: the backfill does nothing when dimensions are already
  // present, so it has to see the new ones.
  BackfillSize(ctx, index);
  panel.dirty = true;
  perf::Log("exif-panel", "full idx=%d latency=%.1fms hit=1", index, perf::NowMs() - panel.requestMs);
  InvalidateMain(ctx);
  return true;
}

void ExifPanel::FillSummary(AppContext& ctx, int index) {
  ExifPanel& panel = ctx.exifPanel;
  // Clearing everything also drops the last picture's dimensions, which would otherwise stop
  // BackfillSize from setting new ones.
  panel.info = ExifInfo{};
  panel.shownIndex = index;
  const std::wstring path = PathOf(ctx, index);
  const std::uint64_t size = index >= 0 ? ctx.fileList.EntrySize(static_cast<std::uint64_t>(index)) : 0;
  if (path.empty()) return;
  std::wstring name = path;
  // Keeps what follows the first "::", then what follows the last slash of either kind:
  // "a.zip::dir/b.jpg" becomes "dir/b.jpg", then "b.jpg".
  if (const std::size_t sep = name.find(L"::"); sep != std::wstring::npos) name = name.substr(sep + 2);
  if (const std::size_t slash = name.find_last_of(L"\\/"); slash != std::wstring::npos) name = name.substr(slash + 1);
  panel.info.fileName = name;
  if (size > 0) {
    // 1536 bytes are shown as 1.50 KB, and 1048576 is the first size shown in MB. A size of 0
    // leaves the field empty.
    panel.info.fileSize = size < 1048576 ? metadata::FixedText(static_cast<double>(size) / 1024.0, 2) + L" KB"
                                         : metadata::FixedText(static_cast<double>(size) / 1048576.0, 2) + L" MB";
  }
  // The extension alone names the format: nothing of the file is opened or queried.
  panel.info.formatName = metadata::FormatNameFromExtension(name);
}

void ExifPanel::BackfillSize(AppContext& ctx, int index) {
  ExifPanel& panel = ctx.exifPanel;
  if (!panel.info.dimensions.empty()) return;
  std::uint32_t w = 0, h = 0;
  if (!(index >= 0 && ctx.engine && ctx.engine->GetImageSize(index, &w, &h) && w && h)) {
    // The engine may have given only one side, so both are reset before the fallback.
    w = h = 0;
    const std::wstring path = PathOf(ctx, index);
    // The picture on screen may still be another one; its size is used only when its path matches.
    if (path.empty() || path != ctx.shownPath) return;
    const vrellcore::ImageData& image = ctx.shown.shownImage;
    w = image.srcWidth;
    h = image.srcHeight;
    if (w == 0 || h == 0) return;
    // Orientations 5 to 8 turn the picture a quarter, so a 4000 x 3000 source with orientation 6
    // reads 3000 x 4000.
    if (image.orientation >= 5 && image.orientation <= 8) std::swap(w, h);
  }
  if (w == 0 || h == 0) return;
  panel.info.dimensions = metadata::UIntText(w) + L" x " + metadata::UIntText(h);
  panel.dirty = true;
  perf::Log("exif-panel", "size-backfill idx=%d %ux%u", index, w, h);
  InvalidateMain(ctx);
}

}  // namespace metadata
