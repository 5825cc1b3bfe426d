// The controls the chrome draws itself so that they follow its palette: the toolbars' button
// faces through their custom-draw notifications, the rounded address and search boxes, and the
// cell-size slider (minus, a five-step track with its knob, plus) with its mouse handling.
#include <algorithm>
#include <vector>

#include "core/base/perf_log.h"
#include "platform/sys/metrics.h"
#include "platform/window/common_controls.h"
#include "platform/window/toolbar.h"
#include "viewer/explorer/chrome/chrome_menus.h"
#include "viewer/explorer/chrome/chrome_state.h"
#include "viewer/explorer/frame_icons.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/foundation/lang.h"

namespace explorer {
namespace {

// Paints the toolbar buttons and boxes from the chrome's palette and runs the cell-size slider
// inside the path row. The band layout hands a zone to PlaceCellSizeSlider, which stores the
// button and track positions that hit testing, painting and mouse handling then share. The step
// itself is not stored here: it is read from the pane's cell size each time, and changes go
// through ApplyStep, which asks the pane and then repaints. Parts of the slider are numbered
// throughout: 0 nothing, 1 minus, 2 plus, 3 knob, 4 track.
bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// The row of a toolbar command in its table (null for none).
const ToolbarButtonDef* RowOn(HWND toolbar, int commandId) {
  const ChromeState& c = Chrome();
  const ToolbarButtonDef* rows = nullptr;
  size_t count = 0;
  if (toolbar == c.listToolbar.window) rows = ListToolbarTable(), count = kMainSlots;
  else if (toolbar == c.imageToolbar.window) rows = ImageToolbarTable(), count = kMainSlots;
  else if (toolbar == c.modeToolbar) rows = ModeToolbarTable(), count = kModeRows;
  else if (toolbar == c.navToolbar) rows = NavToolbarTable(), count = kNavRows;
  // Separators are passed over even if their commandId happens to equal the one looked for.
  for (size_t i = 0; rows && i < count; ++i)
    if (!(rows[i].flags & kSeparator) && rows[i].commandId == commandId) return &rows[i];
  return nullptr;
}

// Invalidates without erasing; the band is drawn whole into its memory picture, so an erase first
// would only bring flicker.
void InvalidateZone() {
  const ChromeState& c = Chrome();
  if (c.frame && c.sliderVisible) InvalidateRect(c.frame, &c.sliderZone, FALSE);
}

// Asks the pane for a step; the slider and its tooltip show the new size when it changed.
void ApplyStep(int step, const char* why) {
  ChromeState& c = Chrome();
  if (!c.app) return;
  // Leaves early when the pane reports no change, so a drag that stays within one step neither
  // repaints nor pops up the tip.
  if (!explorer::SetCellSizeStep(*c.app, step, why)) return;
  InvalidateZone();
  if (c.sliderTooltip) {
    // The tip's text comes from a callback, so the update makes it ask for the new size; the popup
    // then shows it at once, without the usual hover delay.
    SendMessageW(c.sliderTooltip, TTM_UPDATE, 0, 0);
    SendMessageW(c.sliderTooltip, TTM_POPUP, 0, 0);
  }
}

// The pointer's move over the frame reaches the slider tooltip, which shows over the zone.
void RelayToSliderTip(UINT msg, WPARAM wParam, LPARAM lParam) {
  const ChromeState& c = Chrome();
  if (!c.sliderTooltip || !c.sliderVisible) return;
  MSG m{};
  m.hwnd = c.frame;
  m.message = msg;
  m.wParam = wParam;
  m.lParam = lParam;
  SendMessageW(c.sliderTooltip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
}

}  // namespace

void FillRoundRect(HDC dc, const RECT& r, COLORREF fill, COLORREF border, int radiusDip) {
  // The one-pixel pen draws the border and the brush fills the inside in the same call.
  HPEN pen = CreatePen(0, 1, border);
  HBRUSH brush = CreateSolidBrush(fill);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  // RoundRect takes the width and height of the corner's ellipse, so the curve's radius is half
  // the value passed: 8 gives corners of 4 pixels at 96 DPI.
  const int d = Dip(radiusDip);
  RoundRect(dc, r.left, r.top, r.right, r.bottom, d, d);
  // The old objects go back first, because a pen or brush still selected into a DC cannot be
  // deleted.
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(pen);
  DeleteObject(brush);
}

void DrawBoxFrame(HDC dc, const RECT& r) {
  const ChromeState& c = Chrome();
  FillRoundRect(dc, r, c.palette.colors[kField], c.palette.colors[kLine], 4);
}

// Answers the toolbar's drawing stages. The return value steers the control: it says which stages
// are reported next and which parts of its own drawing it must leave out.
LRESULT OnToolbarCustomDraw(void* customDraw) {
  auto* cd = static_cast<NMTBCUSTOMDRAW*>(customDraw);
  if (!cd) return CDRF_DODEFAULT;
  const ChromeState& c = Chrome();
  const COLORREF* col = c.palette.colors;
  HWND toolbar = cd->nmcd.hdr.hwndFrom;
  const bool mainToolbar = toolbar == c.listToolbar.window || toolbar == c.imageToolbar.window;
  switch (cd->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
      FillSolid(cd->nmcd.hdc, cd->nmcd.rc, col[kChrome]);
      // Without these two flags the control would not report the single buttons or the end of
      // painting, and the cases below would not be reached.
      return CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
    case CDDS_POSTPAINT: {
      // Only the two main toolbars get drawn separators; they are painted after the buttons, over
      // whatever the control drew there.
      if (!mainToolbar) return 0;
      const int n = static_cast<int>(SendMessageW(toolbar, TB_BUTTONCOUNT, 0, 0));
      const int h = c.labelsShown ? Dip(32) : Dip(24);
      for (int i = 0; i < n; ++i) {
        TBBUTTON b{};
        SendMessageW(toolbar, TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&b));
        if (!(b.fsStyle & BTNS_SEP) || (b.fsState & TBSTATE_HIDDEN)) continue;
        RECT r{};
        SendMessageW(toolbar, TB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
        FillSolid(cd->nmcd.hdc, r, col[kChrome]);
        // A centred one-pixel line: a separator from 100 to 108 puts it at x = 104, and with
        // labels at 96 DPI a height of 54 leaves (54 - 32) / 2 = 11 above it.
        const int x = (r.left + r.right) / 2, top = r.top + ((r.bottom - r.top) - h) / 2;
        FillSolid(cd->nmcd.hdc, RECT{x, top, x + 1, top + h}, col[kSep]);
      }
      return 0;
    }
    case CDDS_ITEMPREPAINT: {
      RECT r = cd->nmcd.rc;
      // One dip is taken off each side so that the faces of neighbouring buttons do not touch; the
      // navigation buttons keep their full width.
      if (toolbar != c.navToolbar) {
        r.left += Dip(1);
        r.right -= Dip(1);
      }
      const UINT state = cd->nmcd.uItemState;
      HDC dc = cd->nmcd.hdc;
      // The order sets the precedence: disabled, pressed, checked, then hot. A checked button
      // under the pointer therefore keeps its checked face, and a disabled one shows at most an
      // outline.
      if (state & CDIS_DISABLED) {
        if (state & CDIS_CHECKED) {
          HPEN pen = CreatePen(0, 1, col[kLine]);
          HGDIOBJ oldPen = SelectObject(dc, pen);
          HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
          RoundRect(dc, r.left, r.top, r.right, r.bottom, Dip(8), Dip(8));
          SelectObject(dc, oldPen);
          SelectObject(dc, oldBrush);
          DeleteObject(pen);
        }
      } else if (state & CDIS_SELECTED) {
        FillRoundRect(dc, r, col[kPressed], col[kPressedBorder], 8);
      } else if (state & CDIS_CHECKED) {
        FillRoundRect(dc, r, col[kChecked], col[kCheckedBorder], 8);
      } else if (state & CDIS_HOT) {
        FillRoundRect(dc, r, col[kHover], col[kHoverBorder], 8);
      }
      const int command = static_cast<int>(cd->nmcd.dwItemSpec);
      const ToolbarButtonDef* def = RowOn(toolbar, command);
      // The arrow part is set off only while the button is hot and not pressed, since a pressed
      // button shows one single face.
      if (mainToolbar && def && (def->flags & kSplitButton) && (state & CDIS_HOT) && !(state & CDIS_SELECTED)) {
        const int index = static_cast<int>(SendMessageW(toolbar, TB_COMMANDTOINDEX, static_cast<WPARAM>(command), 0));
        const RECT zone = SplitArrowRect(toolbar, index, *def);
        if (c.hotSplitCommand == command) FillRoundRect(dc, zone, col[kPressed], col[kPressed], 6);
        FillSolid(dc, RECT{zone.left, zone.top, zone.left + 1, zone.bottom}, col[kHoverBorder]);
      }
      const bool lit = (state & (CDIS_SELECTED | CDIS_HOT | CDIS_CHECKED)) != 0;
      cd->clrText = cd->clrTextHighlight = (state & CDIS_DISABLED) ? col[kDisabled] : col[kText];
      // In high contrast a lit button takes the system's text colour for highlighted items, so
      // that its label stays readable on the face.
      if (c.palette.highContrast && !(state & CDIS_DISABLED) && lit)
        cd->clrText = cd->clrTextHighlight = GetSysColor(COLOR_HIGHLIGHTTEXT);
      cd->clrBtnFace = cd->clrBtnHighlight = col[kChrome];
      cd->clrHighlightHotTrack = col[kHover];
      // The control is told to use the colours set above and to leave out its own background,
      // check mark, edges and the shift of a pressed label, which would draw over the faces
      // painted here.
      return TBCDRF_USECDCOLORS | TBCDRF_NOBACKGROUND | TBCDRF_NOMARK | TBCDRF_NOOFFSET | TBCDRF_NOEDGES;
    }
    default: return 0;
  }
}

void PlaceCellSizeSlider(const RECT& zone) {
  ChromeState& c = Chrome();
  // An empty zone clears all positions, so no old button or track can be used for a slider that is
  // not shown.
  if (zone.right <= zone.left) {
    c.minusRect = c.plusRect = RECT{};
    c.trackLeft = c.trackRight = c.trackTop = c.trackBottom = 0;
    return;
  }
  const int button = Dip(22);
  const int p = zone.top + (Dip(28) - button) / 2;
  const int mid = zone.top + Dip(14);
  c.minusRect = RECT{zone.left, p, zone.left + button, p + button};
  c.plusRect = RECT{zone.right - button, p, zone.right, p + button};
  // At 96 DPI a zone from 742 to 894 gives minus 742 to 764, track 768 to 868 and plus 872 to 894.
  // This holds only while the layout reserves the same parts: 100 + 2 * (22 + 4) = 152.
  c.trackLeft = c.minusRect.right + Dip(4);
  c.trackRight = c.trackLeft + Dip(100);
  c.trackTop = mid - Dip(1);
  c.trackBottom = mid + Dip(1);
}

// Six positions, 0 to 5, over five equal intervals. The clamp keeps the knob on its track whatever
// step the cell size maps to.
int SliderStep() { return std::clamp(CellSizeStepOf(explorer::Pane().gridCellDip), 0, 5); }

// The knob's centre: with a track of 100 pixels, step 2 lies 40 pixels from its left end.
int SliderThumbX() {
  const ChromeState& c = Chrome();
  return c.trackLeft + MulDiv(c.trackRight - c.trackLeft, SliderStep(), 5);
}

int SliderStepAt(int x) {
  const ChromeState& c = Chrome();
  const int w = c.trackRight - c.trackLeft;
  // Guards the division below when the slider has no track.
  if (w < 1) return 0;
  const int d = std::clamp(x - c.trackLeft, 0, w);
  // Adding half the width rounds to the nearest step: on a track of 100, d = 29 gives 195 / 100 =
  // 1 and d = 30 gives 200 / 100 = 2. Points beyond the ends count as the ends.
  return std::clamp((5 * d + w / 2) / w, 0, 5);
}

int SliderHitTest(POINT p) {
  const ChromeState& c = Chrome();
  if (!c.sliderVisible || !Inside(c.sliderZone, p)) return 0;
  // The buttons are tested before the knob, because at the ends of the track the knob's wider grab
  // area reaches over them. The knob in turn comes before the track it lies on.
  if (Inside(c.minusRect, p)) return 1;
  if (Inside(c.plusRect, p)) return 2;
  const int knob = SliderThumbX();
  if (p.x >= knob - Dip(6) - Dip(4) && p.x < knob + Dip(6) + Dip(4)) return 3;
  if (p.x >= c.trackLeft - Dip(4) && p.x < c.trackRight + Dip(4)) return 4;
  return 0;
}

void EndSliderDrag() {
  ChromeState& c = Chrome();
  // The flags are cleared before the capture is released: ReleaseCapture sends WM_CAPTURECHANGED
  // at once, and its handler then finds nothing left to end.
  c.dragging = false;
  c.pressedPart = 0;
  if (c.frame && GetCapture() == c.frame) ReleaseCapture();
}

void DrawTintedIcon(HDC dc, const wchar_t* iconFile, int size, int x, int y, COLORREF tint) {
  if (size <= 0 || !dc || !iconFile) return;
  const IconLayer layer{iconFile, size, 0, 0};
  HBITMAP bmp = ComposeIconBitmap(foundation::ProgramIconsFolder(), size, size, &layer, 1, tint);
  if (!bmp) return;
  HDC mem = CreateCompatibleDC(dc);
  if (mem) {
    HGDIOBJ old = SelectObject(mem, bmp);
    // Blends by the bitmap's own alpha, so the band's colours show through around the shape. The
    // bitmap belongs to this function and is deleted below once it has left the DC.
    AlphaBlend(dc, x, y, size, size, mem, 0, 0, size, size, BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
    SelectObject(mem, old);
    DeleteDC(mem);
  }
  DeleteObject(bmp);
}

namespace {

// The side of the circle picture of a knob `diameterDip` across at `dpi`.
int KnobIconSize(int diameterDip, int dpi) {
  int n = MulDiv(diameterDip, dpi, 96);
  if (n < 3) n = 2;
  // The picture is made larger than the circle asked for, in the ratio 24 to 20: a knob 12 across
  // at 96 DPI needs a picture of 14.
  const int size = MulDiv(n, 24, 20);
  return size < 3 ? 2 : size;
}

constexpr int kSliderButtonIconDip = 16;
// The knob's rings, outer to inner, and the dot's diameters: dragged, at rest, hot.
constexpr int kKnobOuterDip = 12, kKnobInnerDip = 10;
constexpr int kKnobDotDips[] = {4, 6, 8};

}  // namespace

void DrawSliderKnob(HDC dc, int cx, int cy, int diameterDip, COLORREF colour) {
  const int size = KnobIconSize(diameterDip, Chrome().dpi);
  DrawTintedIcon(dc, L"circle.svg", size, cx - size / 2, cy - size / 2, colour);
}

// Lists the pictures the painter will ask for at `dpi`, which may differ from the current one. The
// sizes come from the same constants and the same rounding as in the drawing, and have to stay
// that way for the two to match.
std::vector<IconRequest> SliderIconsWanted(int dpi) {
  const int icon = MulDiv(kSliderButtonIconDip, dpi, 96);
  std::vector<IconRequest> out{{L"subtract.svg", icon}, {L"add.svg", icon}};
  for (const int d : {kKnobOuterDip, kKnobInnerDip}) out.push_back(IconRequest{L"circle.svg", KnobIconSize(d, dpi)});
  for (const int d : kKnobDotDips) out.push_back(IconRequest{L"circle.svg", KnobIconSize(d, dpi)});
  return out;
}

void PaintCellSizeSlider(HDC dc) {
  const ChromeState& c = Chrome();
  if (!c.sliderVisible || !dc) return;
  const COLORREF* col = c.palette.colors;
  const int step = SliderStep();
  const int cy = (c.sliderZone.top + c.sliderZone.bottom) / 2;
  const int icon = Dip(kSliderButtonIconDip);
  auto button = [&](const RECT& r, int part, bool enabled, const wchar_t* file) {
    // A button at the end of the range gets no hover or pressed face, and being pressed wins over
    // being hot.
    if (enabled && (c.pressedPart == part || c.hotPart == part)) {
      const bool pressed = c.pressedPart == part;
      FillRoundRect(dc, r, col[pressed ? kPressed : kHover], col[pressed ? kPressedBorder : kHoverBorder], 6);
    }
    DrawTintedIcon(dc, file, icon, (r.left + r.right - icon) / 2, (r.top + r.bottom - icon) / 2,
                   col[enabled ? kIcon : kIconDisabled]);
  };
  button(c.minusRect, 1, step > 0, L"subtract.svg");
  button(c.plusRect, 2, step < 5, L"add.svg");
  int t = Dip(2);
  if (t < 2) t = 1;
  const int knob = SliderThumbX();
  // The track changes colour at the knob: the part already reached is drawn in the icon colour,
  // the rest in the disabled one.
  FillSolid(dc, RECT{c.trackLeft, cy - t / 2, knob, cy - t / 2 + t}, col[kIcon]);
  FillSolid(dc, RECT{knob, cy - t / 2, c.trackRight, cy - t / 2 + t}, col[kDisabled]);
  const int tickW = std::max(1, Dip(2)), tickH = std::max(t, Dip(4));
  // Only the steps above the current one get a tick: at step 2 these are 3, 4 and 5, and at step 5
  // there are none.
  for (int i = step + 1; i <= 5; ++i) {
    const int x = c.trackLeft + MulDiv(c.trackRight - c.trackLeft, i, 5);
    FillSolid(dc, RECT{x - tickW / 2, cy - tickH / 2, x - tickW / 2 + tickW, cy - tickH / 2 + tickH}, col[kDim]);
  }
  // The knob is three circles on the same centre, painted from the largest to the smallest, since
  // each covers the middle of the one before.
  DrawSliderKnob(dc, knob, cy, kKnobOuterDip, col[kDim]);
  DrawSliderKnob(dc, knob, cy, kKnobInnerDip, col[c.dragging ? kPressed : kField]);
  // Pointing at the track enlarges the dot as well, because a press there also takes hold of the
  // knob.
  const int dot = kKnobDotDips[c.dragging ? 0 : (c.hotPart == 3 || c.hotPart == 4) ? 2 : 1];
  DrawSliderKnob(dc, knob, cy, dot, col[kIcon]);
}

// True means the message was used up and *out holds its result; false lets the frame go on with
// it, even where the slider has taken note of it.
bool HandleSliderMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* out) {
  ChromeState& c = Chrome();
  // The macros read signed values, which matters during a drag: with the mouse captured, a pointer
  // left of the frame has a negative x.
  const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  switch (msg) {
    case WM_MOUSEMOVE: {
      if (!c.sliderVisible && !c.dragging && !c.pressedPart) return false;
      RelayToSliderTip(msg, wParam, lParam);
      if (c.dragging) {
        // The offset keeps the knob under the point where it was grabbed. Taken at 811 with its
        // centre at 808, the offset is 3; moving to 831 gives 828, which on a track from 768 to
        // 868 is step 3.
        ApplyStep(SliderStepAt(p.x - c.dragOffset), "slider-drag");
        *out = 0;
        return true;
      }
      // While minus or plus is held, moves are swallowed, so nothing else lights up.
      if (c.pressedPart) {
        *out = 0;
        return true;
      }
      const int part = SliderHitTest(p);
      if (part != c.hotPart) {
        c.hotPart = part;
        InvalidateZone();
      }
      // Windows reports the pointer's leaving once per request, so it is asked for again only
      // after WM_MOUSELEAVE has cleared the flag.
      if (part && !c.leaveArmed) {
        TRACKMOUSEEVENT t{sizeof(TRACKMOUSEEVENT), TME_LEAVE, c.frame, 0};
        c.leaveArmed = TrackMouseEvent(&t) != FALSE;
      }
      return false;
    }
    case WM_LBUTTONDOWN: {
      const int part = SliderHitTest(p);
      if (!part) return false;
      // The capture brings the button's release here even when the pointer has left the frame by
      // then.
      SetCapture(c.frame);
      c.hotPart = part;
      const int step = SliderStep();
      if (part == 1) {
        c.pressedPart = 1;
        ApplyStep(step - 1, "slider-minus");
      } else if (part == 2) {
        c.pressedPart = 2;
        ApplyStep(step + 1, "slider-plus");
      } else if (part == 3) {
        c.dragging = true;
        c.dragOffset = p.x - SliderThumbX();
      } else {
        // A press on the bare track moves to the nearest step and goes on as a drag, with no
        // offset, so the knob follows the pointer itself.
        c.dragging = true;
        c.dragOffset = 0;
        ApplyStep(SliderStepAt(p.x), "slider-track");
      }
      InvalidateZone();
      perf::Log("uimode", "chrome slider down part=%d step=%d", part, SliderStep());
      *out = 0;
      return true;
    }
    case WM_LBUTTONUP:
      if (!c.dragging && !c.pressedPart) return false;
      EndSliderDrag();
      // The pointer may have been released elsewhere, so the hot part is found anew.
      c.hotPart = SliderHitTest(p);
      InvalidateZone();
      perf::Log("uimode", "chrome slider up step=%d", SliderStep());
      *out = 0;
      return true;
    case WM_MOUSEWHEEL: {
      if (!c.sliderVisible || !c.app) return false;
      POINT client = p;
      // Wheel messages carry screen coordinates, unlike the other mouse messages here, so the
      // point is converted before the test.
      ScreenToClient(c.frame, &client);
      if (!Inside(c.sliderZone, client)) return false;
      const short delta = static_cast<short>(HIWORD(static_cast<DWORD>(wParam)));
      // One step per message in the wheel's direction, whatever the size of the delta: 120 and 240
      // both move by one.
      if (delta != 0) ApplyStep(SliderStep() + (delta > 0 ? 1 : -1), "slider-wheel");
      *out = 0;
      return true;
    }
    case WM_CAPTURECHANGED:
      // Another window took the capture, so no release will come: the drag ends here and the step
      // reached so far stays.
      if (c.dragging || c.pressedPart) {
        c.dragging = false;
        c.pressedPart = 0;
        InvalidateZone();
      }
      return false;
    case WM_MOUSELEAVE:
      RelayToSliderTip(msg, wParam, lParam);
      c.leaveArmed = false;
      if (c.hotPart) {
        c.hotPart = 0;
        InvalidateZone();
      }
      return false;
    default: return false;
  }
}

}  // namespace explorer
