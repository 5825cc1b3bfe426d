// What the action bar's buttons do: search, copy, save, crop-save, text recognition, AI, close,
// edit and zoom, and the upload image that the search and the AI send (the selection turned like
// the view, flattened on white, at most 1600 pixels on its longer side, JPEG quality 85).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/window/menu.h"
#include "platform/window/window.h"
#include "viewer/engine/thumb_disk_cache.h"
#include "viewer/foundation/lang.h"
#include "viewer/integration/editor_launch.h"
#include "viewer/region/bar_layout.h"
#include "viewer/region/crop_pipeline.h"
#include "viewer/region/crop_rules.h"
#include "viewer/region/region_actions.h"
#include "viewer/region/region_state.h"
#include "viewer/region/region_search.h"
#include "viewer/views/anim_player.h"
#include "viewer/views/notification.h"
#include "viewer/views/popup_menu.h"

using app::AppContext;

namespace region {

using foundation::Lang;
using views::AnimPlayer;
using views::Notification;

}  // namespace region

namespace region::search {
namespace {

constexpr int kCloseDrop = 2;
// UploadSize, SampleUploadPixels and DownscaleForUpload each derive their reduction factor from
// this limit; they must agree, or the sampled positions would not fit the output size.
constexpr int kUploadSide = 1600;

void Toast(AppContext& ctx, const char* key, unsigned long ms) {
  Notification::Show(region::host::Window(ctx), Lang(key), ms, Notification::Ordinary);
}

// The stored edges may be in either order; (120,80,20,200) becomes (20,80,120,200). The later
// steps count on left <= right and top <= bottom.
SelRect Ordered(const SelRect& s) {
  return {std::min(s.left, s.right), std::min(s.top, s.bottom), std::max(s.left, s.right),
          std::max(s.top, s.bottom)};
}

// The tool ends before its action runs.
void EndTool(AppContext& ctx) {
  // The selection rectangle isn't reset here; the actions work on an ordered copy taken
  // beforehand.
  RegionState& s = Region();
  s.mode = RegionMode::Idle;
  s.adjustOp = AdjustOp::None;
  s.hoverButton = -1;
  if (HWND hwnd = region::host::Window(ctx)) InvalidateRect(hwnd, nullptr, FALSE);
}

// Rounds outwards, so a pixel that is only partly covered counts: 10.2 to 20.1 gives 10 to 21, the
// right and bottom edges exclusive. Nothing is clamped to the picture here.
void WholePixels(const SelRect& o, int& l, int& t, int& r, int& b) {
  l = static_cast<int>(std::floor(o.left)), t = static_cast<int>(std::floor(o.top));
  r = static_cast<int>(std::ceil(o.right)), b = static_cast<int>(std::ceil(o.bottom));
}

// The view's turn off a quarter: logs it for the action and says so.
bool LogFineAngle(AppContext& ctx, const char* action) {
  const int rot = region::host::Turn(ctx).rotation;
  if (rot % 90 == 0) return false;
  // The nearest quarter turn, for the log: 50 gives 95 / 90 = 1, and -30 becomes 330, then 375 /
  // 90 = 4, which the last % 4 wraps to 0.
  const int q = ((rot % 360 + 360) % 360 + 45) / 90 % 4;
  perf::Log("region", "fine-angle rot=%d q=%d action=%s", rot, q, action);
  return true;
}

void Search(AppContext& ctx, const SelRect& o) {
  std::vector<std::uint8_t> pixels;
  int w = 0, h = 0;
  unsigned orientation = 1;
  const char* source = "display";
  // Pixels are taken before EndTool, so when extraction fails (it shows its own toast) the tool
  // and the selection remain for another try.
  if (!ExtractRegionPixels(ctx, o.left, o.top, o.right, o.bottom, pixels, w, h, orientation, source)) return;
  perf::Log("region", "adjust confirm img=(%.1f,%.1f,%.1f,%.1f) crop=%dx%d orient=%u src=%s", o.left, o.top, o.right,
            o.bottom, w, h, orientation, source);
  const bool fine = LogFineAngle(ctx, "search");
  EndTool(ctx);
  RunVisualSearch(ctx, std::move(pixels), w, h, fine);
}

void CropSaveButton(AppContext& ctx, const SelRect& o) {
  const region::host::ViewTurn turn = region::host::Turn(ctx);
  const char* refusal = nullptr;
  // Full turns count as upright. The turn is tested before the animation, so when both apply the
  // toast names the turn. A refusal returns before EndTool and leaves the tool open.
  if (turn.rotation % 360 != 0 || turn.flipH || turn.flipV) refusal = "Region.CropNeedUpright";
  else if (region::host::Animation(ctx).playing)
    refusal = "Region.CropNoAnim";
  if (refusal) {
    Toast(ctx, refusal, 3000);
    perf::Log("region", "bar click-disabled-cropsave %s", refusal);
    if (Region().cropSaveTestArm) {
      Region().cropSaveTestArm = false;
      std::wstring text = L"ok=0\nblocked=";
      for (const char* p = refusal; *p; ++p) text += static_cast<wchar_t>(*p);
      WriteCropStateDump(text + L"\n");
    }
    return;
  }
  int l, t, r, b;
  WholePixels(o, l, t, r, b);
  perf::Log("region", "adjust confirm-cropsave img=(%d,%d,%d,%d)", l, t, r, b);
  EndTool(ctx);
  CropSave(ctx, l, t, r, b);
}

void Recognise(AppContext& ctx, const SelRect& o) {
  perf::Log("region", "adjust confirm-ocr img=(%.1f,%.1f,%.1f,%.1f)", o.left, o.top, o.right, o.bottom);
  // The tool ends even when a recognition is still pending and the click brings up just the busy
  // toast.
  EndTool(ctx);
  if (region::ocr::PendingRequest(ctx) != 0) {
    Toast(ctx, "Ocr.Busy", 2500);
    return;
  }
  const std::uint32_t id = region::ocr::RequestRecognition(ctx, 1, true, o.left, o.top, o.right, o.bottom);
  if (id != 0) region::ocr::SetPendingRequest(ctx, id);
}

void AiMenu(AppContext& ctx) {
  if (region::ai::IsBusy()) {
    Toast(ctx, "Ai.Busy", 2500);
    return;
  }
  // The bar is laid out again to find where the AI button is now; the menu opens 2 pixels below
  // its left edge, converted from client to screen coordinates for Track.
  BarLayout bar;
  if (!LayoutBar(ctx, &bar) || !bar.showAi) return;
  HWND hwnd = region::host::Window(ctx);
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  AppendMenuW(menu, MF_STRING, 1, Lang("Ai.MenuDescribe"));
  AppendMenuW(menu, MF_STRING, 2, Lang("Ai.MenuExtract"));
  AppendMenuW(menu, MF_STRING, 3, Lang("Ai.MenuTranslate"));
  POINT pt{static_cast<LONG>(bar.buttons[kBtnAi].left), static_cast<LONG>(bar.buttons[kBtnAi].bottom) + 2};
  ClientToScreen(hwnd, &pt);
  perf::Log("region", "bar ai popup sel=%d", Region().mode == RegionMode::Adjust ? 1 : 0);
  const UINT choice = views::Track(hwnd, menu, pt.x, pt.y);
  // Any result outside 1 to 3 does nothing and leaves the tool open, as EndTool runs only in
  // ConfirmAiAction. Minus 1, the menu ids are the task numbers 0 describe, 1 extract and 2
  // translate.
  if (choice >= 1 && choice <= 3) ConfirmAiAction(ctx, static_cast<int>(choice) - 1);
}

void Edit(AppContext& ctx, const SelRect& o) {
  int l, t, r, b;
  WholePixels(o, l, t, r, b);
  perf::Log("region", "adjust confirm-edit img=(%d,%d,%d,%d)", l, t, r, b);
  EndTool(ctx);
  // In this mode the external editor opens without the rectangle, so an empty selection doesn't
  // matter and is tested only afterwards.
  if (region::host::Settings(ctx).values.EditorMode == 1) {
    region::host::OpenInExternalEditor(ctx);
    return;
  }
  if (l >= r || t >= b) {
    Toast(ctx, "Region.ErrTooSmall", 2500);
    return;
  }
  if (!integration::OpenEditor(ctx, true, l, t, r, b)) region::host::OpenInExternalEditor(ctx);
}

}  // namespace

void OnBarButton(AppContext& ctx, unsigned button) {
  RegionState& s = Region();
  CloseSizeEdit(ctx, kCloseDrop, "action", "-");
  if (button == kBtnClose) {
    CancelSelection(ctx);
    return;
  }
  ImageFrame f;
  if (SelectionFrame(ctx, &f) && f.comic) {
    region::host::PartRect part;
    region::host::ComicPart(ctx, part);
    perf::Log("region",
              "comic-sel %s btn=%d origin=(%.2f,%.2f) page=(%.2f,%.2f,%.2f,%.2f) bounds=(%d,%d,%d,%d) "
              "sel=(%.1f,%.1f,%.1f,%.1f)",
              "action", static_cast<int>(button), f.originX, f.originY, part.left, part.top, part.right, part.bottom,
              static_cast<int>(f.boundsLeft), static_cast<int>(f.boundsTop), static_cast<int>(f.boundsRight),
              static_cast<int>(f.boundsBottom), s.sel.left, s.sel.top, s.sel.right, s.sel.bottom);
  }
  const SelRect o = Ordered(s.sel);
  switch (button) {
    case kBtnSearch: Search(ctx, o); break;
    case kBtnCopy: StartCropAction(ctx, CropAction::Copy, false, std::wstring(), nullptr); break;
    case kBtnSave: StartCropAction(ctx, CropAction::Save, false, std::wstring(), nullptr); break;
    case kBtnCropSave: CropSaveButton(ctx, o); break;
    case kBtnOcr: Recognise(ctx, o); break;
    // No rectangle is passed: ConfirmAiAction reads the selection again once the menu has closed.
    case kBtnAi: AiMenu(ctx); break;
    case kBtnEdit: Edit(ctx, o); break;
    case kBtnZoom: ZoomToSelection(ctx, "bar"); break;
    default: break;
  }
}

namespace {

// The picture an action's pixels come from (the shown one or the playing animation's frame),
// the selection's whole pixels in it and the view's turn of them.
struct RegionSource {
  // Filled when a playing animation's frame was captured; it may hold pixels even while
  // `fromFrame` is false, so the flag decides which picture to read.
  vrellcore::ImageData frame;
  bool fromFrame = false;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  unsigned orientation = 1;
  const char* tag = "display";
};

// Settles what ExtractRegionPixels and ConfirmAiAction read: picture, pixel rectangle and combined
// orientation. Each false return has already shown a toast, so callers just stop.
bool ChooseRegionSource(AppContext& ctx, float left, float top, float right, float bottom, RegionSource& out) {
  const vrellcore::ImageData& shown = region::host::ShownImage(ctx);
  if (!shown.pixels || !shown.width || !shown.height) {
    Toast(ctx, "Region.ErrNoImage", 3000);
    return false;
  }
  SelectionPixelRect(shown, left, top, right, bottom, &out.x0, &out.y0, &out.x1, &out.y1);
  // The size test is made in the shown picture, where at least 8 pixels each way are needed; the
  // rectangle is computed again below for the picture finally chosen.
  if (!(out.x1 - out.x0 > 7 && out.y1 - out.y0 > 7)) {
    Toast(ctx, "Region.ErrTooSmall", 2500);
    return false;
  }
  float l = left, t = top, r = right, b = bottom;
  const AnimPlayer& anim = region::host::Animation(ctx);
  if (anim.playing && CaptureAnimationFrame(ctx, out.frame)) {
    float sw = 0, sh = 0;
    SourceSize(ctx, &sw, &sh);
    const float cw = static_cast<float>(anim.set.canvasWidth ? anim.set.canvasWidth : out.frame.width);
    const float ch = static_cast<float>(anim.set.canvasHeight ? anim.set.canvasHeight : out.frame.height);
    float ml, mt, mr, mb;
    // The selection is in the shown picture's coordinates, while the frame may differ in size and
    // orientation. l, t, r and b change only when the mapping succeeds, so a failure leaves the
    // shown picture with its own rectangle.
    if (region::host::MapRectBetweenOrientations(left, top, right, bottom, sw, sh, shown.orientation, cw, ch,
                                                 out.frame.orientation, ml, mt, mr, mb)) {
      out.fromFrame = true;
      l = ml, t = mt, r = mr, b = mb;
      out.tag = "anim";
    } else {
      perf::Log("region", "crop anim-frame-mismatch canvas=%ux%u logical=%.0fx%.0f", anim.set.canvasWidth,
                anim.set.canvasHeight, sw, sh);
    }
  }
  const vrellcore::ImageData& image = out.fromFrame ? out.frame : shown;
  SelectionPixelRect(image, l, t, r, b, &out.x0, &out.y0, &out.x1, &out.y1);
  // The mapped rectangle can be smaller than the one tested above, so here a rectangle of any
  // positive size will do but an empty one is refused.
  if (out.x1 <= out.x0 || out.y1 <= out.y0 || !image.pixels) {
    Toast(ctx, "Region.ErrSearch", 2500);
    return false;
  }
  const region::host::ViewTurn turn = region::host::Turn(ctx);
  // The stored orientation and the view's turn and flips become one code, so the pixels need to be
  // turned only once.
  out.orientation = region::host::ComposeOrientation(image.orientation, turn.rotation, turn.flipH, turn.flipV);
  return true;
}

}  // namespace

bool ExtractRegionPixels(AppContext& ctx, float left, float top, float right, float bottom,
                         std::vector<std::uint8_t>& out, int& width, int& height, unsigned& orientation,
                         const char*& source) {
  RegionSource src;
  if (!ChooseRegionSource(ctx, left, top, right, bottom, src)) return false;
  const vrellcore::ImageData& image = src.fromFrame ? src.frame : region::host::ShownImage(ctx);
  if (!CopyPixels(image, src.x0, src.y0, src.x1, src.y1, out)) {
    Toast(ctx, "Region.ErrSearch", 2500);
    return false;
  }
  source = src.tag;
  width = src.x1 - src.x0, height = src.y1 - src.y0;
  orientation = src.orientation;
  const int w0 = width, h0 = height;
  // A quarter turn exchanges width and height, hence the copies for the log. If it fails, the
  // pixels go out unturned and the code is reset to 1 to match.
  if (!BakeOrientation(out, width, height, static_cast<int>(orientation))) {
    perf::Log("region", "crop orient-fail code=%u %dx%d", orientation, w0, h0);
    orientation = 1;
  }
  return true;
}

void SampleUploadPixels(const vrellcore::ImageData& image, int x0, int y0, int x1, int y1, unsigned orientation,
                        std::vector<std::uint8_t>& out, int& width, int& height) {
  const int w0 = x1 - x0, h0 = y1 - y0;
  // Codes outside 2 to 8 count as 1, unturned. From 5 on the upright picture has the crop's sides
  // exchanged: a 4 x 2 crop becomes W = 2, H = 4.
  const unsigned o = orientation >= 2 && orientation <= 8 ? orientation : 1;
  const bool swap = o >= 5;
  const int W = swap ? h0 : w0, H = swap ? w0 : h0;
  int nw = 0, nh = 0;
  UploadSize(W, H, nw, nh);
  const bool scaled = nw != W || nh != H;
  const double f = static_cast<double>(kUploadSide) / std::max(W, H);
  // Output pixel to upright pixel, taken at the pixel's centre: 4000 pixels reduced to 1600 give f
  // = 0.4, so 0 reads 0.5 / 0.4 = 1 and 1 reads 3. The min guards the last index against rounding.
  auto along = [&](int i, int n) { return scaled ? std::min(static_cast<int>((i + 0.5) / f), n - 1) : i; };
  const std::size_t stride = image.stride ? image.stride : std::size_t{image.width} * 4;
  // The source byte offset of upright pixel (bx, by) is a part of bx plus a part of by.
  auto colPart = [&](int bx) -> std::size_t {
    // For code 6 upright x runs up the source rows and upright y along its columns, so upright (0,
    // 0) is the crop's bottom-left pixel, at row y0 + h0 - 1 and column x0.
    switch (o) {
      case 2: case 3: return std::size_t(x0 + w0 - 1 - bx) * 4;
      case 5: case 8: return std::size_t(y0 + bx) * stride;
      case 6: case 7: return std::size_t(y0 + h0 - 1 - bx) * stride;
      default: return std::size_t(x0 + bx) * 4;
    }
  };
  auto rowPart = [&](int by) -> std::size_t {
    switch (o) {
      case 3: case 4: return std::size_t(y0 + h0 - 1 - by) * stride;
      case 5: case 6: return std::size_t(x0 + by) * 4;
      case 7: case 8: return std::size_t(x0 + w0 - 1 - by) * 4;
      default: return std::size_t(y0 + by) * stride;
    }
  };
  // With both parts tabulated, the orientation switch runs nw + nh times instead of once for every
  // output pixel.
  std::vector<std::size_t> columns(static_cast<std::size_t>(nw)), rows(static_cast<std::size_t>(nh));
  for (int x = 0; x < nw; ++x) columns[x] = colPart(along(x, W));
  for (int y = 0; y < nh; ++y) rows[y] = rowPart(along(y, H));
  out.resize(static_cast<std::size_t>(nw) * nh * 4);
  const std::uint8_t* base = image.pixels.get();
  // In tiles of 64 x 64 output pixels, so that a turned picture's reads stay within a few cache
  // lines of 64 source rows.
  constexpr int kTile = 64;
  for (int ty = 0; ty < nh; ty += kTile) {
    const int yEnd = std::min(nh, ty + kTile);
    for (int tx = 0; tx < nw; tx += kTile) {
      const int xEnd = std::min(nw, tx + kTile);
      for (int y = ty; y < yEnd; ++y) {
        const std::uint8_t* row = base + rows[y];
        std::uint8_t* dst = out.data() + (static_cast<std::size_t>(y) * nw + tx) * 4;
        for (int x = tx; x < xEnd; ++x, dst += 4) {
          const std::uint8_t* p = row + columns[x];
          const unsigned a = p[3];
          if (a == 255) {
            std::memcpy(dst, p, 4);
            continue;
          }
          // The colours are taken as premultiplied, so white shows through by 255 - a: colour 64
          // with alpha 128 gives 64 + 127 = 191, and a clear pixel gives 255. The min caps a
          // colour larger than its alpha.
          for (int c = 0; c < 3; ++c) dst[c] = static_cast<std::uint8_t>(std::min(255u, p[c] + 255u - a));
          dst[3] = 255;
        }
      }
    }
  }
  width = nw, height = nh;
}

void FlattenOnWhite(std::vector<std::uint8_t>& bgra) {
  for (std::size_t i = 0; i + 3 < bgra.size(); i += 4) {
    const unsigned a = bgra[i + 3];
    if (a == 255) continue;
    for (int c = 0; c < 3; ++c) bgra[i + c] = static_cast<std::uint8_t>(std::min(255u, bgra[i + c] + 255u - a));
    bgra[i + 3] = 255;
  }
}

void UploadSize(int width, int height, int& outWidth, int& outHeight) {
  const int longer = std::max(width, height);
  outWidth = width, outHeight = height;
  if (longer <= kUploadSide) return;
  const double f = static_cast<double>(kUploadSide) / longer;
  // 4000 x 1000 gives 1600 x 400. The shorter side of 5000 x 1 would round 0.32 to 0, so it is
  // held at 1.
  outWidth = std::max(1, static_cast<int>(std::lround(width * f)));
  outHeight = std::max(1, static_cast<int>(std::lround(height * f)));
}

void DownscaleForUpload(std::vector<std::uint8_t>& bgra, int& width, int& height) {
  int nw = 0, nh = 0;
  UploadSize(width, height, nw, nh);
  if (nw == width && nh == height) return;
  const double f = static_cast<double>(kUploadSide) / std::max(width, height);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(nw) * nh * 4);
  std::vector<int> columns(static_cast<std::size_t>(nw));
  // The same centre rule as in SampleUploadPixels; the two have to stay alike for the upload
  // pixels to match. Rows are taken as tightly packed, width * 4 bytes.
  for (int x = 0; x < nw; ++x) columns[x] = std::min(static_cast<int>((x + 0.5) / f), width - 1);
  for (int y = 0; y < nh; ++y) {
    const int sy = std::min(static_cast<int>((y + 0.5) / f), height - 1);
    const std::uint8_t* row = bgra.data() + static_cast<std::size_t>(sy) * width * 4;
    std::uint8_t* dst = out.data() + static_cast<std::size_t>(y) * nw * 4;
    for (int x = 0; x < nw; ++x) std::memcpy(dst + x * 4, row + static_cast<std::size_t>(columns[x]) * 4, 4);
  }
  bgra.swap(out);
  width = nw, height = nh;
}

