#pragma once
// The action bar of an adjusted selection: its measured texts, the panel below, above or inside
// the selection, the button rows with the close button, the size row's two number boxes, and
// which button or box the pointer is over. Lengths are client pixels (DIP lengths scaled by the
// window's dpi / 96).
#include <cstdint>
#include <string>

#include "platform/gfx/gfx_types.h"

namespace app {
struct AppContext;
}  // namespace app

namespace region::search {

// Button indices: 0 search, 1 copy, 2 save, 3 crop-save, 4 text recognition, 5 AI, 6 close,
// 7 edit, 8 zoom.
constexpr int kBarButtons = 9;
constexpr int kBtnSearch = 0, kBtnCopy = 1, kBtnSave = 2, kBtnCropSave = 3, kBtnOcr = 4, kBtnAi = 5, kBtnClose = 6,
              kBtnEdit = 7, kBtnZoom = 8;
// The language keys of the labels (the close button is a drawn cross: null).
const char* BarLabelKey(int button);

struct BarLayout {
  plat::gfx::RectF panel;
  plat::gfx::RectF titleRow;
  plat::gfx::RectF buttons[kBarButtons];  // empty for hidden buttons
  float separatorX = 0;
  std::int32_t slot = 0;  // 1 below the selection, 2 above it, 3 inside it
  bool showAi = false, showEdit = true;
  std::int32_t rows = 1;
  bool compact = false;
};

struct SizeRowLayout {
  std::int32_t shownFirst = 0, shownSecond = 0, width = 0, height = 0, swapped = 0;
  std::wstring firstText, secondText;
  std::int32_t firstLength = 0, secondLength = 0;
  float firstTextWidth = 0, secondTextWidth = 0;
  float firstTextX = 0, secondTextX = 0, timesX = 0;
  plat::gfx::RectF firstBox, secondBox, row;
};

// What the layout is made of: the client size, the selection's client rectangle, the scale
// (dpi / 96), the measured label widths and height, and the flags.
struct BarInputs {
  float clientW = 0, clientH = 0;
  float sel[4] = {};
  float scale = 1;
  const float* labelWidth = nullptr;  // kBarButtons widths
  float labelHeight = 0;
  bool showEdit = true, showAi = false;
};

struct BarRows {
  std::int32_t rows = 1;
  float widest = 0;
  std::int32_t rowOf[kBarButtons] = {};
};

// Packs the shown buttons in bar order into rows no wider than `limit` (the first row keeps
// `reserve` for the close button).
BarRows PackBarRows(const BarInputs& in, float pad, float gap, float limit, float reserve);
BarLayout LayoutBarOn(const BarInputs& in);

bool EnsureBarMetrics(app::AppContext& ctx);
bool LayoutBar(app::AppContext& ctx, BarLayout* out);
bool LayoutSizeBoxes(app::AppContext& ctx, const BarLayout& bar, SizeRowLayout* out);
void UpdateBarHover(app::AppContext& ctx, float x, float y);

}  // namespace region::search
