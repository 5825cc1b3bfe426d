// The region tool's view of the viewer: each answer read from AppContext or handed to the
// window's and the commands' own steps.
#include "viewer/region/region_host.h"

#include <bit>
#include <cstdint>

#include "platform/gfx/device_context.h"
#include "viewer/app/app_context.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/region/region_tools.h"
#include "viewer/commands/command_target.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/crop_save.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/commands/path_utils.h"
#include "viewer/commands/safe_save.h"
#include "viewer/commands/view_commands.h"
#include "viewer/commands/view_steps.h"
#include "viewer/output/safe_output.h"
#include "viewer/render/viewport.h"
#include "viewer/window/app_window.h"
#include "viewer/window/comic_layout.h"
#include "viewer/window/frame_flow.h"
#include "viewer/window/opening/opening.h"

using output::OutputFormat;
using render::AdjustValues;
using render::GfxDevice;
using render::ImageTile;
using render::Renderer;
using render::ShownPicture;
using render::TryMapRectBetweenOrientations;
using render::ViewMatrix;
using render::Viewport;
using views::AnimPlayer;
using views::Notification;
using window::ComicPixelRect;

namespace region::host {

HWND Window(app::AppContext& ctx) { return ctx.hwnd; }

// When the viewer sits inside another window, the root ancestor is that outer window. Without an
// ancestor the viewer's own handle is returned, which is null when there is no window yet.
HWND TopLevelWindow(app::AppContext& ctx) {
  HWND root = ctx.hwnd ? GetAncestor(ctx.hwnd, GA_ROOT) : nullptr;
  return root ? root : ctx.hwnd;
}

const vrellcore::ImageData& ShownImage(app::AppContext& ctx) { return ctx.shown.shownImage; }

// Gives null unless there is at least one tile and the image behind the tiles is valid. The
// pointer leads into the context, so it must not be kept past a change of the tiled image.
const vrellcore::ImageData* TiledImage(app::AppContext& ctx) {
  const render::TiledImage& tiled = ctx.shown.tiledImage;
  return !tiled.tiles.empty() && tiled.image.IsValid() ? &tiled.image : nullptr;
}

ViewAffine Matrix(app::AppContext& ctx) {
  ViewAffine m;
  // The coefficients below are copied whether or not the matrix is valid, so a caller must test
  // this flag before using them.
  m.valid = ctx.viewport.valid;
  const ViewMatrix& v = ctx.viewport.matrix;
  m.m11 = v.m11, m.m12 = v.m12, m.m21 = v.m21, m.m22 = v.m22, m.dx = v.dx, m.dy = v.dy;
  return m;
}

ViewTurn Turn(app::AppContext& ctx) {
  return ViewTurn{ctx.viewport.rotation, ctx.viewport.autoRotated, ctx.viewport.flipH, ctx.viewport.flipV};
}

bool ClientToImage(app::AppContext& ctx, float x, float y, float& ix, float& iy) {
  return ctx.viewport.ClientToImage(x, y, ix, iy);
}

bool ImageToClient(app::AppContext& ctx, float x, float y, float& cx, float& cy) {
  return ctx.viewport.ImageToClient(x, y, cx, cy);
}

// On false the caller's rectangle is left as it was. The null argument declines the inner
// rectangle, which ComicCrop asks for.
bool ComicPart(app::AppContext& ctx, PartRect& part) {
  ComicPixelRect crop;
  if (!window::ComicCropPixelRect(ctx, crop, nullptr)) return false;
  part = PartRect{crop.left, crop.top, crop.right, crop.bottom};
  return true;
}

AnimPlayer& Animation(app::AppContext& ctx) { return ctx.animPlayer; }
Notification& Notices(app::AppContext& ctx) { return ctx.notification; }
filelist::FileList& List(app::AppContext& ctx) { return ctx.fileList; }
vrellcore::Settings& Settings(app::AppContext& ctx) { return ctx.settings; }
int CurrentIndex(app::AppContext& ctx) { return ctx.nav.currentIndex; }
std::uint32_t OpenGeneration(app::AppContext& ctx) { return ctx.nav.openGeneration; }
const std::wstring& ShownPathField(app::AppContext& ctx) { return ctx.shownPath; }
const std::wstring& OpeningPath(app::AppContext& ctx) { return ctx.nav.docPath; }
bool KeyRepeat(app::AppContext& ctx) { return ctx.input.keyRepeat; }
const plat::gfx::TextFactory* TextFactory(app::AppContext& ctx) { return ctx.gfx.dwriteFactory.get(); }
// A DPI of zero or less counts as not known yet and becomes 96, the unscaled value, so callers can
// divide by the result.
int Dpi(app::AppContext& ctx) { return ctx.dpi > 0 ? ctx.dpi : 96; }

bool WebtoonActive(app::AppContext& ctx) { return ctx.webtoonView.active; }
bool DualActive(app::AppContext& ctx) { return ctx.dualView.active; }
bool QuadActive(app::AppContext& ctx) { return ctx.quadView.active; }

// The hover flag is cleared along with the tip, or the next tip would appear with its close button
// already highlighted.
void HideDragTip(app::AppContext& ctx) {
  ctx.regionTip.showing = false;
  ctx.regionTip.closeHovered = false;
}

bool IsErrorPageCurrent(app::AppContext& ctx) { return window::IsErrorPageCurrent(ctx); }

// Only the yes or no of the classification is wanted; the kind and the path are filled because the
// call takes them, then dropped.
bool ShownIsPending(app::AppContext& ctx) {
  const char* kind = nullptr;
  std::wstring path;
  return window::ClassifyCurrentView(ctx, &kind, &path);
}

bool IsGridCommandTarget(app::AppContext& ctx) { return commands::IsGridCommandTarget(ctx); }

bool GridActive(app::AppContext& ctx) { return ctx.gridView.active; }
bool SlideshowRunning(app::AppContext& ctx) { return ctx.slideshow.running; }
bool HasShownBitmap(app::AppContext& ctx) { return ctx.shown.shownBitmap != nullptr; }
bool TitleBandLive(app::AppContext& ctx) { return window::TitleBarShown(ctx); }

namespace {

// The picture the magnifier draws, chosen as the canvas chooses it.
struct LoupeSource {
  plat::gfx::BitmapPtr bitmap;
  // True only for the HDR bitmap; DrawShownLoupe passes it on so the renderer knows which kind of
  // pixels it gets.
  bool linear = false;
  // Only a flag: the tiles themselves stay in the context's tiled image and are read from there.
  bool tiles = false;
};

// Starts from the ordinary bitmap and replaces it in at most one of two cases. DrawShownLoupe and
// DrawStamp both choose through here, so the stamp describes the same source that gets drawn.
LoupeSource ChooseLoupeSource(app::AppContext& ctx) {
  const GfxDevice& gfx = ctx.gfx;
  const ShownPicture& s = ctx.shown;
  LoupeSource out;
  out.bitmap = s.shownBitmap;
  const vrellcore::ImageData& img = s.shownImage;
  // All three must hold: HDR output, a linear frame and an HDR bitmap that exists. If one is
  // missing, the choice falls through to the tone-mapped test.
  if (gfx.hdrOutput && gfx.linearFrame && s.shownHdrBitmap) {
    out.bitmap = s.shownHdrBitmap;
    // The tone-mapped bitmap stands in only on a display that is not HDR, in output mode 2, for a
    // picture with HDR data of non-zero size. Otherwise the ordinary bitmap stays.
    out.linear = true;
  } else if (!gfx.displayHdr && window::EffectiveHdrOutputMode(ctx) == 2 && img.hdr && img.hdrWidth && img.hdrHeight &&
             s.shownToneMappedBitmap) {
    out.bitmap = s.shownToneMappedBitmap;
  }
  // Tiles belong to the ordinary bitmap, so they are ruled out once another one has been chosen.
  // The generation must also match: tiles made for an earlier device cannot be drawn with the
  // present one.
  out.tiles = out.bitmap && out.bitmap == s.shownBitmap && !s.tiledImage.tiles.empty() &&
              s.tiledImage.generation == gfx.deviceGeneration;
  return out;
}

std::uint64_t Bits(float v) { return std::bit_cast<std::uint32_t>(v); }

}  // namespace

// False means nothing was drawn, because the context, its target or a bitmap to show is missing.
// True means only that the draw was issued, since DrawLoupe's outcome is not looked at.
bool DrawShownLoupe(app::AppContext& ctx, plat::gfx::DeviceContext* dc, float left, float top, float right,
                    float bottom, float canvasW, float canvasH, float sx, float sy, float magnification,
                    int sampleSize) {
  if (!dc || !dc->GetTarget()) return false;
  const LoupeSource src = ChooseLoupeSource(ctx);
  if (!src.bitmap) return false;
  const ShownPicture& s = ctx.shown;
  // Without tiles the size stays zero, matching the null tile pointer passed below; the two must
  // agree.
  const plat::gfx::SizeF tiledSize = src.tiles ? plat::gfx::SizeF{static_cast<float>(s.tiledImage.image.width),
                                                                  static_cast<float>(s.tiledImage.image.height)}
                                               : plat::gfx::SizeF{};
  ctx.renderer.DrawLoupe(dc, src.bitmap, {canvasW, canvasH}, ctx.viewport, window::ShownSourceSize(ctx), src.linear,
                         {sx, sy}, {left, top, right, bottom}, magnification, ctx.gfx.deviceGeneration,
                         src.tiles ? &s.tiledImage : nullptr, tiledSize, sampleSize);
  return true;
}

// Flattens the picture, device and colour state behind the loupe's drawing into numbers, so two
// stamps can be compared element by element. The cursor, the magnification and the viewport are
// not in it, so equal stamps alone do not mean an equal loupe. A new setting that changes the
// drawn pixels has to be added here too, or a comparison will miss its change.
std::vector<std::uint64_t> DrawStamp(app::AppContext& ctx) {
  const LoupeSource src = ChooseLoupeSource(ctx);
  const GfxDevice& gfx = ctx.gfx;
  const Renderer& r = ctx.renderer;
  std::vector<std::uint64_t> out;
  // The fixed part takes 19 entries; tiles add 2 for the image size and 5 each. Two tiles make 31
  // and fit, while three make 36 and let the vector grow.
  out.reserve(32);
  // Zero stands for no bitmap; the serial and the address are both recorded, so a change in either
  // one changes the stamp.
  out.push_back(src.bitmap ? src.bitmap->Serial() : 0);
  out.push_back(reinterpret_cast<std::uintptr_t>(src.bitmap.get()));
  out.push_back(src.linear);
  out.push_back(gfx.deviceGeneration);
  out.push_back(gfx.LinearOutput());
  out.push_back(Bits(gfx.sdrWhiteNits));
  const plat::gfx::SizeF picture = window::ShownSourceSize(ctx);
  out.push_back(Bits(picture.width));
  out.push_back(Bits(picture.height));
  const AdjustValues& v = r.adjust;
  // Going through 32 unsigned bits keeps negative adjustments distinct without sign extension: -1
  // is stored as 0xFFFFFFFF.
  for (const std::int32_t n : {v.brightness, v.contrast, v.gamma, v.saturation, v.sharpen})
    out.push_back(static_cast<std::uint32_t>(n));
  out.push_back(r.chainOn);
  out.push_back(r.chainFailed);
  out.push_back(Bits(r.autoSharpen));
  out.push_back(r.linear);
  out.push_back(Bits(r.outputScale));
  // Pushed even when false, so a stamp without tiles differs from one with them at this position
  // as well as in length.
  out.push_back(src.tiles);
  if (src.tiles) {
    const ShownPicture& s = ctx.shown;
    out.push_back(s.tiledImage.image.width);
    out.push_back(s.tiledImage.image.height);
    // Each tile adds its serial and its four edges, so replacing or moving a single tile changes
    // the stamp.
    for (const ImageTile& tile : s.tiledImage.tiles) {
      out.push_back(tile.bitmap ? tile.bitmap->Serial() : 0);
      out.push_back(Bits(tile.x0));
      out.push_back(Bits(tile.y0));
      out.push_back(Bits(tile.x1));
      out.push_back(Bits(tile.y1));
    }
  }
  return out;
}

// Recomputes the matrix for the present window and picture. Without a window it does nothing and
// the old matrix stays.
void RefreshViewTransform(app::AppContext& ctx) {
  if (!ctx.hwnd) return;
  RECT rc{};
  GetClientRect(ctx.hwnd, &rc);
  // The insets must be current before UpdateTransform, or the picture would be placed for the
  // previous ones.
  window::UpdateViewInsets(ctx);
  const commands::MeasuredSize size = commands::VisibleSourceSize(ctx);
  // A client rectangle starts at 0,0, so its right and bottom are already the width and the
  // height.
  ctx.viewport.UpdateTransform(size.width, size.height, static_cast<float>(rc.right), static_cast<float>(rc.bottom));
}

std::wstring EntryLeafName(const std::wstring& path) { return commands::EntryLeafName(path); }

std::wstring MakeTempSiblingPath(const std::wstring& target) { return output::MakeTempSiblingPath(target); }

// Splits the prepared record into a returned refusal and two outputs, both of which are written on
// every call, refused or not.
const char* PrepareSafeSave(const std::wstring& temp, const std::wstring& target, DWORD& error, bool& targetExists) {
  const commands::SafeSaveTemp t = commands::PrepareSafeSave(temp, target, false);
  error = t.error;
  targetExists = t.targetExists;
  return t.refusal;
}

bool WriteFileDirect(const std::wstring& path, bool overwriteInPlace, const void* data, std::uint64_t size,
                     DWORD* error) {
  return commands::WriteFileDirect(path, overwriteInPlace, data, size, error);
}

std::uint32_t ComposeOrientation(std::uint32_t orientation, int rotationDeg, bool flipH, bool flipV) {
  return render::ComposeOrientation(orientation, rotationDeg, flipH, flipV);
}

bool MapRectBetweenOrientations(float left, float top, float right, float bottom, float srcW, float srcH,
                                std::uint32_t srcOrientation, float dstW, float dstH, std::uint32_t dstOrientation,
                                float& outLeft, float& outTop, float& outRight, float& outBottom) {
  return TryMapRectBetweenOrientations(left, top, right, bottom, srcW, srcH, srcOrientation, dstW, dstH,
                                       dstOrientation, outLeft, outTop, outRight, outBottom);
}

namespace {
// Both crop calls below return through this copy. A field added to the result must be copied here
// as well, or it keeps its default for the caller.
FileCrop FromCropSave(const commands::CropSaveResult& r) {
  FileCrop f;
  f.ok = r.ok;
  f.x = r.x, f.y = r.y, f.width = r.width, f.height = r.height;
  f.outWidth = r.outWidth, f.outHeight = r.outHeight;
  f.lossless = r.lossless;
  f.detail = r.detail;
  return f;
}
}  // namespace

FileCrop CropJpegLossless(const std::uint8_t* jpeg, std::size_t size, int left, int top, int right, int bottom,
                          const std::wstring& outPath) {
  return FromCropSave(commands::CropJpegLossless(jpeg, size, left, top, right, bottom, outPath));
}

FileCrop CropReencode(const std::uint8_t* bytes, std::size_t size, const wchar_t* sourceExtension, int left, int top,
                      int right, int bottom, int format, const std::wstring& outPath) {
  // The number is cast with no range check, so the caller must pass the value of an OutputFormat
  // member.
  return FromCropSave(commands::CropReencode(bytes, size, sourceExtension, left, top, right, bottom,
                                             static_cast<OutputFormat>(format), outPath));
}

bool CopyPixelsToClipboard(HWND owner, const std::uint8_t* bgra, unsigned width, unsigned height, unsigned stride) {
  return commands::CopyPixelsToClipboard(owner, bgra, width, height, stride);
}

std::wstring TestDumpPath(const wchar_t* name) { return window::TestDumpPath(name); }

region::ocr::Gesture& TextGesture(app::AppContext& ctx) { return ctx.textGesture; }

// Asks the same helper as ComicPart, this time for the inner rectangle too. Both outputs are
// written together, or neither is when it returns false.
bool ComicCrop(app::AppContext& ctx, PartRect& crop, PartRect& page) {
  ComicPixelRect outer, inner;
  if (!window::ComicCropPixelRect(ctx, outer, &inner)) return false;
  crop = PartRect{outer.left, outer.top, outer.right, outer.bottom};
  page = PartRect{inner.left, inner.top, inner.right, inner.bottom};
  return true;
}

bool CopyText(app::AppContext& ctx, const std::wstring& text) { return commands::CopyTextToClipboard(ctx.hwnd, text); }

// The record travels as a bare pointer in the message, so it must stay alive until the window has
// handled it and cannot be a local of the sender. The flag becomes 1 or 0. The other three post
// functions work alike, each with its own message, and that message is what tells the receiver
// which type to cast the pointer back to.
bool PostPickerSource(HWND window, bool ok, region::colorpicker::SourceResult* record) {
  return window::PostRecord(window, window::kMsgPickerSource, ok ? 1 : 0, reinterpret_cast<LPARAM>(record), nullptr);
}

bool PostOcrResult(HWND window, bool ok, region::ocr::OcrResult* record) {
  return window::PostRecord(window, window::kMsgOcrResult, ok ? 1 : 0, reinterpret_cast<LPARAM>(record), nullptr);
}

bool PostAiResult(HWND window, bool ok, region::ai::RequestResult* record) {
  return window::PostRecord(window, window::kMsgAiDone, ok ? 1 : 0, reinterpret_cast<LPARAM>(record), nullptr);
}

bool PostCropResult(HWND window, bool ok, region::search::CropResult* record) {
  return window::PostRecord(window, window::kMsgCropResult, ok ? 1 : 0, reinterpret_cast<LPARAM>(record), nullptr);
}

// More than a read: it refreshes the insets and brings the viewport in line with two settings
// before copying anything, so the values match what the next transform will use. Without a window
// it returns false and leaves the output alone.
bool ReadCanvasView(app::AppContext& ctx, CanvasView& out) {
  if (!ctx.hwnd) return false;
  window::UpdateViewInsets(ctx);
  Viewport& v = ctx.viewport;
  // Invalidates only when a setting really differs, so repeated calls during a drag do not discard
  // the transform each time.
  if (v.upscaleSmall != ctx.settings.values.FitUpscaleSmall || v.alignTop != ctx.settings.values.AlignTopWhenTaller) {
    v.upscaleSmall = ctx.settings.values.FitUpscaleSmall;
    v.alignTop = ctx.settings.values.AlignTopWhenTaller;
    v.Invalidate();
  }
  RECT rc{};
  GetClientRect(ctx.hwnd, &rc);
  out.clientW = static_cast<float>(rc.right - rc.left);
  out.clientH = static_cast<float>(rc.bottom - rc.top);
  out.sideInset = v.rightInset;
  out.topInset = v.topInset;
  out.bottomInset = v.bottomInset;
  out.zoom = v.zoom;
  out.panX = v.panX;
  out.panY = v.panY;
  // Handed out as a plain integer, the form SetFitMode takes back, so a saved view can be restored
  // from it.
  out.fitMode = static_cast<int>(v.fitMode);
  return true;
}

// The caller's array must have room for four floats; the parameter is only a pointer and carries
// no length.
bool ComicFractions(app::AppContext& ctx, float out[4]) { return window::ComicCropRect(ctx, out); }

float DisplayScale(app::AppContext& ctx, float contentW, float contentH, float clientW, float clientH) {
  return ctx.viewport.DisplayScale(contentW, contentH, clientW, clientH);
}

// Zoom and pan go in first and the transform is computed from them. Without that last update the
// returned matrix would still describe the earlier view.
ViewAffine SetCanvasView(app::AppContext& ctx, float zoom, float panX, float panY, float contentW, float contentH,
                         float clientW, float clientH) {
  ctx.viewport.SetZoom(zoom);
  ctx.viewport.SetPan(panX, panY);
  ctx.viewport.UpdateTransform(contentW, contentH, clientW, clientH);
  return Matrix(ctx);
}

// The two pan references are outputs only: their incoming values are never read. What gets clamped
// is the pan already held by the viewport, so a new pan has to be set there first, for instance
// through SetCanvasView.
void ClampCanvasPan(app::AppContext& ctx, float contentW, float contentH, float clientW, float clientH, float& panX,
                    float& panY) {
  ctx.viewport.ClampPan(contentW, contentH, clientW, clientH);
  // The clamp may have moved the pan, so the matrix is rebuilt before anyone maps a point through
  // it.
  ctx.viewport.UpdateTransform(contentW, contentH, clientW, clientH);
  panX = ctx.viewport.panX;
  panY = ctx.viewport.panY;
}

void SetFitMode(app::AppContext& ctx, int fitMode) { ctx.viewport.SetFitMode(static_cast<uint32_t>(fitMode)); }

void RearmZoomUpgrade(app::AppContext& ctx, const char* why) { window::Rearm(ctx, why, false); }

// The two scales are required by the call but dropped here; only its yes or no counts.
bool WantsZoomUpgrade(app::AppContext& ctx) {
  float upscale = 0, scale = 0;
  return window::DisplayUpscale(ctx, upscale, scale);
}

float CurrentDisplayScale(app::AppContext& ctx) { return commands::CurrentDisplayScale(ctx); }

void ShowZoomToast(app::AppContext& ctx) { commands::ShowZoomToast(ctx); }

// Needs a valid picture and none of the four other layouts: grid, webtoon, dual or quad. A new
// layout flag would have to be tested here as well.
bool SingleImageView(app::AppContext& ctx) {
  return ctx.shown.shownImage.IsValid() && !ctx.gridView.active && !ctx.webtoonView.active && !ctx.dualView.active &&
         !ctx.quadView.active;
}

bool ContentOverflows(app::AppContext& ctx) {
  if (!ctx.hwnd) return false;
  // Refreshed before the overflow test, so that it does not judge the picture against outdated
  // insets.
  window::UpdateViewInsets(ctx);
  RECT rc{};
  GetClientRect(ctx.hwnd, &rc);
  const plat::gfx::SizeF content = window::ShownVisibleSourceSize(ctx);
  return ctx.viewport.Overflows(content.width, content.height, static_cast<float>(rc.right - rc.left),
                                static_cast<float>(rc.bottom - rc.top));
}

// Moves the view by a difference, not to a position: a pan of 40 with dx of -15 asks for 25.
// Without a window the new pan is kept but the matrix is not rebuilt. ClampPan is not called here;
// ClampCanvasPan does that.
void PanView(app::AppContext& ctx, float dx, float dy) {
  ctx.viewport.SetPan(ctx.viewport.panX + dx, ctx.viewport.panY + dy);
  if (!ctx.hwnd) return;
  // The next event maps through the panned view before the frame paints it.
  RECT rc{};
  GetClientRect(ctx.hwnd, &rc);
  const plat::gfx::SizeF content = window::ShownVisibleSourceSize(ctx);
  ctx.viewport.UpdateTransform(content.width, content.height, static_cast<float>(rc.right - rc.left),
                               static_cast<float>(rc.bottom - rc.top));
}

bool Fullscreen(app::AppContext& ctx) { return ctx.window.fullscreen; }
bool Framed(app::AppContext& ctx) { return ctx.attach.framed; }

// Only disarms the remembered click; whatever else the record holds stays in place.
void ForgetZoomClick(app::AppContext& ctx) { ctx.input.regionZoomClick.armed = false; }

plat::gfx::SolidColorBrush* Brush(app::AppContext& ctx, const plat::gfx::ColorF& srgb) {
  return ctx.gfx.SolidBrush(srgb);
}

void OpenInExternalEditor(app::AppContext& ctx) { commands::OpenInExternalEditor(ctx); }

}  // namespace region::host