// Returns false only when no source could be chosen, with the tool still open. Once the source is
// settled the result is true, even if the encoding then fails with a toast.
bool ConfirmAiAction(AppContext& ctx, int task) {
  CloseSizeEdit(ctx, kCloseDrop, "action", "-");
  const SelRect o = Ordered(Region().sel);
  RegionSource src;
  if (!ChooseRegionSource(ctx, o.left, o.top, o.right, o.bottom, src)) return false;
  const bool swap = src.orientation >= 5 && src.orientation <= 8;
  const int w0 = src.x1 - src.x0, h0 = src.y1 - src.y0;
  perf::Log("region", "adjust confirm-ai task=%d img=(%.1f,%.1f,%.1f,%.1f) crop=%dx%d orient=%u src=%s", task, o.left,
            o.top, o.right, o.bottom, swap ? h0 : w0, swap ? w0 : h0, src.orientation, src.tag);
  LogFineAngle(ctx, "ai");
  EndTool(ctx);
  // The upload image sampled from the source rows: turned, flattened on white and reduced in one
  // pass, the same pixels as cutting, turning, flattening and reducing one after the other.
  std::vector<std::uint8_t> pixels;
  int w = 0, h = 0;
  SampleUploadPixels(src.fromFrame ? src.frame : region::host::ShownImage(ctx), src.x0, src.y0, src.x1, src.y1,
                     src.orientation, pixels, w, h);
  std::vector<std::uint8_t> jpeg;
  if (engine::EncodeJpegBgra(pixels.data(), w, h, w * 4, jpeg, 85) && !jpeg.empty())
    region::ai::StartImageRequest(ctx, task, std::move(jpeg), w, h);
  else
    Toast(ctx, "Region.ErrEncode", 3000);
  return true;
}

}  // namespace region::search
