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
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/lang.h"

using plat::gfx::ColorF;
using plat::gfx::DeviceContext;
using plat::gfx::RectF;

namespace {

constexpr ColorF kStrip{0.2196f, 0.2196f, 0.2196f, 1};
constexpr ColorF kAmber{1, 0.72f, 0.15f, 1};
constexpr ColorF kOrange{1, 0.65f, 0, 0.8f};
constexpr float kDim = 0.38f;

ColorF White(float alpha) { return ColorF{1, 1, 1, alpha}; }

// The sort chip's label keys, by sort type.
constexpr const wchar_t* kSortNames[] = {L"Common.Name",       L"Menu.SortDateModified", L"Common.Size",
                                         L"Menu.SortExtension", L"Menu.SortDateTaken",    L"Menu.SortExplorer",
                                         L"Menu.SortDateCreated", L"Menu.Rating"};

std::wstring Widen(const char* s) { return plat::Utf8ToWide(s); }

void EnsureHeaderFormat(BrowserWindow& b) {
  const float size = 13.0f * static_cast<float>(b.dpi) / 96.0f;
  const std::wstring family = lang::UiFontName();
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
  const float s = static_cast<float>(browserhost::Browser(ctx).dpi) / 96.0f;
  const float w = static_cast<float>(viewWidth);
  const float right = std::min(std::max(w - 90 * s, 266 * s), 446 * s);
  return RectF{206 * s, 7 * s, right, 33 * s};
}

int BrowserWindow::HeaderHitTest(AppContext& ctx, const TileLayout& layout, int x, int y) {
  BrowserWindow& b = browserhost::Browser(ctx);
  const float s = static_cast<float>(b.dpi) / 96.0f;
  const float px = static_cast<float>(x), py = static_cast<float>(y);
  const float w = static_cast<float>(layout.clientWidth);
  const bool inBand = py >= 7 * s && py <= 33 * s;
  if (inBand && px >= w - 8 * s - 30 * s && px <= w - 8 * s) return 4;
  if (b.playlistView || !inBand) return 0;
  if (px >= 8 * s && px <= 198 * s) return 1;
  const RectF box = FilterBoxRect(ctx, layout.clientWidth);
  if (px >= box.left && px <= box.right) return !b.filterText.empty() && px >= box.right - 24 * s ? 2 : 3;
  return 0;
}

void BrowserWindow::PaintHeader(AppContext& ctx, DeviceContext* dc, const TileLayout& layout) {
  BrowserWindow& b = browserhost::Browser(ctx);
  if (!dc || !b.gfx) return;
  GfxDevice& gfx = *b.gfx;
  const float s = static_cast<float>(b.dpi) / 96.0f;
  const float w = static_cast<float>(layout.clientWidth);
  const float d = b.playlistView ? kDim : 1.0f;
  const float radius = 6 * s;
  const auto brush = [&](ColorF c) -> const plat::gfx::SolidColorBrush& { return *browserhost::SolidBrush(gfx, c); };
  dc->FillRectangle(RectF{0, 0, w, 40 * s}, brush(kStrip));
  dc->FillRectangle(RectF{0, 39 * s, w, 40 * s}, brush(White(0.08f)));
  EnsureHeaderFormat(b);
  if (!b.headerFormatMade) return;
  const plat::gfx::TextFormat& format = b.headerFormat;
  const auto text = [&](const std::wstring& t, const RectF& r, ColorF c) {
    if (!t.empty() && r.right > r.left) dc->DrawText(t, format, r, brush(c));
  };

  // Sort chip.
  const RectF chip{8 * s, 7 * s, 198 * s, 33 * s};
  dc->FillRoundedRectangle(chip, radius, radius, brush(White((b.hoverHeader == 1 ? 0.15f : 0.08f) * d)));
  int type = browserhost::SettingsOf(ctx).values.SortType;
  if (type < 0 || type > 7) type = 0;
  if (type == 4 && !browserhost::Files(ctx).ArchivePath().empty() && !browserhost::Files(ctx).CanReadArchiveHeads())
    type = 1;
  const std::wstring label = std::wstring(Lang(L"Menu.PopupSort")) + L": " + Lang(kSortNames[type]) + L" " +
                             (browserhost::SettingsOf(ctx).values.SortReverse ? L"\u2193" : L"\u2191") + L"  \u25BE";
  text(label, RectF{chip.left + 10 * s, chip.top, chip.right - 6 * s, chip.bottom}, White(0.85f * d));

  // Filter box.
  const RectF box = FilterBoxRect(ctx, layout.clientWidth);
  const float fill = b.filterFocused ? 0.16f : b.hoverHeader >= 2 ? 0.12f : 0.08f;
  dc->FillRoundedRectangle(box, radius, radius, brush(White(fill * d)));
  const ColorF outline = b.playlistView       ? White(0.14f * d)
                         : b.filterFocused     ? kAmber
                         : !b.filterText.empty() ? kOrange
                                                 : White(0.14f);
  dc->DrawRoundedRectangle(box, radius, radius, brush(outline), 1.5f * s);
  const float inset = box.left + 10 * s;
  float caret = inset;
  if (!b.filterText.empty()) {
    const RectF area{inset, box.top, box.right - 24 * s, box.bottom};
    text(b.filterText, area, White(0.95f * d));
    // The caret follows trailing blanks too: their advance is the difference a closing mark makes.
    const float withBlanks =
        dc->MeasureText(b.filterText + L"|", format, 0).width - dc->MeasureText(L"|", format, 0).width;
    const float shown = dc->MeasureText(b.filterText, format, area.right - area.left).width;
    caret = std::min(inset + shown, inset + withBlanks + 1 * s);
    const float clearLeft = box.right - 24 * s + 4 * s;
    text(L"\u2715", RectF{clearLeft, box.top, box.right, box.bottom}, White((b.hoverHeader == 2 ? 1.0f : 0.55f) * d));
  } else {
    std::wstring hint = Lang(L"Browser.FilterHint");
    if (!b.filterFocused && !b.playlistView) hint += L"  (Ctrl+F)";
    const float left = inset + (b.filterFocused ? 4 * s : 0);
    text(hint, RectF{left, box.top, box.right - 6 * s, box.bottom}, White(0.45f * d));
  }
  if (b.filterFocused)
    dc->FillRectangle(RectF{caret, box.top + 5 * s, caret + 1 * s, box.bottom - 5 * s}, brush(White(0.95f)));

  // Count.
  const float countLeft = box.right + 8 * s, countRight = w - 8 * s - 30 * s - 8 * s;
  if (!b.filterText.empty() && !b.playlistView && countRight > countLeft) {
    const std::size_t total = browserhost::Files(ctx).Count();
    const std::size_t shown = b.fileFilterActive ? b.visibleFiles.size() : total;
    char count[48];
    std::snprintf(count, sizeof count, "%zu/%zu", shown, total);
    text(Widen(count), RectF{countLeft, 7 * s, countRight, 33 * s}, White(0.7f));
  }

  // Tree button.
  const RectF tree{w - 8 * s - 30 * s, 7 * s, w - 8 * s, 33 * s};
  const float treeFill = b.hoverHeader == 4 ? 0.2f : b.treeVisible ? 0.16f : 0.08f;
  dc->FillRoundedRectangle(tree, radius, radius, brush(White(treeFill)));
  if (b.treeVisible) dc->DrawRoundedRectangle(tree, radius, radius, brush(kOrange), 1.5f * s);
  text(L"\u25A4", RectF{tree.left + 8 * s, tree.top, tree.right, tree.bottom}, White(b.treeVisible ? 0.95f : 0.6f));
}
