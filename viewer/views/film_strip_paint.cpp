// Painting the film strip: background, cells (baked, fallback, empty or failed), the
// current and hover markers and the scroll bar, with the cell pass that bakes what is
// missing; and the tooltip with the hovered entry's name and position.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/gfx/device_context.h"
#include "platform/window/window.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/lang.h"
#include "viewer/render/gfx_device.h"
#include "viewer/render/icon_cache.h"
#include "viewer/render/renderer.h"
#include "viewer/views/control_bar.h"
#include "viewer/views/control_bar_tips.h"
#include "viewer/views/film_strip.h"
#include "viewer/views/views_host.h"

using app::AppContext;
using render::GfxDevice;

namespace views {

namespace {

using plat::gfx::ColorF;
using plat::gfx::DeviceContext;
using plat::gfx::RectF;

constexpr int kBakesPerFrame = 6;

float Dip(AppContext& ctx, float n) { return static_cast<float>(views::host::Dpi(ctx)) * n / 96.0f; }
float R(AppContext& ctx, float n) { return std::round(Dip(ctx, n)); }

RectF CellRect(const FilmStripLayout& l, float along, float cross) {
  return l.vertical ? RectF{cross, along, cross + l.cell, along + l.cell}
                    : RectF{along, cross, along + l.cell, cross + l.cell};
}

// A marker bar along the scroll axis from a to b, across it at the layout's marker position.
RectF MarkerRect(const FilmStripLayout& l, float a, float b) {
  return l.vertical ? RectF{l.markerPos, a, l.markerPos + l.border, b} : RectF{a, l.markerPos, b, l.markerPos + l.border};
}

void Fill(GfxDevice& gfx, DeviceContext* dc, const RectF& r, ColorF c) {
  if (auto* brush = gfx.SolidBrush(c)) dc->FillRectangle(r, *brush);
}

// The cell's picture: the baked bitmap over the whole cell, or the fallback thumbnail
// placed so that its crop square lands on dest.
void DrawCell(AppContext& ctx, DeviceContext* dc, const FilmStripCell& cell, const RectF& box) {
  const RectF d{box.left + cell.dest.left, box.top + cell.dest.top, box.left + cell.dest.right,
                box.top + cell.dest.bottom};
  if (cell.hasAlpha)
    views::host::RendererOf(ctx).FillBackground(dc, d, views::host::GfxOf(ctx).deviceGeneration, Dip(ctx, 8));
  RectF target = box;
  if (cell.fallback) {
    const float cw = cell.crop.right - cell.crop.left;
    const float v = cw > 0 ? (d.right - d.left) / cw : 1.0f;
    target = RectF{d.left - v * cell.crop.left, d.top - v * cell.crop.top,
                   d.left + (cell.sourceWidth - cell.crop.left) * v, d.top + (cell.sourceHeight - cell.crop.top) * v};
    dc->PushAxisAlignedClip(d);
  }
  if (!views::host::RendererOf(ctx).DrawImageWithEffects(dc, cell.bitmap, target, plat::gfx::Interpolation::Linear))
    dc->DrawBitmap(cell.bitmap, target, 1.0f, plat::gfx::Interpolation::Linear, nullptr);
  if (cell.fallback) dc->PopAxisAlignedClip();
}

using CellIt = std::unordered_map<int32_t, FilmStripCell>::iterator;

// What the elements of one frame share: the layout, the layout kind, the background colour
// and the visible and soon-visible index ranges.
struct StripFrame {
  AppContext& ctx;
  DeviceContext* dc;
  FilmStrip& s;
  const FilmStripLayout& l;
  double now;
  bool logging;
  int layout;
  ColorF bg{};
  bool light = false;
  int first = 0, last = -1, lo = 0, hi = -1;
};

// What the cell pass did this frame.
struct CellPassTally {
  int built = 0, absent = 0, failedSeen = 0;
  bool more = false;  // a missing cell waits for a later frame's bake budget
  bool busy = false;  // the list is still being enumerated: nothing is baked
  double bakeSum = 0, bakeMax = 0;
  bool firstBake = false;
};

// Moves a running scroll animation on (83 ms, ease-out cubic) and keeps the positions in range.
void StepScrollAnimation(FilmStrip& s, const FilmStripLayout& l, double now) {
  if (s.animating) {
    const double t = (now - s.animStartMs) / 83.0;
    if (t >= 1) {
      s.scrollPos = s.animTo;
      s.animating = false;
    } else {
      const double u = 1 - std::max(t, 0.0);
      s.scrollPos = s.animFrom + static_cast<float>(1 - u * u * u) * (s.animTo - s.animFrom);
    }
  }
  s.scrollPos = std::clamp(s.scrollPos, 0.0f, l.maxScroll);
  if (s.animating) s.animTo = std::clamp(s.animTo, 0.0f, l.maxScroll);
}

// When the band changed and the current cell, fully visible before, would leave it, scrolls
// (or re-aims the animation) to bring it back.
void KeepCurrentInView(AppContext& ctx, const FilmStripLayout& l, bool followed, double now) {
  FilmStrip& s = views::host::FilmStripOf(ctx);
  const int cur = views::host::CurrentIndex(ctx);
  if ((l.viewStart != s.lastViewStart || l.viewEnd != s.lastViewEnd) && !followed && s.currentFullyVisible &&
      !s.Busy() && !s.firstFollowPending && cur >= 0 && cur < l.count &&
      !FilmStrip::IsCurrentFullyVisible(ctx, l, s.animating ? s.animTo : s.scrollPos)) {
    const float target = FilmStrip::FollowTarget(ctx, l, cur);
    if (std::fabs(target - (s.animating ? s.animTo : s.scrollPos)) >= 0.5f) s.DropHover();
    if (s.animating) {
      s.animFrom = s.scrollPos;
      s.animTo = target;
      s.animStartMs = now;
    } else {
      s.scrollPos = target;
    }
    perf::Log("filmstrip", "follow idx=%d target=%.0f mode=%s why=view", cur, target, s.animating ? "anim" : "snap");
  }
  s.lastViewStart = l.viewStart;
  s.lastViewEnd = l.viewEnd;
  s.currentFullyVisible = FilmStrip::IsCurrentFullyVisible(ctx, l, s.animating ? s.animTo : s.scrollPos);
}

// Over an unpinned bar the strip fades with it.
float StripOpacity(AppContext& ctx, int layout) {
  const ControlBar& bar = views::host::ControlBarOf(ctx);
  if (!(layout == 2 || (layout == 1 && (bar.pinned || bar.Hidden())) || (layout == 0 && bar.Hidden())))
    return bar.opacity;
  return 1;
}

// Floating: translucent dark; docked: the title bar's colour (or the built-in grey).
ColorF BackgroundColour(AppContext& ctx, const FilmStripLayout& l) {
  if (l.floating) return ColorF{0.1f, 0.1f, 0.1f, 0.85f};
  const int32_t c = views::host::SettingsOf(ctx).values.TitleBarColor;
  return c == -1 ? ColorF{0.15f, 0.15f, 0.15f, 1}
                 : ColorF{((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f, 1};
}

void PaintBackground(StripFrame& f, const RectF& stripRect) {
  if (auto* brush = views::host::GfxOf(f.ctx).SolidBrush(f.bg)) {
    if (f.l.floating)
      f.dc->FillRoundedRectangle(stripRect, R(f.ctx, 12), R(f.ctx, 12), *brush);
    else
      f.dc->FillRectangle(stripRect, *brush);
  }
}

// The fill under a cell with no (opaque) picture: a shade off the background.
ColorF EmptyCellColour(const StripFrame& f) {
  const ColorF& bg = f.bg;
  return f.l.floating ? ColorF{0.18f, 0.18f, 0.18f, 1}
         : f.light    ? ColorF{bg.r * 0.94f, bg.g * 0.94f, bg.b * 0.94f, 1}
                      : ColorF{std::min(bg.r + 0.05f, 1.0f), std::min(bg.g + 0.05f, 1.0f),
                               std::min(bg.b + 0.05f, 1.0f), 1};
}

// Cells are clipped to the band where the strip scrolls under something (docked bottom and column).
bool ClipsToBand(int layout) { return layout == 0 || layout == 2; }

void PushBandClip(const StripFrame& f) {
  const FilmStripLayout& l = f.l;
  f.dc->PushAxisAlignedClip(f.layout == 0 ? RectF{l.viewStart, l.top, l.viewEnd, l.bottom}
                                          : RectF{l.left, l.viewStart, l.right, l.viewEnd});
}

// The baked cell of entry i, dropped when the entry's size no longer matches what it was baked from.
CellIt FreshCell(StripFrame& f, int i) {
  FilmStrip& s = f.s;
  auto it = s.cells.find(i);
  if (it != s.cells.end() &&
      views::host::FileListOf(f.ctx).EntrySize(static_cast<uint64_t>(i)) != it->second.entrySize) {
    s.cells.erase(it);
    it = s.cells.end();
    perf::Log("mode", "filmstrip stale cell dropped idx=%d", i);
  }
  return it;
}

// Bakes entry i's cell within this frame's budget; past it, marks that more are missing.
CellIt BakeWithinBudget(StripFrame& f, int i, CellPassTally& tally) {
  FilmStrip& s = f.s;
  if (tally.built >= kBakesPerFrame) {
    tally.more = true;
    return s.cells.end();
  }
  FilmStripCell cell;
  if (!FilmStrip::BakeCell(f.ctx, f.dc, i, static_cast<int>(f.l.cell), cell, false)) return s.cells.end();
  auto it = s.cells.emplace(i, std::move(cell)).first;
  ++tally.built;
  s.failed.erase(i);
  if (f.logging) {
    tally.bakeSum += s.lastBakeUs;
    tally.bakeMax = std::max(tally.bakeMax, s.lastBakeUs);
    tally.firstBake |= s.lastBakeFirst;
  }
  return it;
}

// Whether entry i failed to load, dropping a failure recorded for another size of the entry.
bool HasFreshFailure(StripFrame& f, int i) {
  FilmStrip& s = f.s;
  auto it = s.failed.find(i);
  if (it != s.failed.end() &&
      views::host::FileListOf(f.ctx).EntrySize(static_cast<uint64_t>(i)) != it->second.entrySize) {
    s.failed.erase(it);
    it = s.failed.end();
    perf::Log("mode", "filmstrip stale failed dropped idx=%d", i);
  }
  return it != s.failed.end();
}

// The faint broken-picture icon centred in a failed cell, loaded again only when its look changes.
void PaintFailedMark(StripFrame& f, const RectF& box) {
  FilmStrip& s = f.s;
  GfxDevice& gfx = views::host::GfxOf(f.ctx);
  const float iconSize = R(f.ctx, 20);
  if (!s.failedIconValid || s.failedIconGeneration != gfx.deviceGeneration || s.failedIconSize != iconSize ||
      s.failedIconBlack != f.light) {
    s.failedIcon = views::host::IconCacheOf(f.ctx).Get(f.dc, gfx.deviceGeneration,
                                                       f.light ? L"black/image_off.svg" : L"image_off.svg", iconSize);
    s.failedIconGeneration = gfx.deviceGeneration;
    s.failedIconSize = iconSize;
    s.failedIconBlack = f.light;
    s.failedIconValid = true;
  }
  if (s.failedIcon) {
    const float o = std::floor((f.l.cell - iconSize) * 0.5f);
    gfx.DrawImage(f.dc, s.failedIcon, RectF{box.left + o, box.top + o, box.left + o + iconSize, box.top + o + iconSize},
                  0.4f, nullptr);
  }
}

// One visible cell: its picture (baked now if missing and the budget allows) over the empty
// fill, or the failed mark.
void PaintCell(StripFrame& f, int i, const ColorF& empty, CellPassTally& tally) {
  FilmStrip& s = f.s;
  const RectF box = CellRect(f.l, s.CellOffset(f.l, i), f.l.crossStart);
  CellIt it = FreshCell(f, i);
  if (it == s.cells.end() && !tally.busy) it = BakeWithinBudget(f, i, tally);
  if (it == s.cells.end() || !it->second.opaque) Fill(views::host::GfxOf(f.ctx), f.dc, box, empty);
  if (it != s.cells.end()) {
    it->second.useStamp = ++s.useCounter;
    DrawCell(f.ctx, f.dc, it->second, box);
    return;
  }
  ++tally.absent;
  if (!HasFreshFailure(f, i)) return;
  ++tally.failedSeen;
  PaintFailedMark(f, box);
}

CellPassTally PaintCells(StripFrame& f) {
  FilmStrip& s = f.s;
  const ColorF empty = EmptyCellColour(f);
  s.pollFirst = 0, s.pollLast = -1;
  if (f.first <= f.last && f.l.count >= 1) s.pollFirst = f.first, s.pollLast = f.last;
  CellPassTally tally;
  tally.busy = views::host::FileListOf(f.ctx).IsEnumerating();
  for (int i = f.first; i <= f.last && f.l.count >= 1; ++i) PaintCell(f, i, empty, tally);
  return tally;
}

// The hover marker (not on the current cell or its pair) and the current marker, orange,
// spanning the pair when two pages show.
void PaintMarkers(StripFrame& f) {
  FilmStrip& s = f.s;
  const FilmStripLayout& l = f.l;
  const int cur = views::host::CurrentIndex(f.ctx);
  const int pair = FilmStrip::PairShown(f.ctx) ? 1 : 0;
  const int hov = s.hoveredIdx;
  if (hov >= f.first && hov <= f.last && hov != cur && !(pair && hov == cur + 1)) {
    const float a = s.CellOffset(l, hov);
    Fill(views::host::GfxOf(f.ctx), f.dc, MarkerRect(l, a, a + l.cell),
         f.light ? ColorF{0, 0, 0, 0.35f} : ColorF{1, 1, 1, 0.5f});
  }
  if (cur >= 0 && cur < l.count && cur + pair >= f.first && cur <= f.last)
    Fill(views::host::GfxOf(f.ctx), f.dc, MarkerRect(l, s.CellOffset(l, cur), s.CellOffset(l, cur + pair) + l.cell),
         ColorF{1.0f, 0.65f, 0, 1});
}

// The scroll bar while the pointer is in the strip or a drag runs; wide over the bar itself.
void PaintScrollBar(StripFrame& f) {
  FilmStrip& s = f.s;
  const FilmStripLayout& l = f.l;
  if (l.floating || !l.scrollable || !(s.hoverInStrip || s.dragging || s.thumbDragging)) return;
  const bool wide = s.hoverOnScrollBar || s.thumbDragging;
  const RectF t = FilmStrip::ThumbRect(f.ctx, l, wide);
  const float alpha = s.thumbDragging ? 0.9f : s.hoverOnScrollBar ? 0.6f : 0.4f;
  const ColorF c = f.light ? ColorF{0, 0, 0, alpha * 0.75f} : ColorF{0.85f, 0.85f, 0.85f, alpha};
  const float radius = (l.vertical ? t.right - t.left : t.bottom - t.top) / 2;
  if (auto* brush = views::host::GfxOf(f.ctx).SolidBrush(c)) f.dc->FillRoundedRectangle(t, radius, radius, *brush);
}

// After the cells: evicts past the soon range, asks for another frame while bakes remain, and
// starts the prebake when the soon range reaches past what shows.
void FinishCellPass(StripFrame& f, const CellPassTally& tally) {
  FilmStrip& s = f.s;
  const int first = f.first, last = f.last, lo = f.lo, hi = f.hi;
  if (tally.built > 0) {
    s.statUploads += static_cast<uint32_t>(tally.built);
    s.EvictCells(first, last, lo, hi);
    s.pollProgressMs = f.now;
    s.pollStopped = false;
  }
  if (tally.more && views::host::Hwnd(f.ctx)) InvalidateRect(views::host::Hwnd(f.ctx), nullptr, FALSE);
  if (!tally.busy && !s.prebakeActive && first <= last) {
    if (lo < first || hi > last) {
      if (s.prebakeRearm || first != s.prebakeFirst || last != s.prebakeLast || lo != s.prebakeSoonFirst ||
          hi != s.prebakeSoonLast)
        s.StartPrebake("render", f.now);
    } else {
      s.prebakeFirst = first, s.prebakeLast = last, s.prebakeSoonFirst = lo, s.prebakeSoonLast = hi;
      s.prebakeWait = 0;
      s.prebakeRearm = false;
    }
  }
  s.missing = tally.absent;
  s.pending = tally.busy ? 0 : tally.absent - tally.failedSeen;
  if (!s.filledLogged && !s.awaitingList && f.l.count > 0 && tally.absent == tally.failedSeen && first <= last) {
    s.filledLogged = true;
    perf::Log("filmstrip", "filled visible=%d ms=%.0f failed=%d", last - first + 1, f.now - s.fillStartMs,
              tally.failedSeen);
  }
}

// The frame's time into the statistics, with a line for a slow frame.
void RecordFrameStats(StripFrame& f, const CellPassTally& tally) {
  FilmStrip& s = f.s;
  const double us = (perf::NowMs() - f.now) * 1000;
  ++s.statFrames;
  s.statTotalUs += us;
  s.statMaxUs = std::max(s.statMaxUs, us);
  if (s.statFrames > 599) FilmStrip::FlushStats(f.ctx);
  if (us >= 8000)
    perf::Log("filmstrip", "slow frame us=%.0f built=%d bake_us=%.0f bake_max_us=%.0f first_bake=%d rest_us=%.0f",
              us, tally.built, tally.bakeSum, tally.bakeMax, tally.firstBake ? 1 : 0, us - tally.bakeSum);
}

}  // namespace

void FilmStrip::Paint(AppContext& ctx, DeviceContext* dc) {
  FilmStrip& s = views::host::FilmStripOf(ctx);
  if (!IsOn(ctx) || !dc || SuppressReason(ctx) != 0 || (views::host::Hwnd(ctx) && IsIconic(views::host::Hwnd(ctx))))
    return;
  const double now = perf::NowMs();
  const bool logging = perf::IsActive();
  CheckDevice(ctx);
  const plat::gfx::SizeF size = dc->GetTarget() ? dc->GetTarget()->Size() : plat::gfx::SizeF{0, 0};
  const FilmStripLayout l = ComputeLayout(ctx, size);
  if (static_cast<int>(l.cell) != s.bakedPx) {
    ResetRequests(ctx);
    s.bakedPx = static_cast<int>(l.cell);
  }
  const bool followed = FollowCurrent(ctx, l, now);
  StepScrollAnimation(s, l, now);
  KeepCurrentInView(ctx, l, followed, now);
  LogShownLayout(ctx, l);
  if (!s.awaitingList) IssueRequests(ctx, l, now);

  StripFrame f{ctx, dc, s, l, now, logging, Layout(ctx)};
  const float op = StripOpacity(ctx, f.layout);
  if (op <= 0.001f) {
    s.missing = 0;
    s.pending = 0;
    s.pollFirst = 0, s.pollLast = -1;
    ChooseTickPeriod(ctx);
    return;
  }
  const RectF stripRect{l.left, l.top, l.right, l.bottom};
  const bool layer = op < 0.999f;
  if (layer) dc->PushLayer(stripRect, op);
  f.bg = BackgroundColour(ctx, l);
  f.light = !l.floating && 0.2126f * f.bg.r + 0.7152f * f.bg.g + 0.0722f * f.bg.b > 0.6f;
  PaintBackground(f, stripRect);
  s.VisibleRange(l, f.first, f.last);
  SoonRange(l, f.first, f.last, f.lo, f.hi);
  const bool clip = ClipsToBand(f.layout);
  if (clip) PushBandClip(f);
  const CellPassTally tally = PaintCells(f);
  PaintMarkers(f);
  if (clip) dc->PopAxisAlignedClip();
  PaintScrollBar(f);
  FinishCellPass(f, tally);
  if (layer) dc->PopLayer();
  ChooseTickPeriod(ctx);
  if (logging) RecordFrameStats(f, tally);
}

std::wstring FilmStrip::ElideMiddle(const std::wstring& base, const std::wstring& extension,
                                    const std::wstring& suffix, size_t k) {
  // Wide strings hold whole code points here: no half of a pair can be cut off.
  const size_t head = std::min(base.size(), (k + 1) / 2);
  const size_t tail = std::min(base.size() - head, k / 2);
  return base.substr(0, head) + L"\u2026" + base.substr(base.size() - tail) + extension + suffix;
}

bool FilmStrip::BuildTooltipLayout(AppContext& ctx, const FilmStripLayout& l) {
  FilmStrip& s = views::host::FilmStripOf(ctx);
  const plat::gfx::TextFactory* factory = views::host::GfxOf(ctx).dwriteFactory.get();
  if (!factory) return false;
  const float fontSize = static_cast<float>(views::host::Dpi(ctx)) * 14.0f / 96.0f;
  const std::wstring font = foundation::UiFontName();
  if (!s.tipFormatValid || s.tipFormat.family != font || s.tipFormat.sizePx != fontSize) {
    s.tipFormat = plat::gfx::TextFormat{};
    s.tipFormat.family = font;
    s.tipFormat.sizePx = fontSize;
    s.tipFormat.weight = 400;
    s.tipFormat.wrap = false;
    s.tipFormatValid = true;
    s.tipLayout.reset();
    s.tipLayoutIdx = -1;
  }
  if (s.tipLayout && s.tipLayoutIdx == s.tipIdx && s.tipLayoutCount == l.count) return true;
  const std::wstring path = views::host::FileListOf(ctx).PathAt(static_cast<uint64_t>(s.tipIdx));
  std::wstring name = path;
  const size_t inner = name.rfind(L"::");
  if (inner != std::wstring::npos) name = name.substr(inner + 2);
  const size_t sep = name.find_last_of(L"\\/");
  if (sep != std::wstring::npos) name = name.substr(sep + 1);
  wchar_t suffixBuf[48];
  swprintf(suffixBuf, 48, L"  %d / %d", s.tipIdx + 1, l.count);
  const std::wstring suffix = suffixBuf;
  const auto measure = [&](const std::wstring& text, plat::gfx::TextLayoutPtr& out, float& width) {
    plat::gfx::TextMetrics m;
    if (FAILED(plat::gfx::CreateTextLayout(factory, text, s.tipFormat, 100000, 10000, out)) || !out ||
        FAILED(out->GetMetrics(&m)))
      return false;
    width = m.widthIncludingTrailingWhitespace;
    return true;
  };
  plat::gfx::TextLayoutPtr layout;
  float width = 0;
  if (!measure(name + suffix, layout, width)) return false;
  const float limit = Dip(ctx, 480);
  if (width > limit) {
    std::wstring base = name, extension;
    const size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos && dot > 0 && name.size() - dot <= 12) {
      base = name.substr(0, dot);
      extension = name.substr(dot);
    }
    size_t lo = 0, hi = base.empty() ? 0 : base.size() - 1, best = 0;
    while (lo <= hi) {
      const size_t mid = (lo + hi) / 2;
      plat::gfx::TextLayoutPtr probe;
      float w = 0;
      if (measure(ElideMiddle(base, extension, suffix, mid), probe, w) && w <= limit) {
        best = mid;
        lo = mid + 1;
      } else {
        if (mid == 0) break;
        hi = mid - 1;
      }
    }
    if (!measure(ElideMiddle(base, extension, suffix, best), layout, width)) return false;
  }
  s.tipLayout = std::move(layout);
  s.tipLayoutIdx = s.tipIdx;
  s.tipLayoutCount = l.count;
  return true;
}

void FilmStrip::PaintTooltip(AppContext& ctx, DeviceContext* dc) {
  FilmStrip& s = views::host::FilmStripOf(ctx);
  if (s.tipIdx < 0 || !dc || !IsOn(ctx) || SuppressReason(ctx) != 0 || !IsVisible(ctx) ||
      (views::host::Hwnd(ctx) && IsIconic(views::host::Hwnd(ctx))))
    return;
  const plat::gfx::SizeF size = dc->GetTarget() ? dc->GetTarget()->Size() : plat::gfx::SizeF{0, 0};
  const FilmStripLayout l = ComputeLayout(ctx, size);
  if (s.tipIdx >= l.count || !BuildTooltipLayout(ctx, l)) return;
  const float a = s.CellOffset(l, s.tipIdx);
  if (l.vertical) {
    float y = (std::min(l.viewEnd, a + l.cell) + std::max(l.viewStart, a)) / 2;
    plat::gfx::TextMetrics m;
    if (SUCCEEDED(s.tipLayout->GetMetrics(&m))) {
      const float margin = Dip(ctx, 8) + m.height / 2;
      if (l.viewEnd - l.viewStart >= 2 * margin) y = std::clamp(y, l.viewStart + margin, l.viewEnd - margin);
    }
    PaintTextBubble(views::host::GfxOf(ctx), s.tipLayout.get(), l.crossStart - R(ctx, 8), y, 1, views::host::Dpi(ctx));
    return;
  }
  const float x = a + l.cell / 2;
  float y = l.top - R(ctx, 8);
  const ControlBar& bar = views::host::ControlBarOf(ctx);
  plat::gfx::TextMetrics m;
  if (!bar.Hidden() && bar.Wanted() && SUCCEEDED(s.tipLayout->GetMetrics(&m))) {
    const float w = 2 * Dip(ctx, 8) + m.width;
    float left = x - w / 2;
    if (left + w > size.width - 5) left = size.width - 5 - w;
    left = std::max(5.0f, left);
    const RectF b = bar.BarRect(size.width, size.height, views::host::Dpi(ctx));
    if (left < b.right && left + w > b.left && b.top < l.top) y = b.top - R(ctx, 8);
  }
  PaintTextBubble(views::host::GfxOf(ctx), s.tipLayout.get(), x, y, 0, views::host::Dpi(ctx));
}

}  // namespace views
