#pragma once
// What the region tool and its crop pipeline read and ask of the viewer above them: the shown
// picture and its view, the list and the open state, the window's services and the commands'
// file and clipboard steps. The viewer's top (viewer/app) answers for its AppContext.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/decode/image_data.h"
#include "platform/win/types.h"
#include "viewer/region/crop_types.h"

namespace app {
struct AppContext;
}  // namespace app
namespace views {
struct AnimPlayer;
struct Notification;
}  // namespace views
namespace plat::gfx {
class TextFactory;
class DeviceContext;
class SolidColorBrush;
struct ColorF;
}  // namespace plat::gfx
namespace region::ai {
struct RequestResult;
}  // namespace region::ai
namespace region::ocr {
struct OcrResult;
struct Gesture;
}  // namespace region::ocr
namespace region::colorpicker {
struct SourceResult;
}  // namespace region::colorpicker
namespace vrellcore {
struct Settings;
}  // namespace vrellcore

namespace filelist {
class FileList;
}  // namespace filelist

namespace region::host {

// The image-to-client matrix of the canvas: client x = m11·x + m21·y + dx, client y =
// m12·x + m22·y + dy.
struct ViewAffine {
  bool valid = false;
  float m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
};
// The view's turn and flips.
struct ViewTurn {
  int rotation = 0;
  bool autoRotated = false;
  bool flipH = false, flipV = false;
};
struct PartRect {
  double left = 0, top = 0, right = 0, bottom = 0;
};

HWND Window(app::AppContext& ctx);
// The top-level window that is minimised with the viewer (the explorer host's when hosted).
HWND TopLevelWindow(app::AppContext& ctx);
const vrellcore::ImageData& ShownImage(app::AppContext& ctx);
// The tiled full-size picture when it has tiles and pixels, else null.
const vrellcore::ImageData* TiledImage(app::AppContext& ctx);
ViewAffine Matrix(app::AppContext& ctx);
ViewTurn Turn(app::AppContext& ctx);
bool ClientToImage(app::AppContext& ctx, float x, float y, float& ix, float& iy);
bool ImageToClient(app::AppContext& ctx, float x, float y, float& cx, float& cy);
// The shown comic part of the page in source pixels; false when the whole page shows.
bool ComicPart(app::AppContext& ctx, PartRect& part);
views::AnimPlayer& Animation(app::AppContext& ctx);
views::Notification& Notices(app::AppContext& ctx);
filelist::FileList& List(app::AppContext& ctx);
vrellcore::Settings& Settings(app::AppContext& ctx);
int CurrentIndex(app::AppContext& ctx);
std::uint32_t OpenGeneration(app::AppContext& ctx);
const std::wstring& ShownPathField(app::AppContext& ctx);
// The path of the document being opened.
const std::wstring& OpeningPath(app::AppContext& ctx);
bool WebtoonActive(app::AppContext& ctx);
bool DualActive(app::AppContext& ctx);
bool QuadActive(app::AppContext& ctx);
// The window's text factory (null without a graphics device) and its dots per inch.
const plat::gfx::TextFactory* TextFactory(app::AppContext& ctx);
int Dpi(app::AppContext& ctx);
// The canvas view as the region zoom reads and writes it: the client size, the insets beside
// the picture (refreshed, with the fit flags taken over from the settings), the zoom, pan and
// fit mode.
struct CanvasView {
  float clientW = 0, clientH = 0;
  float sideInset = 0, topInset = 0, bottomInset = 0;
  float zoom = 1, panX = 0, panY = 0;
  int fitMode = 0;
};
bool ReadCanvasView(app::AppContext& ctx, CanvasView& out);
// The visible part of a comic page (left, top, right, bottom in 0..1); false when whole.
bool ComicFractions(app::AppContext& ctx, float out[4]);
float DisplayScale(app::AppContext& ctx, float contentW, float contentH, float clientW, float clientH);
// Sets zoom and pan and rebuilds the matrix for the content and client sizes.
ViewAffine SetCanvasView(app::AppContext& ctx, float zoom, float panX, float panY, float contentW, float contentH,
                         float clientW, float clientH);
// Clamps the pan for the sizes and rebuilds the matrix; the pan it left.
void ClampCanvasPan(app::AppContext& ctx, float contentW, float contentH, float clientW, float clientH, float& panX,
                    float& panY);
void SetFitMode(app::AppContext& ctx, int fitMode);
// The sharper re-decode is re-armed for a new view (why logged).
void RearmZoomUpgrade(app::AppContext& ctx, const char* why);
// A sharper decode would show more detail at this view.
bool WantsZoomUpgrade(app::AppContext& ctx);
float CurrentDisplayScale(app::AppContext& ctx);
void ShowZoomToast(app::AppContext& ctx);
// A single picture is shown (no grid, long strip, two-page or four-page view).
bool SingleImageView(app::AppContext& ctx);
// The key being handled is an auto-repeat of a held key.
bool KeyRepeat(app::AppContext& ctx);
// The Ctrl-drag tip is hidden (its shown and close-hover flags cleared).
void HideDragTip(app::AppContext& ctx);

// The pointer's view steps: the shown content overflows the view (the insets refreshed), so
// a press outside the selection may pan it; the pan moved by client pixels.
bool ContentOverflows(app::AppContext& ctx);
void PanView(app::AppContext& ctx, float dx, float dy);
bool Fullscreen(app::AppContext& ctx);
bool Framed(app::AppContext& ctx);
// The window forgets its quick-click candidate that would pop the region zoom.
void ForgetZoomClick(app::AppContext& ctx);
// The device's one brush set to an sRGB colour converted for the output; null without a
// device context.
plat::gfx::SolidColorBrush* Brush(app::AppContext& ctx, const plat::gfx::ColorF& srgb);
// The external editor opens the whole shown file.
void OpenInExternalEditor(app::AppContext& ctx);

// The window's state of the shown picture.
bool IsErrorPageCurrent(app::AppContext& ctx);
bool ShownIsPending(app::AppContext& ctx);
bool IsGridCommandTarget(app::AppContext& ctx);

// What the colour picker asks of the window: the thumbnail grid and a slideshow run, the canvas
// has a bitmap of the shown picture, the in-canvas title bar's band takes the pointer (shown
// permanently or revealed), and the view's matrix rebuilt for the shown picture and the client.
bool GridActive(app::AppContext& ctx);
bool SlideshowRunning(app::AppContext& ctx);
bool HasShownBitmap(app::AppContext& ctx);
bool TitleBandLive(app::AppContext& ctx);
void RefreshViewTransform(app::AppContext& ctx);
// The colour picker's square magnifier of the picture the canvas draws (chosen as the canvas
// chooses it, with the tiles of a tiled picture) into box, centred on picture point (sx, sy), one
// picture pixel `magnification` pixels wide, for a canvas of canvasW x canvasH (the context's
// target may be pixels kept apart from it); false without a bitmap.
bool DrawShownLoupe(app::AppContext& ctx, plat::gfx::DeviceContext* dc, float left, float top, float right,
                    float bottom, float canvasW, float canvasH, float sx, float sy, float magnification,
                    int sampleSize);
// What the magnifier's pixels depend on besides its place, its point and the view's matrix: the
// picture bitmap it draws (the identity of its pixels), the tiles, the device, the renderer's
// effects on picture pixels and the output's colour conversion. Equal stamps draw equal pixels.
std::vector<std::uint64_t> DrawStamp(app::AppContext& ctx);

// The commands' steps.
std::wstring EntryLeafName(const std::wstring& path);
std::wstring MakeTempSiblingPath(const std::wstring& target);
// The safe route's preparation: null when it is possible, else "nocreate", "nodelete" or
// "nodelete-target" with the error behind it.
const char* PrepareSafeSave(const std::wstring& temp, const std::wstring& target, DWORD& error, bool& targetExists);
bool WriteFileDirect(const std::wstring& path, bool overwriteInPlace, const void* data, std::uint64_t size,
                     DWORD* error);

// The view's orientation rules.
std::uint32_t ComposeOrientation(std::uint32_t orientation, int rotationDeg, bool flipH, bool flipV);
bool MapRectBetweenOrientations(float left, float top, float right, float bottom, float srcW, float srcH,
                                std::uint32_t srcOrientation, float dstW, float dstH, std::uint32_t dstOrientation,
                                float& outLeft, float& outTop, float& outRight, float& outBottom);

// The crop-save's cut of a file's bytes written to outPath (a temporary sibling replaced only by
// a complete file): the rectangle actually written (x, y, width, height), the output size,
// whether the compressed data was cut as it is with every marker, and a short reason.
struct FileCrop {
  bool ok = false;
  int x = 0, y = 0, width = 0, height = 0;
  int outWidth = 0, outHeight = 0;
  bool lossless = false;
  const char* detail = "";
};
FileCrop CropJpegLossless(const std::uint8_t* jpeg, std::size_t size, int left, int top, int right, int bottom,
                          const std::wstring& outPath);
// `format` is an OutputFormat; `sourceExtension` names the decoder (null without one).
FileCrop CropReencode(const std::uint8_t* bytes, std::size_t size, const wchar_t* sourceExtension, int left, int top,
                      int right, int bottom, int format, const std::wstring& outPath);
// The pixels (tight BGRA) on the clipboard as a picture; false when they could not be put there.
bool CopyPixelsToClipboard(HWND owner, const std::uint8_t* bgra, unsigned width, unsigned height, unsigned stride);
// The path of a test file in the private work folder; empty without one.
std::wstring TestDumpPath(const wchar_t* name);
// The text layer's pointer gesture, which the window's handlers share with the layer.
region::ocr::Gesture& TextGesture(app::AppContext& ctx);
// The shown comic crop in source pixels with its page (the crop shrunk inward to whole pixels);
// false when the whole page shows.
bool ComicCrop(app::AppContext& ctx, PartRect& crop, PartRect& page);
// The commands' copy of text to the clipboard; false when it did not reach it.
bool CopyText(app::AppContext& ctx, const std::wstring& text);
// Posts a recognition result to the window as its text-recognition message. The record is the
// post's from then on: delivered, or freed when the post fails or is never delivered.
bool PostOcrResult(HWND window, bool ok, region::ocr::OcrResult* record);
// Posts the colour picker's source decode to the window as its picker-source message. The
// record is the post's from then on: delivered, or freed when the post fails or is never
// delivered.
bool PostPickerSource(HWND window, bool ok, region::colorpicker::SourceResult* record);

// Posts an AI request's result to the window as its AI-result message. The record is the
// post's from then on: delivered, or freed when the post fails or is never delivered.
bool PostAiResult(HWND window, bool ok, region::ai::RequestResult* record);

// Posts a finished crop result to the window as its crop-result message. The record is the
// post's from then on: delivered, or freed when the post fails or is never delivered.
bool PostCropResult(HWND window, bool ok, region::search::CropResult* record);

}  // namespace region::host
