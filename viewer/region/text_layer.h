#pragma once
// The text layer's state and the recognition worker's process-wide slot, shared by the layer's
// files (text_layer.cpp, text_layer_input.cpp, text_layer_paint.cpp, ocr_worker.cpp).
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "core/decode/image_data.h"
#include "viewer/region/ocr_text.h"
#include "viewer/region/region_tools.h"

namespace app {
struct AppContext;
}  // namespace app
namespace plat::gfx {
class DeviceContext;
struct TextFormat;
}  // namespace plat::gfx

namespace region::ocr {

// What the worker gets: its own copy, sharing the shown image's pixels read-only.
struct RecognitionRequest {
  HWND owner = nullptr;
  int mode = 0;
  std::uint32_t id = 0;
  int listIndex = -1;
  std::wstring path;
  std::wstring fullPath;
  vrellcore::ImageData image;
  float logicalW = 0, logicalH = 0;
  bool needsFullDecode = false;
  bool hasRegion = false;
  float left = 0, top = 0, right = 0, bottom = 0;
  std::uint64_t generation = 0;
  std::uint32_t orientation = 1;
  int rotation = 0;
  bool flipH = false, flipV = false;
};

struct WorkerSlot {
  std::atomic<bool> busy{false};
  std::atomic<bool> cancel{false};
  std::atomic<bool> postingAllowed{false};
  std::atomic<std::uint64_t> generation{0};
  std::uint32_t idCounter = 0;
  std::thread thread;
};
WorkerSlot& Worker();

// The recognition of one request on the worker thread; it always ends by posting (or freeing)
// a result and clearing busy.
void RecognitionWorker(RecognitionRequest request);

// The layer: UI thread only.
struct TextLayer {
  bool active = false;
  int listIndex = -1;
  std::wstring path;
  std::vector<TextLine> lines;
  FlatWords words;
  int selFirst = -1, selLast = -1;
  std::uint32_t pendingId = 0;
  std::wstring languageTag;
  double elapsedMs = 0, decodeMs = 0;
  std::uint32_t tileCount = 0, width = 0, height = 0;
};
TextLayer& Layer();

// The current entry's list index and path, as the layer binds to them.
int CurrentIndexNow(app::AppContext& ctx);
std::wstring CurrentPathNow(app::AppContext& ctx);
// The comic origin (the shown crop's top-left in source pixels), zero without a crop.
void ComicOrigin(app::AppContext& ctx, float& u, float& v);
// The image-space matrix of the view and its scale; false without a valid transform.
struct Affine {
  float m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
};
bool ImageToClientScale(app::AppContext& ctx, Affine& m, float& scale);
bool ImageRectToClient(app::AppContext& ctx, float left, float top, float right, float bottom, plat::gfx::RectF& out);
// The text of words first..last with its line count.
std::wstring BuildSelectionText(int first, int last, unsigned& lines);
void InstallLayer(app::AppContext& ctx, OcrResult* result);
void DumpState(app::AppContext& ctx);
// The chip labels' widths and height, measured once per dpi and UI language; false without a
// text factory or a layout.
bool MeasureChipLabels(app::AppContext& ctx);
// The chip bar's rectangles for a selection box in client pixels (translate chip hidden).
void LayoutChipBar(const plat::gfx::RectF& box, float clientW, float clientH, int dpi, float copyLabelW,
                   float labelH, ChipLayout& out);
// The chip labels' text format (12 DIP in the UI font).
plat::gfx::TextFormat ChipFormat(int dpi, bool centred);

}  // namespace region::ocr
