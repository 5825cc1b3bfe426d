// Drawing the toast and the badges: the toast's fade, the badge stack that only moves down
// while a badge shows, and the notice box itself with its keep-all text layout.
#include <algorithm>
#include <cmath>

#include "core/base/perf_log.h"
#include "platform/window/window.h"
#include "viewer/foundation/lang.h"
#include "viewer/render/gfx_device.h"
#include "viewer/views/notification.h"

using foundation::Lang;
using render::GfxDevice;

namespace views {

using namespace plat::gfx;

namespace {

// Draws the toast and the two badges as one right-aligned column. Paint goes from top to bottom,
// because the bottom edge that PaintSlot returns for one box decides how far StackBadgeTop pushes
// the next. The stacked tops live in the record and outlast a single paint, while each box's text
// layout goes through its slot's cache. The logged values in the slots only keep the log from
// repeating itself; they do not affect the drawing.
const char* const kSlotNames[3] = {"toast", "first", "last"};

SizeF TargetSize(const GfxDevice& dev) {
  if (dev.context && dev.context->GetTarget()) return dev.context->GetTarget()->Size();
  if (dev.targetBitmap) return dev.targetBitmap->Size();
  return {};
}

}  // namespace

// Works in DIP and returns pixels. With base 110 at 144 dpi and a box above ending at 180 px, the
// top becomes 180 / 1.5 + 4 = 124 DIP, or 186 px. When that box goes away the wish falls back to
// 110, but the stored 124 stays, so the badge does not jump up.
float Notification::StackBadgeTop(const char* slotName, const char* byName, float baseDip, float abovePx, int dpi,
                                  float& stackedTopDip) {
  const float scale = dpi > 0 ? static_cast<float>(dpi) / 96.0f : 0.0f;
  const float aboveDip = scale > 0 ? abovePx / scale : 0.0f;
  const float want = std::max(baseDip, aboveDip + 4.0f);
  if (want > stackedTopDip) {
    stackedTopDip = want;
    if (want > baseDip)
      perf::Log("notify", "boundary stack slot=%s y=%.1f base=%.1f above=%.1f by=%s dpi=%d", slotName, want * scale,
                baseDip * scale, abovePx, byName, dpi);
  }
  return stackedTopDip * static_cast<float>(dpi) / 96.0f;
}

// Returns the bottom edge of the box in pixels, or 0 when nothing could be laid out, which the
// caller treats as no box above.
float Notification::PaintSlot(GfxDevice& dev, HWND hwnd, const wchar_t* text, float top, float alpha, int dpi,
                              int slot, bool aboveDim) {
  if (!dev.context || !dev.dwriteFactory || !text || !*text || slot < 0 || slot > 2) return 0;
  const wchar_t* fontName = foundation::UiFontName();
  TextFormat format;
  format.family = fontName ? fontName : L"";
  format.sizePx = NoticeDip(16, dpi);
  format.weight = 400;
  format.wrap = true;
  const float pad = NoticeDip(12, dpi), margin = NoticeDip(20, dpi), radius = NoticeDip(6, dpi);
  const float avail = TargetSize(dev).width - rightInset;
  float maxWidth = avail - 2 * margin - 2 * pad;
  maxWidth = std::min(maxWidth, NoticeDip(600, dpi));
  // The lower bound comes last and wins: a very narrow canvas still gets 120 DIP for the text. At
  // 96 dpi a canvas of 400 px without inset gives 400 - 40 - 24 = 336.
  maxWidth = std::max(maxWidth, NoticeDip(120, dpi));
  const float maxHeight = NoticeDip(200, dpi);
  NoticeSlot& s = slots[slot];
  TextLayoutPtr layout;
  TextMetrics m;
  KeepAllLayoutInfo info;
  CreateKeepAllTextLayout(dev.dwriteFactory.get(), &format, text, maxWidth, maxHeight, fontName, dpi, s.cache, &layout,
                          &m, &info);
  if (!layout) return 0;
  const float boxW = m.width + 2 * pad, boxH = m.height + 2 * pad;
  const float left = avail - margin - boxW;
  if (perf::IsActive()) {
    const uint32_t cacheDpi = static_cast<uint32_t>(s.cache.dpi);
    // Only a fresh layout is logged, and only if it has several lines now or had them when last
    // logged, and its line count, joining or dpi has changed.
    if (info.laidFresh && (info.breaks.lineCount >= 2 || s.loggedLines >= 2) &&
        (m.lineCount != s.loggedLines || info.joined != s.loggedLaid || cacheDpi != s.loggedDpi)) {
      s.loggedLines = m.lineCount;
      s.loggedLaid = info.joined;
      s.loggedDpi = cacheDpi;
      const LineBreakStats last = info.joined ? CountLineBreakKinds(layout.get(), m.lineCount) : info.breaks;
      perf::Log("notify",
                "toast layout slot=%s hwnd=%p dpi=%d lines0=%u wrap0=%u/%u/%u lines=%u wrap=%u/%u/%u joins=%d laid=%d "
                "maxW=%.0f box=%.0fx%.0f",
                kSlotNames[slot], static_cast<void*>(hwnd), dpi, info.breaks.lineCount, info.breaks.atWhitespace,
                info.breaks.insideWord, info.breaks.atNewline, m.lineCount, last.atWhitespace, last.insideWord,
                last.atNewline, info.joins, info.joined ? 1 : 0, maxWidth, boxW, boxH);
    }
    if (aboveDim) {
      // Rounded to whole pixels, so a shift too small to change the rounded box is not logged
      // again.
      const RECT box{static_cast<LONG>(std::lround(left)), static_cast<LONG>(std::lround(top)),
                     static_cast<LONG>(std::lround(left + boxW)), static_cast<LONG>(std::lround(top + boxH))};
      const RECT& was = aboveDimBox[slot];
      if (!aboveDimLogged[slot] || was.left != box.left || was.top != box.top || was.right != box.right ||
          was.bottom != box.bottom) {
        aboveDimBox[slot] = box;
        aboveDimLogged[slot] = true;
        perf::Log("notify", "toast above-dim slot=%s box=(%ld,%ld,%ld,%ld) dpi=%d", kSlotNames[slot],
                  static_cast<long>(box.left), static_cast<long>(box.top), static_cast<long>(box.right),
                  static_cast<long>(box.bottom), dpi);
      }
    }
  }
  DeviceContext& dc = *dev.context;
  if (SolidColorBrush* fill = dev.SolidBrush({0.1f, 0.1f, 0.1f, 0.85f * alpha}))
    dc.FillRoundedRectangle({left, top, left + boxW, top + boxH}, radius, radius, *fill);
  if (SolidColorBrush* ink = dev.SolidBrush({1, 1, 1, alpha})) layout->Draw(dc, left + pad, top + pad, *ink);
  return top + boxH;
}

void Notification::Paint(GfxDevice& dev, HWND hwnd, int dpi, bool aboveDim) {
  float toastBottom = 0;
  if (!toastText.empty()) {
    const uint32_t elapsed = Now() - toastStart;  // unsigned: a wrap of the tick count does no harm
    // At exactly the full duration the toast is still handled as showing, with alpha 0 if it has a
    // fade.
    if (elapsed > toastDuration) {
      toastText.clear();
      if (toastTimerArmed) {
        if (hwnd) KillTimer(hwnd, 100);
        toastTimerArmed = false;
      }
    } else {
      // The fade takes the last quarter, at most 500 ms. A toast of 1000 ms fades over 250 ms, so
      // at 900 ms alpha is 100 / 250 = 0.4. Durations below 4 ms give a fade of 0, and the test
      // below then avoids dividing by it.
      const uint32_t fade = std::min<uint32_t>(toastDuration / 4, 500);
      float alpha = 1;
      if (fade > 0 && elapsed > toastDuration - fade)
        alpha = static_cast<float>(toastDuration - elapsed) / static_cast<float>(fade);
      toastBottom = PaintSlot(dev, hwnd, toastText.c_str(), NoticeDip(60, dpi), alpha, dpi, kToastSlot, aboveDim);
    }
  }
  float firstBottom = 0;
  if (firstBadgeShown) {
    const float top = StackBadgeTop("first", "toast", 110, toastBottom, dpi, firstBadgeTop);
    firstBottom = PaintSlot(dev, hwnd, Lang("Misc.FirstImage"), top, 1, dpi, kFirstSlot, aboveDim);
  }
  if (lastBadgeShown) {
    // The lower of the two boxes pushes this badge; a box that is not shown counts as 0. The name
    // is used only for the log.
    const bool byFirst = firstBottom > toastBottom;
    const float above = std::max(firstBottom, toastBottom);
    const float top = StackBadgeTop("last", byFirst ? "first" : "toast", 160, above, dpi, lastBadgeTop);
    PaintSlot(dev, hwnd, Lang("Misc.LastImage"), top, 1, dpi, kLastSlot, aboveDim);
  }
}

}  // namespace views
