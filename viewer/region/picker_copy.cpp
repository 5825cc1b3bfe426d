// The colour picker's click and copy: a left press over the picture picks the point under it
// (a pinned point stays) and copies its colour as hex, rgb() with Ctrl or the full text with
// Shift, remembering it among the recent colours.
#include <cstdio>

#include "core/base/perf_log.h"
#include "platform/window/window.h"
#include "viewer/foundation/lang.h"
#include "viewer/region/picker_state.h"
#include "viewer/region/region_host.h"
#include "viewer/region/region_tools.h"
#include "viewer/views/notification.h"

using app::AppContext;

namespace region {

using foundation::Lang;
using views::Notification;

}  // namespace region

namespace region::colorpicker {

ColourTexts TextsAt(AppContext& ctx, const PickedColor& display) {
  const PickerState& s = State();
  int w = 0, h = 0;
  ReferenceSize(ctx, w, h);
  const float rw = static_cast<float>(w), rh = static_cast<float>(h);
  ColourTexts t;
  t.display = display;
  t.x = s.x;
  t.y = s.y;
  t.sampleSize = s.sampleSize;
  t.pinned = s.pinned;
  t.sourceState = s.sourceState;
  t.hasIcc = !s.sourceIcc.empty();
  if (s.sourceState == SourceState::Ready) t.sourceOk = SampleBox(s.sourceImage, rw, rh, s.x, s.y, s.sampleSize, t.source);
  t.hdrOk = SampleHdrBox(ShownRecord(ctx), rw, rh, s.x, s.y, s.sampleSize, t.hdr);
  return t;
}

std::wstring FullText(AppContext& ctx, const PickedColor& display) { return FullText(TextsAt(ctx, display)); }

void CopyColor(AppContext& ctx) {
  PickerState& s = State();
  int w = 0, h = 0;
  ReferenceSize(ctx, w, h);
  PickedColor c;
  if (!SampleBox(ShownRecord(ctx), static_cast<float>(w), static_cast<float>(h), s.x, s.y, s.sampleSize, c)) return;
  int mode = 0;
  std::wstring text;
  if (GetKeyState(VK_SHIFT) & 0x8000) {
    mode = 2;
    text = FullText(ctx, c);
  } else if (GetKeyState(VK_CONTROL) & 0x8000) {
    mode = 1;
    text = RgbFunctionText(c);
  } else {
    text = HexText(c);
  }
  HWND window = region::host::Window(ctx);
  const bool ok = region::host::CopyText(ctx, text);
  if (ok) {
    Notification::Show(window, Lang("Picker.Copied"), 1500, Notification::Transient);
    PushRecent(s.recent, Packed(c));
  } else {
    Notification::Show(window, Lang("Cmd.ClipboardCopyFailed"), 2500, Notification::Ordinary);
  }
  perf::Log("picker", "copy mode=%d hex=%02X%02X%02X xy=%d,%d avg=%d ok=%d", mode, c.r, c.g, c.b, s.x, s.y,
            s.sampleSize, ok ? 1 : 0);
  if (window) InvalidateRect(window, nullptr, FALSE);
}

// The window's left press over the canvas: true when the picker took it.
bool OnMouseMove(AppContext& ctx, int x, int y) {
  if (!State().active || !DismissIfStale(ctx)) return false;
  const int band = (58 * region::host::Dpi(ctx) + 72) / 144;
  if (y <= band && region::host::TitleBandLive(ctx)) return false;
  region::host::RefreshViewTransform(ctx);
  int ix = 0, iy = 0;
  if (!MapClientPoint(ctx, x, y, ix, iy)) return false;
  PickerState& s = State();
  if (!s.pinned) {
    s.x = ix;
    s.y = iy;
    ClampPosition(ctx);
  }
  CopyColor(ctx);
  return true;
}

}  // namespace region::colorpicker
