// The tile view's header strip: the sort chip, the filter box with its hint, caret and clear
// button, the matched/total count and the tree button; its geometry, hit test and painting.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/base/settings.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/browser/browser_host.h"
#include "viewer/browser/browser_window.h"
#include "viewer/browser/tile_kept.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/lang.h"

using app::AppContext;
using foundation::Lang;

namespace browser {

using plat::gfx::ColorF;
using plat::gfx::DeviceContext;
using plat::gfx::RectF;
using render::GfxDevice;

namespace {

// Paints the strip above the tiles and tells which of its parts a point lies on. PaintHeader
// settles the font, has DescribeHeader gather what is shown into a HeaderLook, then draws the kept
// bitmap or lets DrawHeader paint straight to the target. A kept picture is reused whenever two
// looks are equal, so whatever changes the drawing has to be a HeaderLook field. HeaderHitTest and
// DrawHeader share FilterBoxRect, but the bounds of the chip and the tree button are written out
// in both and must be changed together.
constexpr ColorF kStrip{0.2196f, 0.2196f, 0.2196f, 1};
constexpr ColorF kAmber{1, 0.72f, 0.15f, 1};
constexpr ColorF kOrange{1, 0.65f, 0, 0.8f};
// Factor on the alpha of the chip and the filter box in the playlist view, where HeaderHitTest
// answers 0 for both.
constexpr float kDim = 0.38f;

ColorF White(float alpha) { return ColorF{1, 1, 1, alpha}; }

// The sort chip's label keys, by sort type.
constexpr const wchar_t* kSortNames[] = {L"Common.Name",       L"Menu.SortDateModified", L"Common.Size",
                                         L"Menu.SortExtension", L"Menu.SortDateTaken",    L"Menu.SortExplorer",
                                         L"Menu.SortDateCreated", L"Menu.Rating"};

std::wstring Widen(const char* s) { return plat::Utf8ToWide(s); }

// Rebuilds the text format only when the font family or the scaled size changed. The size is 13
// DIP, so 144 dpi gives 19.5 pixels; the tolerance keeps float rounding from counting as a change.
void EnsureHeaderFormat(BrowserWindow& b) {
  const float size = 13.0f * static_cast<float>(b.dpi) / 96.0f;
  const std::wstring family = foundation::UiFontName();
  if (b.headerFormatMade && b.headerFormat.family == family && std::abs(b.headerFormat.sizePx - size) <= 0.01f) return;
  plat::gfx::TextFormat f;
  f.family = family;
  f.sizePx = size;
  f.weight = 400;
  f.italic = false;
  f.hAlign = 0;
  f.vAlign = 1;
  f.wrap = false;
  // A long label or hint ends in an ellipsis inside its element instead of running over the next.
  f.trimEllipsis = true;
  b.headerFormat = f;
  b.headerFormatMade = true;
}

}  // namespace

RectF BrowserWindow::FilterBoxRect(AppContext& ctx, int viewWidth) {
  const float s = static_cast<float>(browser::host::Browser(ctx).dpi) / 96.0f;
  const float w = static_cast<float>(viewWidth);
  // This is an edge, not a width. It leaves 90 DIP for the count and the tree button but stays
  // between 266 and 446, so the box is 60 to 240 DIP wide. At 96 dpi a view of 300 gives 266, 400
  // gives 310 and 800 gives 446.
  const float right = std::min(std::max(w - 90 * s, 266 * s), 446 * s);
  return RectF{206 * s, 7 * s, right, 33 * s};
}

// Answers 1 for the sort chip, 2 for the clear button, 3 for the rest of the filter box, 4 for the
// tree button and 0 for none; DrawHeader tests hover against the same numbers. The point is in
// view pixels.
int BrowserWindow::HeaderHitTest(AppContext& ctx, const TileLayout& layout, int x, int y) {
  BrowserWindow& b = browser::host::Browser(ctx);
  const float s = static_cast<float>(b.dpi) / 96.0f;
  const float px = static_cast<float>(x), py = static_cast<float>(y);
  const float w = static_cast<float>(layout.clientWidth);
  const bool inBand = py >= 7 * s && py <= 33 * s;
  // Tested first, so the tree button answers in the playlist view too, and wins where a view
  // narrower than 304 DIP pushes it over the filter box.
  if (inBand && px >= w - 8 * s - 30 * s && px <= w - 8 * s) return 4;
  if (b.playlistView || !inBand) return 0;
  if (px >= 8 * s && px <= 198 * s) return 1;
  const RectF box = FilterBoxRect(ctx, layout.clientWidth);
  // The last 24 DIP of the box clear the text, but only when there is some. At 96 dpi and width
  // 800 the box ends at 446, so x = 430 gives 2 with a filter text and 3 without.
  if (px >= box.left && px <= box.right) return !b.filterText.empty() && px >= box.right - 24 * s ? 2 : 3;
  return 0;
}

namespace {

// What the strip shows now.
HeaderLook DescribeHeader(AppContext& ctx, DeviceContext* dc, const TileLayout& layout) {
  BrowserWindow& b = browser::host::Browser(ctx);
  const float s = static_cast<float>(b.dpi) / 96.0f;
  HeaderLook v;
  v.width = layout.clientWidth;
  v.dpi = b.dpi;
  // Part of the look because KeptHeader draws the bitmap in this mode; after a change of mode the
  // old picture must not be reused.
  v.antialias = static_cast<int>(dc->GetAntialiasMode());
  v.playlist = b.playlistView;
  v.hover = b.hoverHeader;
  v.filterFocused = b.filterFocused;
  v.treeVisible = b.treeVisible;
  // Taken from headerFormat, so EnsureHeaderFormat has to run before this.
  v.family = b.headerFormat.family;
  v.sizePx = b.headerFormat.sizePx;
  int type = browser::host::SettingsOf(ctx).values.SortType;
  // kSortNames has eight entries; a stored value outside 0 to 7 falls back to the first instead of
  // indexing past the array.
  if (type < 0 || type > 7) type = 0;
  // In an archive whose heads cannot be read the chip shows type 1 in place of type 4. Only the
  // label changes; the setting keeps its value.
  if (type == 4 && !browser::host::Files(ctx).ArchivePath().empty() && !browser::host::Files(ctx).CanReadArchiveHeads())
    type = 1;
  v.sortLabel = std::wstring(Lang(L"Menu.PopupSort")) + L": " + Lang(kSortNames[type]) + L" " +
                (browser::host::SettingsOf(ctx).values.SortReverse ? L"\u2193" : L"\u2191") + L"  \u25BE";
  v.filterText = b.filterText;
  if (b.filterText.empty()) {
    v.hint = Lang(L"Browser.FilterHint");
    if (!b.filterFocused && !b.playlistView) v.hint += L"  (Ctrl+F)";
  }
  const RectF box = BrowserWindow::FilterBoxRect(ctx, layout.clientWidth);
  const float countLeft = box.right + 8 * s, countRight = static_cast<float>(layout.clientWidth) - 8 * s - 30 * s - 8 * s;
  // In a narrow view the box stops shrinking and the room for the count runs out: at 96 dpi and
  // width 320 both edges are 274, and the count is left out.
  if (!b.filterText.empty() && !b.playlistView && countRight > countLeft) {
    const std::size_t total = browser::host::Files(ctx).Count();
    const std::size_t shown = b.fileFilterActive ? b.visibleFiles.size() : total;
    // Two 20-digit numbers, the slash and the terminator take 42 characters, so 48 hold any pair
    // of 64-bit counts.
    char count[48];
    std::snprintf(count, sizeof count, "%zu/%zu", shown, total);
    v.count = Widen(count);
  }
  return v;
}

// The strip as `v` describes it; it covers rows 0 to 40 DIP of the view whole and draws
// nothing below them.
void DrawHeader(AppContext& ctx, const HeaderLook& v, DeviceContext* dc, const plat::gfx::TextFormat& format) {
  GfxDevice& gfx = *browser::host::Browser(ctx).gfx;
  const float s = static_cast<float>(v.dpi) / 96.0f;
  const float w = static_cast<float>(v.width);
  const float d = v.playlist ? kDim : 1.0f;
  const float radius = 6 * s;
  const auto brush = [&](ColorF c) -> const plat::gfx::SolidColorBrush& { return *browser::host::SolidBrush(gfx, c); };
  dc->FillRectangle(RectF{0, 0, w, 40 * s}, brush(kStrip));
  dc->FillRectangle(RectF{0, 39 * s, w, 40 * s}, brush(White(0.08f)));
  const auto text = [&](const std::wstring& t, const RectF& r, ColorF c) {
    // A narrow view can leave a text rectangle with no width or a negative one; its text is
    // skipped.
    if (!t.empty() && r.right > r.left) dc->DrawText(t, format, r, brush(c));
  };

  // Sort chip.
  const RectF chip{8 * s, 7 * s, 198 * s, 33 * s};
  dc->FillRoundedRectangle(chip, radius, radius, brush(White((v.hover == 1 ? 0.15f : 0.08f) * d)));
  text(v.sortLabel, RectF{chip.left + 10 * s, chip.top, chip.right - 6 * s, chip.bottom}, White(0.85f * d));

  // Filter box.
  const RectF box = BrowserWindow::FilterBoxRect(ctx, v.width);
  const float fill = v.filterFocused ? 0.16f : v.hover >= 2 ? 0.12f : 0.08f;
  dc->FillRoundedRectangle(box, radius, radius, brush(White(fill * d)));
  const ColorF outline = v.playlist              ? White(0.14f * d)
                         : v.filterFocused        ? kAmber
                         : !v.filterText.empty() ? kOrange
                                                  : White(0.14f);
  dc->DrawRoundedRectangle(box, radius, radius, brush(outline), 1.5f * s);
  const float inset = box.left + 10 * s;
  float caret = inset;
  if (!v.filterText.empty()) {
    const RectF area{inset, box.top, box.right - 24 * s, box.bottom};
    text(v.filterText, area, White(0.95f * d));
    // The caret follows trailing blanks too: their advance is the difference a closing mark makes.
    const float withBlanks =
        dc->MeasureText(v.filterText + L"|", format, 0).width - dc->MeasureText(L"|", format, 0).width;
    const float shown = dc->MeasureText(v.filterText, format, area.right - area.left).width;
    caret = std::min(inset + shown, inset + withBlanks + 1 * s);
    // The mark starts 4 DIP inside the 24 DIP that HeaderHitTest counts as the clear button.
    const float clearLeft = box.right - 24 * s + 4 * s;
    text(L"\u2715", RectF{clearLeft, box.top, box.right, box.bottom}, White((v.hover == 2 ? 1.0f : 0.55f) * d));
  } else {
    // In an empty focused box the caret stands at inset, so the hint moves 4 DIP to the right of
    // it.
    const float left = inset + (v.filterFocused ? 4 * s : 0);
    text(v.hint, RectF{left, box.top, box.right - 6 * s, box.bottom}, White(0.45f * d));
  }
  if (v.filterFocused)
    dc->FillRectangle(RectF{caret, box.top + 5 * s, caret + 1 * s, box.bottom - 5 * s}, brush(White(0.95f)));

  // Count.
  const float countLeft = box.right + 8 * s, countRight = w - 8 * s - 30 * s - 8 * s;
  if (!v.count.empty()) text(v.count, RectF{countLeft, 7 * s, countRight, 33 * s}, White(0.7f));

  // Tree button.
  const RectF tree{w - 8 * s - 30 * s, 7 * s, w - 8 * s, 33 * s};
  const float treeFill = v.hover == 4 ? 0.2f : v.treeVisible ? 0.16f : 0.08f;
  dc->FillRoundedRectangle(tree, radius, radius, brush(White(treeFill)));
  if (v.treeVisible) dc->DrawRoundedRectangle(tree, radius, radius, brush(kOrange), 1.5f * s);
  text(L"\u25A4", RectF{tree.left + 8 * s, tree.top, tree.right, tree.bottom}, White(v.treeVisible ? 0.95f : 0.6f));
}

// The test is exact, because under a shift by part of a pixel or a scale the kept bitmap's pixels
// would not land one to one on the target's.
bool IsIdentity(const plat::gfx::Matrix& m) {
  return m.m11 == 1 && m.m12 == 0 && m.m21 == 0 && m.m22 == 1 && m.dx == 0 && m.dy == 0;
}

// The strip's kept picture, drawn anew when anything it shows changed; null when the strip
// cannot be kept (its bottom inside a pixel, a transform, a failed drawing).
plat::gfx::BitmapPtr KeptHeader(AppContext& ctx, DeviceContext* dc, const HeaderLook& look) {
  BrowserWindow& b = browser::host::Browser(ctx);
  TileKept& kept = b.kept;
  const float height = 40.0f * static_cast<float>(look.dpi) / 96.0f;
  // A height in whole pixels needs a dpi divisible by 12: 120 gives 50, while 100 gives 41.67 and
  // the strip is then drawn directly.
  if (!kept.enabled || look.width <= 0 || height != std::floor(height) || !IsIdentity(dc->GetTransform()))
    return nullptr;
  DeviceContext* bake = kept.ContextFor(dc);
  if (kept.header && kept.headerLook == look) return kept.header;
  // Dropped before the new drawing, so that a failure on the way leaves nothing kept and the next
  // paint tries again.
  kept.header.reset();
  plat::gfx::BitmapPtr bitmap;
  plat::gfx::BitmapOptions options;
  options.target = true;
  if (FAILED(dc->CreateBitmap({static_cast<std::uint32_t>(look.width), static_cast<std::uint32_t>(height)}, nullptr, 0,
                              plat::gfx::PixelFormat::Bgra8Premultiplied, options, nullptr, bitmap)))
    return nullptr;
  bake->SetTarget(bitmap);
  bake->BeginDraw();
  bake->SetTransform(plat::gfx::Matrix{});
  bake->SetAntialiasMode(static_cast<plat::gfx::AntialiasMode>(look.antialias));
  DrawHeader(ctx, look, bake, b.headerFormat);
  const HRESULT hr = bake->EndDraw();
  // Detached before the result is tested, so the context keeps no target after a failure either,
  // and the bitmap is no longer being drawn to when PaintHeader draws from it.
  bake->SetTarget(nullptr);
  if (FAILED(hr)) return nullptr;
  // Picture and look are stored together, and only after a successful EndDraw; the comparison
  // above relies on the two matching.
  kept.header = bitmap;
  kept.headerLook = look;
  ++kept.headerDraws;
  return bitmap;
}

}  // namespace

void BrowserWindow::PaintHeader(AppContext& ctx, DeviceContext* dc, const TileLayout& layout) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (!dc || !b.gfx) return;
  EnsureHeaderFormat(b);
  const HeaderLook look = DescribeHeader(ctx, dc, layout);
  if (const plat::gfx::BitmapPtr kept = KeptHeader(ctx, dc, look)) {
    const plat::gfx::SizeF size = kept->Size();
    // Drawn at its own size from the origin, so nearest neighbour copies the pixels unchanged.
    dc->DrawBitmap(kept, RectF{0, 0, size.width, size.height}, 1, plat::gfx::Interpolation::NearestNeighbor, nullptr);
    return;
  }
  DrawHeader(ctx, look, dc, b.headerFormat);
}

}  // namespace browser
