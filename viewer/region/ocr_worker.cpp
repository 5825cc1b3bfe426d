// The recognition request and its worker: the shown picture (or a full decode of its file when a
// reduced preview is shown) is cropped to the region, turned as the view shows it, cut into
// tiles the recogniser takes and read; each word's box goes back to image space.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/base/perf_log.h"
#include "core/decode/dispatch.h"
#include "core/decode/source.h"
#include "viewer/filelist/file_list.h"
#include "platform/ocr/ocr.h"
#include "viewer/foundation/lang.h"
#include "viewer/region/crop_pipeline.h"
#include "viewer/region/crop_rules.h"
#include "viewer/region/region_actions.h"
#include "viewer/region/region_host.h"
#include "viewer/region/text_layer.h"
#include "viewer/views/notification.h"

using app::AppContext;

namespace region {

using foundation::Lang;
using views::Notification;

}  // namespace region

namespace region::ocr {
namespace {

// Width of the frame that region coordinates and word boxes refer to. A reduced preview carries
// its source's size in srcWidth; when that is zero the bitmap's own width is the frame. A 2000
// pixel preview of a 4000 pixel source gives 4000.
float LogicalW(const vrellcore::ImageData& i) { return static_cast<float>(i.srcWidth ? i.srcWidth : i.width); }
float LogicalH(const vrellcore::ImageData& i) { return static_cast<float>(i.srcHeight ? i.srcHeight : i.height); }

void Toast(AppContext& ctx, const std::wstring& text, unsigned long ms, Notification::Category category) {
  Notification::Show(region::host::Window(ctx), text, ms, category);
}

// Takes over `result`: it is either handed to the window or deleted here, so the worker must not
// touch it after this call. Busy is cleared before the post, so a new request can be accepted
// while this thread is still finishing; RequestRecognition joins it before starting the next.
void PostResult(OcrResult* result, HWND owner, double t0) {
  result->elapsedMs = perf::NowMs() - t0;
  const bool ok = result->ok;
  WorkerSlot& slot = Worker();
  slot.busy.store(false, std::memory_order_release);
  // A failed post frees the record itself.
  if (slot.postingAllowed.load()) {
    region::host::PostOcrResult(owner, ok, result);
    return;
  }
  delete result;
}

// The tile's pixels as the recogniser takes them: RGBA composited over white, at least 40 x 40.
std::vector<unsigned char> MakeTileBitmap(const vrellcore::ImageData& image, std::uint32_t x, std::uint32_t y,
                                          std::uint32_t w, std::uint32_t h, int& outW, int& outH) {
  // A tile under 40 pixels is padded at the right and bottom, so the picture stays at the top left
  // and word positions need no correction for the padding.
  outW = static_cast<int>(std::max<std::uint32_t>(w, 40));
  outH = static_cast<int>(std::max<std::uint32_t>(h, 40));
  // Filling with 0xFF makes the padding opaque white, the same background the transparent pixels
  // are composited over.
  std::vector<unsigned char> rgba(static_cast<std::size_t>(outW) * static_cast<std::size_t>(outH) * 4, 0xFF);
  // A stride of zero means tightly packed rows of four bytes a pixel.
  const std::size_t stride = image.stride ? image.stride : image.width * 4ull;
  for (std::uint32_t i = 0; i < h; ++i) {
    const std::uint8_t* src = image.pixels.get() + (y + i) * stride + x * 4ull;
    unsigned char* dst = rgba.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(outW) * 4;
    for (std::uint32_t j = 0; j < w; ++j, src += 4, dst += 4) {
      // The source is premultiplied BGRA, so compositing over white just adds the uncovered share
      // to each channel: black at alpha 128 becomes 0 + 127 = 127. The clamp catches a colour
      // value larger than its alpha, and the channel order is swapped to RGBA on the way.
      const int white = 255 - src[3];
      dst[0] = static_cast<unsigned char>(std::min(255, src[2] + white));
      dst[1] = static_cast<unsigned char>(std::min(255, src[1] + white));
      dst[2] = static_cast<unsigned char>(std::min(255, src[0] + white));
      dst[3] = 255;
    }
  }
  return rgba;
}

// What PlaceWord needs to take a box from tile pixels back to the shown image. It is filled in
// steps, by DecodeFullPicture (mapBack and the two frames), RecognitionWorker (scale and bitmap
// size), CropToRegion (offset) and TurnAsShown (o), and is read when the tiles are read.
struct WordPlace {
  int o = 1;
  float bitmapW = 0, bitmapH = 0;  // the cropped bitmap before orientation
  float offsetX = 0, offsetY = 0;
  float sx = 1, sy = 1;
  bool mapBack = false;
  float decW = 0, decH = 0, shownW = 0, shownH = 0;
  std::uint32_t decO = 1, shownO = 1;
};

// Undoes the preparation in reverse: add the tile's origin, turn back, add the crop offset, divide
// by the scale, then map to the shown frame if another one was decoded. With o = 1, a left edge at
// 100 in a tile starting at 640, a crop offset of 200 and a scale of 0.5 gives (100 + 640 + 200) /
// 0.5 = 1880.
TextWord PlaceWord(const WordPlace& p, const plat::ocr::Word& word, float tileX, float tileY) {
  float ax, ay, bx, by;
  UnorientPoint(p.o, static_cast<float>(word.left) + tileX, static_cast<float>(word.top) + tileY, p.bitmapW,
                p.bitmapH, ax, ay);
  UnorientPoint(p.o, static_cast<float>(word.right) + tileX, static_cast<float>(word.bottom) + tileY, p.bitmapW,
                p.bitmapH, bx, by);
  TextWord w;
  w.text = word.text;
  // Turning back can swap the two corners, so left and right are found again with min and max. The
  // offset is in bitmap pixels and is therefore added before the division by the scale.
  w.left = (std::min(ax, bx) + p.offsetX) / p.sx;
  w.right = (std::max(ax, bx) + p.offsetX) / p.sx;
  w.top = (std::min(ay, by) + p.offsetY) / p.sy;
  w.bottom = (std::max(ay, by) + p.offsetY) / p.sy;
  if (p.mapBack) {
    float l, t, r, b;
    if (region::host::MapRectBetweenOrientations(w.left, w.top, w.right, w.bottom, p.decW, p.decH, p.decO, p.shownW,
                                                 p.shownH, p.shownO, l, t, r, b))
      w.left = l, w.top = t, w.right = r, w.bottom = b;
  }
  return w;
}

// The full-resolution decode of a reduced preview. The decoded picture replaces `image` when
// its frame matches the shown one or maps onto it (the words then map back through `place`);
// otherwise the preview is read. False when the decode was cancelled.
bool DecodeFullPicture(const RecognitionRequest& req, vrellcore::CancelToken& token, vrellcore::ImageData& image,
                       WordPlace& place, OcrResult& result) {
  const double t1 = perf::NowMs();
  vrellcore::SharedBytes bytes;
  vrellcore::ImageData full;
  const std::wstring ext = region::search::SourceExtension(req.fullPath);
  // The steps run in order and stop at the first that fails, so the decoder sees bytes only after
  // a successful read with data. The token goes to both the read and the decode, so either can be
  // given up midway.
  const bool ok = vrellcore::ReadSourceBytes(req.fullPath, req.listIndex, bytes, nullptr, nullptr, &token,
                                             nullptr) &&
                  bytes.data &&
                  vrellcore::LoadImageFromMemory(bytes.data.get(), bytes.size, 0, 0, vrellcore::ScaleMode::Cover,
                                                 full, nullptr, &token, ext.empty() ? nullptr : ext.c_str()) &&
                  full.IsValid();
  if (!ok) {
    // A failure counts as a cancel when either the slot's flag or the token says so. Any other
    // failure returns true with `image` untouched, so the preview is read instead.
    if (Worker().cancel.load() || vrellcore::IsCancelled(&token)) {
      perf::Log("textocr", "cancelled during full decode");
      return false;
    }
    perf::Log("textocr", "full-decode fallback path=%ls", req.fullPath.c_str());
    return true;
  }
  const float fw = LogicalW(full), fh = LogicalH(full);
  // The sizes are compared exactly, which works because both sides come from LogicalW and LogicalH
  // on whole pixel counts. With equal frames no mapping is needed and `place` keeps its defaults.
  if (full.orientation == req.orientation && fw == req.logicalW && fh == req.logicalH) {
    image = full;
    result.decodeMs = perf::NowMs() - t1;
    return true;
  }
  // The mapping is tried on the region, or on the whole picture without one, before anything is
  // replaced. If it fails, `image` and `place` are still those of the preview and remain
  // consistent with each other.
  float l = 0, t = 0, r = req.logicalW, b = req.logicalH;
  if (req.hasRegion) l = req.left, t = req.top, r = req.right, b = req.bottom;
  float ml, mt, mr, mb;
  if (!region::host::MapRectBetweenOrientations(l, t, r, b, req.logicalW, req.logicalH, req.orientation, fw, fh,
                                                full.orientation, ml, mt, mr, mb)) {
    perf::Log("textocr", "frame-mismatch fallback from=%.0fx%.0f/e%d to=%.0fx%.0f/e%d", req.logicalW, req.logicalH,
              static_cast<int>(req.orientation), fw, fh, static_cast<int>(full.orientation));
    return true;
  }
  perf::Log("textocr", "frame-map from=%.0fx%.0f/e%d to=%.0fx%.0f/e%d", req.logicalW, req.logicalH,
            static_cast<int>(req.orientation), fw, fh, static_cast<int>(full.orientation));
  // From here on `image` is in the decoded frame: mapBack makes the worker scale by decW and decH,
  // CropToRegion map the region forward and PlaceWord map each word back. It must be set together
  // with the replacement of `image`.
  place.mapBack = true;
  place.decW = fw, place.decH = fh, place.decO = full.orientation;
  place.shownW = req.logicalW, place.shownH = req.logicalH, place.shownO = req.orientation;
  image = full;
  result.decodeMs = perf::NowMs() - t1;
  return true;
}

// Cuts the region (in the shown frame, mapped to the decoded one) out of `image`, and keeps
// its offset for the words' way back. False when the region is too small to read.
bool CropToRegion(const RecognitionRequest& req, vrellcore::ImageData& image, WordPlace& place) {
  // The corners are put in order first, so a region given from right to left or bottom to top is
  // cut the same way.
  float l = std::min(req.left, req.right), t = std::min(req.top, req.bottom);
  float r = std::max(req.left, req.right), b = std::max(req.top, req.bottom);
  if (place.mapBack) {
    float ml, mt, mr, mb;
    if (region::host::MapRectBetweenOrientations(l, t, r, b, place.shownW, place.shownH, place.shownO, place.decW,
                                                 place.decH, place.decO, ml, mt, mr, mb))
      l = std::min(ml, mr), t = std::min(mt, mb), r = std::max(ml, mr), b = std::max(mt, mb);
  }
  // Limits an edge to the bitmap, so a region reaching outside it cannot make the row copy below
  // read past the pixels.
  const auto clampTo = [](double v, std::uint32_t hi) {
    return static_cast<std::int64_t>(std::clamp(v, 0.0, static_cast<double>(hi)));
  };
  // Start edges are rounded down and end edges up, so pixels the region only partly covers are
  // included. At a scale of 0.5, a region from 101 to 205 gives floor(50.5) = 50 and ceil(102.5) =
  // 103, a crop 53 pixels wide.
  const std::int64_t x0 = clampTo(std::floor(l * place.sx), image.width);
  const std::int64_t y0 = clampTo(std::floor(t * place.sy), image.height);
  const std::int64_t x1 = clampTo(std::ceil(r * place.sx), image.width);
  const std::int64_t y1 = clampTo(std::ceil(b * place.sy), image.height);
  // At least four pixels are needed each way. This also catches an empty region and one wholly
  // outside the bitmap, whose clamped edges coincide.
  if (x1 - x0 <= 3 || y1 - y0 <= 3) return false;
  vrellcore::ImageData crop;
  crop.width = static_cast<std::uint32_t>(x1 - x0);
  crop.height = static_cast<std::uint32_t>(y1 - y0);
  crop.stride = crop.width * 4;
  // The crop is still in the stored layout, so it keeps the orientation for TurnAsShown to combine
  // with the view's turn.
  crop.orientation = image.orientation;
  crop.pixels = std::shared_ptr<std::uint8_t[]>(new std::uint8_t[static_cast<std::size_t>(crop.stride) * crop.height]);
  const std::size_t stride = image.stride ? image.stride : image.width * 4ull;
  for (std::uint32_t row = 0; row < crop.height; ++row)
    std::memcpy(crop.pixels.get() + static_cast<std::size_t>(row) * crop.stride,
                image.pixels.get() + (static_cast<std::size_t>(y0) + row) * stride + static_cast<std::size_t>(x0) * 4,
                crop.stride);
  // Replacing `image` changes its width and height, so the scale in `place` has to be computed
  // before this call. The offset is kept in bitmap pixels, as PlaceWord expects.
  image = std::move(crop);
  place.offsetX = static_cast<float>(x0), place.offsetY = static_cast<float>(y0);
  return true;
}

// The view's turn baked into the pixels; `place.o` keeps the orientation the words are read
// in. False when the turned picture is lost.
bool TurnAsShown(const RecognitionRequest& req, vrellcore::ImageData& image, WordPlace& place) {
  // The picture's own orientation and the view's rotation and flips become a single value. Values
  // 2 to 8 need the pixels turned; anything else is read as it lies, with o = 1.
  int o = static_cast<int>(region::host::ComposeOrientation(image.orientation, req.rotation, req.flipH, req.flipV));
  if (o >= 2 && o <= 8) {
    image.orientation = static_cast<std::uint32_t>(o);
    image.ApplyOrientation();
    if (!image.IsValid()) return false;
    // An orientation other than 1 after the call means the pixels were not turned. The words are
    // then read in the stored layout, so o falls back to 1 and PlaceWord does not undo a turn that
    // was not made.
    if (image.orientation != 1) {
      perf::Log("textocr", "orient-fail o=%d", o);
      o = 1;
    }
  } else {
    o = 1;
  }
  place.o = o;
  return true;
}

// The lines one tile found, each kept with the words whose centres lie in the tile's own core
// (the overlap belongs to its neighbour), placed in image space; their tile-space boxes go to
// `boxes` for the reading order.
void KeepTileLines(const std::vector<plat::ocr::Line>& found, const WordPlace& place, const TileAxis& cols,
                   std::size_t c, const TileAxis& rows, std::size_t r, OcrResult& result,
                   std::vector<SortBox>& boxes) {
  // The tile's origin in the turned bitmap, added to each word position since the recogniser
  // reports positions relative to the tile.
  const float tx = static_cast<float>(cols.start[c]), ty = static_cast<float>(rows.start[r]);
  for (const plat::ocr::Line& line : found) {
    TextLine out;
    SortBox box;
    for (const plat::ocr::Word& word : line.words) {
      // The centre decides which tile keeps a word, so one seen by two overlapping tiles is not
      // taken twice. The core includes its start and excludes its end. In a tile starting at 2000,
      // a word from 1000 to 1100 has its centre at 1050 + 2000 = 3050.
      const float cx = (static_cast<float>(word.left + word.right) / 2.0f) + tx;
      const float cy = (static_cast<float>(word.top + word.bottom) / 2.0f) + ty;
      if (cx < cols.coreStart[c] || cx >= cols.coreEnd[c] || cy < rows.coreStart[r] || cy >= rows.coreEnd[r])
        continue;
      const TextWord w = PlaceWord(place, word, tx, ty);
      const SortBox wb{static_cast<float>(word.left) + tx, static_cast<float>(word.top) + ty,
                       static_cast<float>(word.right) + tx, static_cast<float>(word.bottom) + ty};
      // The first kept word sets both boxes outright; growing them from their zero defaults would
      // pull left and top to 0.
      if (out.words.empty()) {
        out.left = w.left, out.top = w.top, out.right = w.right, out.bottom = w.bottom;
        box = wb;
      } else {
        out.left = std::min(out.left, w.left), out.top = std::min(out.top, w.top);
        out.right = std::max(out.right, w.right), out.bottom = std::max(out.bottom, w.bottom);
        box.left = std::min(box.left, wb.left), box.top = std::min(box.top, wb.top);
        box.right = std::max(box.right, wb.right), box.bottom = std::max(box.bottom, wb.bottom);
      }
      // The text is built from the kept words and not taken from the recogniser's line, which may
      // hold words that belong to a neighbouring tile.
      AppendWord(out.text, w.text);
      out.words.push_back(w);
    }
    // A line whose words all fell outside the core is dropped. Lines and boxes are pushed in
    // pairs, because SortReadingOrder relies on the same index meaning the same line in both.
    if (out.words.empty()) continue;
    result.lines.push_back(std::move(out));
    boxes.push_back(box);
  }
}

// Cuts the picture into tiles the recogniser takes and reads them in order. False, with no
// lines kept, when a tile is cancelled, finds no language or fails.
bool ReadTiles(const vrellcore::ImageData& image, const WordPlace& place, const plat::ocr::Languages& languages,
               OcrResult& result, std::vector<SortBox>& boxes) {
  WorkerSlot& slot = Worker();
  // A tile edge is at least 1024 pixels even if the recogniser reports a smaller limit. The
  // overlap is a quarter of the edge but at most 384: 256 for an edge of 1024, and 384 from 1536
  // upwards.
  const std::uint32_t edge = static_cast<std::uint32_t>(std::max(1024, plat::ocr::MaxImageDimension()));
  const std::uint32_t overlap = std::min<std::uint32_t>(edge / 4, 384);
  const TileAxis cols = SplitAxis(image.width, edge, overlap);
  const TileAxis rows = SplitAxis(image.height, edge, overlap);
  const std::size_t tiles = cols.start.size() * rows.start.size();
  result.tileCount = static_cast<std::uint32_t>(tiles);
  for (std::size_t r = 0; r < rows.start.size(); ++r) {
    for (std::size_t c = 0; c < cols.start.size(); ++c) {
      const std::size_t number = r * cols.start.size() + c;
      // Checked before each tile, and the same flag is handed to Recognize so that a running tile
      // can stop too. The lines of earlier tiles are cleared, so a cancelled run does not pass on
      // part of the text.
      if (slot.cancel.load()) {
        perf::Log("textocr", "cancelled at tile %zu/%zu", number, tiles);
        result.lines.clear();
        return false;
      }
      int bw = 0, bh = 0;
      const std::vector<unsigned char> bitmap =
          MakeTileBitmap(image, cols.start[c], rows.start[r], cols.length[c], rows.length[r], bw, bh);
      std::vector<plat::ocr::Line> found;
      const plat::ocr::Status status = plat::ocr::Recognize(bitmap.data(), bw, bh, languages, &slot.cancel, found);
      // A missing language gets its own flag in the result, so the receiver can tell it from other
      // failures, which leave just ok at false.
      if (status == plat::ocr::Status::NoLanguage) {
        result.noLanguage = true;
        result.lines.clear();
        return false;
      }
      if (status != plat::ocr::Status::Ok) {
        if (status == plat::ocr::Status::Cancelled) perf::Log("textocr", "cancelled at tile %zu/%zu", number, tiles);
        result.lines.clear();
        return false;
      }
      KeepTileLines(found, place, cols, c, rows, r, result, boxes);
    }
  }
  return true;
}

}  // namespace

// The one slot shared by the requesting thread and the worker. It is a static with a std::thread
// inside, and destroying that while joinable would terminate the process, so Shutdown has to join
// it before exit.
WorkerSlot& Worker() {
  static WorkerSlot slot;
  return slot;
}

bool RecognitionBusy(AppContext&) { return Worker().busy.load(); }

// Returns the id of the started request, or 0 when it is refused. Refusals before the busy
// exchange leave the slot alone; once busy is taken, a path that starts no worker must clear it
// again.
std::uint32_t RequestRecognition(AppContext& ctx, int mode, bool hasRegion, float left, float top, float right,
                                 float bottom) {
  WorkerSlot& slot = Worker();
  if (region::host::IsErrorPageCurrent(ctx)) {
    Toast(ctx, Lang("Ocr.ErrNoImage"), 2500, Notification::Ordinary);
    perf::Log("textocr", "request refused mode=%d (load-error page) msg=Ocr.ErrNoImage", mode);
    return 0;
  }
  if (region::host::ShownIsPending(ctx)) {
    Toast(ctx, Lang("Common.Loading"), 1000, Notification::Ordinary);
    perf::Log("textocr", "request refused mode=%d (image pending) msg=Common.Loading", mode);
    return 0;
  }
  // Testing and setting in one atomic step means that two requests cannot both find the slot free.
  if (slot.busy.exchange(true)) {
    Toast(ctx, Lang("Ocr.Busy"), 2500, Notification::Ordinary);
    return 0;
  }
  RecognitionRequest req;
  vrellcore::ImageData frame;
  if (region::search::CaptureAnimationFrame(ctx, frame))
    req.image = frame;
  else
    req.image = region::host::ShownImage(ctx);
  // No worker will run to clear busy on this path, so it is released here; otherwise later
  // requests would be refused as busy.
  if (!req.image.IsValid()) {
    slot.busy.store(false);
    Toast(ctx, Lang("Ocr.ErrNoImage"), 2500, Notification::Ordinary);
    return 0;
  }
  req.owner = region::host::Window(ctx);
  req.mode = mode;
  req.id = ++slot.idCounter;
  // Zero means refused to the caller, so a counter that wraps round to 0 is advanced once more.
  if (req.id == 0) req.id = ++slot.idCounter;
  req.listIndex = CurrentIndexNow(ctx);
  req.path = CurrentPathNow(ctx);
  req.logicalW = LogicalW(req.image);
  req.logicalH = LogicalH(req.image);
  req.hasRegion = hasRegion;
  req.left = left, req.top = top, req.right = right, req.bottom = bottom;
  req.orientation = req.image.orientation;
  const region::host::ViewTurn turn = region::host::Turn(ctx);
  req.rotation = turn.autoRotated ? 0 : turn.rotation;
  req.flipH = turn.flipH, req.flipV = turn.flipV;
  // A full decode is wanted when the bitmap is narrower than nine tenths of its source. For a
  // source 4000 wide, 3599 gives 35990 < 36000 and is decoded again, while 3600 is read as it is.
  // The 64-bit factors keep the products from overflowing.
  req.needsFullDecode = req.image.srcWidth != 0 && req.image.width * 10ull < req.image.srcWidth * 9ull;
  if (req.needsFullDecode) {
    filelist::FileList& list = region::host::List(ctx);
    req.fullPath = req.listIndex >= 0 ? list.PathAt(static_cast<std::uint64_t>(req.listIndex)) : req.path;
  }
  std::wstring toast = Lang("Ocr.Recognizing");
  if (req.rotation % 90 != 0) {
    toast += L"\n";
    toast += Lang("Region.FineAngleRounded");
  }
  Toast(ctx, toast, 60000, Notification::Transient);
  const std::uint32_t o = region::host::ComposeOrientation(req.orientation, req.rotation, req.flipH, req.flipV);
  perf::Log("textocr",
            "request id=%u mode=%d idx=%d region=%d full=%d src=%ux%u logical=%.0fx%.0f orient=%d rot=%d auto=%d "
            "flip=%d%d",
            req.id, mode, req.listIndex, hasRegion ? 1 : 0, req.needsFullDecode ? 0 : 1, req.image.width,
            req.image.height, req.logicalW, req.logicalH, static_cast<int>(o), turn.rotation, turn.autoRotated ? 1 : 0,
            req.flipH ? 1 : 0, req.flipV ? 1 : 0);
  // Busy is cleared before the previous worker returns, so its thread may still be joinable, and
  // assigning over a joinable std::thread terminates the process. The flags are reset after the
  // join, so the old worker cannot see them change.
  if (slot.thread.joinable()) slot.thread.join();
  slot.postingAllowed.store(true);
  slot.cancel.store(false);
  // The generation is noted after the join and before the start. Shutdown raises the counter,
  // which lets the worker's token recognise its request as superseded.
  req.generation = slot.generation.load();
  // The id is copied out first because `req` is moved into the thread on the next line.
  const std::uint32_t id = req.id;
  slot.thread = std::thread(RecognitionWorker, std::move(req));
  return id;
}

// Runs on the slot's thread with its own copy of the request. Each return goes through PostResult
// exactly once, which clears busy and disposes of the result; a new early exit must do the same or
// the slot stays busy.
void RecognitionWorker(RecognitionRequest req) {
  WorkerSlot& slot = Worker();
  const double t0 = perf::NowMs();
  auto* result = new OcrResult;
  result->mode = req.mode, result->id = req.id, result->listIndex = req.listIndex, result->path = req.path;
  vrellcore::CancelToken token;
  token.supersedeCounter = &slot.generation;
  token.supersedeStart = req.generation;
  vrellcore::ImageData image = req.image;
  WordPlace place;
  if (req.needsFullDecode && !req.fullPath.empty() && !DecodeFullPicture(req, token, image, place, *result)) {
    PostResult(result, req.owner, t0);
    return;
  }
  // Nothing to read.
  const float logicalW = place.mapBack ? place.decW : req.logicalW;
  const float logicalH = place.mapBack ? place.decH : req.logicalH;
  // The sizes are divisors just below. Written as !(x > 0), the test rejects NaN as well as zero
  // and negative values.
  if (slot.cancel.load() || !image.IsValid() || !(req.logicalW > 0) || !(req.logicalH > 0)) {
    PostResult(result, req.owner, t0);
    return;
  }
  // Bitmap pixels per unit of the frame, taken while `image` is still whole: a 3800 pixel bitmap
  // of a 4000 pixel source gives 0.95. After the crop the width would no longer match the frame.
  place.sx = static_cast<float>(image.width) / logicalW;
  place.sy = static_cast<float>(image.height) / logicalH;
  if (req.hasRegion && !CropToRegion(req, image, place)) {
    PostResult(result, req.owner, t0);
    return;
  }
  // The size after the crop but before the turn, since UnorientPoint works from the stored
  // layout's width and height.
  place.bitmapW = static_cast<float>(image.width), place.bitmapH = static_cast<float>(image.height);
  if (!TurnAsShown(req, image, place)) {
    PostResult(result, req.owner, t0);
    return;
  }
  result->width = image.width, result->height = image.height;
  // The recogniser in the user's language.
  const plat::ocr::Languages languages = plat::ocr::ChooseLanguages();
  if (!languages.found) {
    result->noLanguage = true;
    PostResult(result, req.owner, t0);
    return;
  }
  result->languageTag = languages.tag;
  perf::Log("textocr", "recogniser lang=%s psm=%d", languages.codes.c_str(), languages.pageSegmentation);
  std::vector<SortBox> boxes;
  if (ReadTiles(image, place, languages, *result, boxes)) {
    // Set only after all tiles were read. A picture without text is therefore a success with no
    // lines, not a failure.
    result->ok = true;
    if (result->lines.size() >= 2) SortReadingOrder(result->lines, boxes);
  }
  PostResult(result, req.owner, t0);
}

// Stops and waits for the worker. Posting is forbidden first, so that a result finished from then
// on is deleted rather than sent to the window; the cancel flag and the raised generation then
// reach the recogniser and the decoder. All this must come before the join, which would otherwise
// wait for the whole recognition.
void Shutdown() {
  WorkerSlot& slot = Worker();
  slot.postingAllowed.store(false);
  slot.cancel.store(true);
  slot.generation.fetch_add(1);
  vrellcore::WakeArchiveReaders();
  if (slot.thread.joinable()) {
    const double t = perf::NowMs();
    slot.thread.join();
    const double ms = perf::NowMs() - t;
    if (ms > 1.0) perf::Log("textocr", "shutdown join %.0fms (cancelled)", ms);
  }
  slot.busy.store(false);
}

}  // namespace region::ocr
