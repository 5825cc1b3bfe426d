#pragma once
// What the action bar's buttons start beyond the crop pipeline: the upload image of a selection
// (cut out, turned like the view, flattened on white, at most 1600 pixels on its longer side),
// the visual search and the lossless crop-save, text recognition of the region and the AI
// request that takes the upload image.
#include <cstdint>
#include <string>
#include <vector>

#include "core/decode/image_data.h"

namespace app {
struct AppContext;
}  // namespace app

namespace region::search {

// The selection's pixels (source pixels left, top, right, bottom) of the shown picture or of
// the playing animation's frame, tight BGRA turned like the view; false after its own toast.
bool ExtractRegionPixels(app::AppContext& ctx, float left, float top, float right, float bottom,
                         std::vector<std::uint8_t>& out, int& width, int& height, unsigned& orientation,
                         const char*& source);
// Premultiplied pixels composited over white, alpha made opaque.
void FlattenOnWhite(std::vector<std::uint8_t>& bgra);
// Nearest-neighbour reduction to at most 1600 pixels on the longer side.
void DownscaleForUpload(std::vector<std::uint8_t>& bgra, int& width, int& height);
// The size DownscaleForUpload gives.
void UploadSize(int width, int height, int& outWidth, int& outHeight);
// The upload image of the rectangle [x0, x1) x [y0, y1) of the picture sampled straight from its
// rows: turned by the EXIF orientation, flattened on white and reduced, the same pixels as
// CopyPixels, BakeOrientation, FlattenOnWhite and DownscaleForUpload one after the other.
void SampleUploadPixels(const vrellcore::ImageData& image, int x0, int y0, int x1, int y1, unsigned orientation,
                        std::vector<std::uint8_t>& out, int& width, int& height);

// The visual search of the selection's pixels (fineAngle: the view is turned off a quarter).
void RunVisualSearch(app::AppContext& ctx, std::vector<std::uint8_t>&& bgra, int width, int height, bool fineAngle);
// The clipboard route of the visual search: the (flattened, reduced) pixels on the clipboard and
// the image search's home page opened; reason names why the page route was not taken.
void SearchFallbackToClipboard(app::AppContext& ctx, const std::uint8_t* bgra, int width, int height,
                               const wchar_t* reason, bool fineAngle);
// Crops the file itself to the whole-pixel rectangle, in its own format.
void CropSave(app::AppContext& ctx, int left, int top, int right, int bottom);
// The crop-save's state dump in the temporary folder (test hooks).
void WriteCropStateDump(const std::wstring& text);

}  // namespace region::search

namespace region::ocr {
// Starts a recognition (mode 1: the region given in source pixels); its request id, 0 when
// none started.
std::uint32_t RequestRecognition(app::AppContext& ctx, int mode, bool withRegion, float left, float top, float right,
                                 float bottom);
// The text layer's pending request id, 0 none.
std::uint32_t PendingRequest(app::AppContext& ctx);
void SetPendingRequest(app::AppContext& ctx, std::uint32_t id);
}  // namespace region::ocr

namespace region::ai {
// An AI request runs.
bool IsBusy();
// Sends the JPEG upload image with the task (0 describe, 1 extract text, 2 translate).
void StartImageRequest(app::AppContext& ctx, int task, std::vector<std::uint8_t>&& jpeg, int width, int height);
}  // namespace region::ai
