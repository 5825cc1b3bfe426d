// The size editor's fields, keys and the resize a typed value makes.
#include "viewer/region/size_edit.h"

#include <algorithm>
#include <cmath>

#include "core/base/perf_log.h"
#include "platform/window/window.h"
#include "viewer/foundation/lang.h"
#include "viewer/region/region_state.h"
#include "viewer/views/notification.h"

using app::AppContext;

namespace region {

using foundation::Lang;
using views::Notification;

}  // namespace region

namespace region::search {
namespace {

// The same bit layout as the modifiers that HandleMoveKey takes.
constexpr unsigned kCtrl = 1, kShift = 2, kAlt = 4;

void Repaint(AppContext& ctx) {
  if (HWND hwnd = region::host::Window(ctx)) InvalidateRect(hwnd, nullptr, FALSE);
}

// Any box but 0 logs as 'h', so a closed editor's field of -1 would too; callers pass an open
// field or a clicked box.
char Letter(int box) { return box == 0 ? 'w' : 'h'; }

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
int Round(float v) { return static_cast<int>(std::lroundf(v)); }

// The box's shown value: the selection's extent along the screen's x (box 0) or y (box 1).
int ShownValue(AppContext& ctx, int box) {
  int first = 0, second = 0;
  SelectionLabel(ctx, &first, &second, nullptr, nullptr, nullptr);
  return box == 0 ? first : second;
}

// The edited box's axis and range; false when either is not available.
bool RangeOfBox(AppContext& ctx, int box, int* min, int* max) {
  // The box must be mapped to an image axis first: in a view turned by a quarter, the width box
  // edits the image's y and needs that axis's range. On failure min and max may stay unwritten, so
  // callers start them at 0.
  bool imageX = true;
  return BoxEditsImageX(ctx, box, &imageX) && SizeRange(ctx, imageX, min, max);
}

void LogText(const RegionState& s) {
  perf::Log("region", "size-edit text field=%c text=%ls caret=%d all=%d err=%d", Letter(s.edit.field),
            s.edit.text.c_str(), s.edit.caret, s.edit.replaceAll ? 1 : 0, s.editError ? 1 : 0);
}

// The selection's client rectangle as whole pixels, -1 each when it cannot be mapped.
void ClientBox(AppContext& ctx, int out[4]) {
  // Filled by the mapping call; the loop reads it only when that call succeeded.
  float rc[4];
  const bool mapped = SelectionClientRect(ctx, rc);
  for (int i = 0; i < 4; ++i) out[i] = mapped ? Round(rc[i]) : -1;
}

// At most one line a second for the same rate-limited event.
bool Within(std::uint64_t stamp, std::uint32_t now) {
  // The unsigned 32-bit difference stays right when the tick count wraps: a stamp of 0xFFFFFF01
  // and a now of 0x65 give 0x164, or 356 ms.
  return stamp && now - static_cast<std::uint32_t>(stamp) < 1000;
}

// The stamp moves only when the event is let through. Refreshing it on refused calls too would
// keep a held key silent for as long as it repeats.
bool Due(std::uint64_t& stamp) {
  const std::uint32_t now = GetTickCount() | 1;  // 0 marks "never"
  if (Within(stamp, now)) return false;
  stamp = now;
  return true;
}

// Returns true in every case, so callers can return it directly as "key taken"; only the logging
// is limited. A different key logs at once, the same key after a second.
bool Swallow(RegionState& s, unsigned vk, unsigned mods) {
  const std::uint32_t now = GetTickCount() | 1;
  if (s.swallowedKey != vk || !Within(s.swallowedKeyTick, now)) {
    perf::Log("region", "size-edit key vk=%u mods=%u swallowed", vk, mods);
    s.swallowedKey = vk;
    s.swallowedKeyTick = now;
  }
  return true;
}

// Up and Down change the value by 1, or by 10 with Shift, and resize the selection at once,
// without waiting for Enter. Empty text parses to -1 and so is refused as invalid, as is a typed
// value outside the range.
void Step(AppContext& ctx, RegionState& s, unsigned vk, unsigned mods) {
  const int box = s.edit.field;
  const int value = ParseSizeText(s.edit.text);
  int min = 0, max = 0;
  const bool usable = RangeOfBox(ctx, box, &min, &max) && value >= min && value <= max;
  const int reason = usable ? 1 : 2;
  int target = value;
  if (usable) {
    const int delta = (vk == VK_UP ? 1 : -1) * ((mods & kShift) ? 10 : 1);
    // With 95 in a range of 8..100, Shift+Up aims at 105 and lands on 100; the next Up finds
    // target equal to value and is ignored. The clamp needs min <= max, which usable already
    // implies.
    target = std::clamp(value + delta, min, max);
  }
  if (!usable || target == value) {
    // A change between clamped and invalid clears the stamp, so the first ignored step of the new
    // kind is logged without waiting out the second.
    if (s.ignoredStepReason != reason) s.ignoredStepTick = 0;
    if (Due(s.ignoredStepTick))
      perf::Log("region", "size-edit step ignored why=%s field=%c value=%d range=%d..%d vk=%u",
                usable ? "clamped" : "invalid", Letter(box), value, min, max, vk);
    s.ignoredStepReason = reason;
    return;
  }
  bool pushed = false;
  // Quiet, because the step writes its own, fuller log line below.
  if (!ApplySizeValue(ctx, box, target, "step", true, &pushed)) return;
  s.edit.text = FormatSizeValue(target);
  s.edit.caret = static_cast<int>(s.edit.text.size());
  s.editError = false;
  int w = 0, h = 0, client[4];
  // Read again after the resize, so the log shows the size that resulted and not the one asked
  // for.
  SelectionLabel(ctx, &w, &h, nullptr, nullptr, nullptr);
  ClientBox(ctx, client);
  perf::Log("region",
            "size-edit step field=%c delta=%d from=%d to=%d rep=%d w=%d h=%d img=(%d,%d,%d,%d) "
            "client=(%d,%d,%d,%d) pushed=%d",
            Letter(box), target - value, value, target, region::host::KeyRepeat(ctx) ? 1 : 0, w, h, Round(s.sel.left),
            Round(s.sel.top), Round(s.sel.right), Round(s.sel.bottom), client[0], client[1], client[2], client[3],
            pushed ? 1 : 0);
  Repaint(ctx);
}

// Enter or Tab on the typed value.
void Confirm(AppContext& ctx, RegionState& s, unsigned vk) {
  // A value in range is applied: Enter does it by closing the editor, Tab directly before moving
  // to the other box. A value out of range, or a failed apply on Tab, keeps the editor open on the
  // same box with the error flag set.
  const int box = s.edit.field;
  const int value = ParseSizeText(s.edit.text);
  int min = 0, max = 0;
  if (RangeOfBox(ctx, box, &min, &max) && value >= min && value <= max) {
    if (vk == VK_RETURN) {
      CloseSizeEdit(ctx, 0, "enter", "-");
      return;
    }
    if (ApplySizeValue(ctx, box, value, "tab", false, nullptr)) {
      // Must follow the apply, because the new field takes its text from the selection as it now
      // stands. 1 - box swaps 0 and 1.
      BeginSizeEditField(ctx, 1 - box);
      perf::Log("region", "size-edit switch from=%c to=%c via=tab", Letter(box), Letter(1 - box));
      return;
    }
  }
  // Tested before the flag is set below, so the first failure is logged and the auto-repeats of a
  // held key are not.
  if (!(region::host::KeyRepeat(ctx) && s.editError))
    perf::Log("region", "size-edit error field=%c value=%d range=%d..%d why=%s", Letter(box), value, min, max,
              vk == VK_RETURN ? "enter" : "tab");
  s.editError = true;
  Repaint(ctx);
}

}  // namespace

// The smallest size is the source pixels that 8 decoded pixels cover, rounded up and at least 1. A
// 4000 px source decoded to 1000 px gives 32; a 1000 px source decoded to 3000 px gives 2.67, so
// 3. The result can be true with max below min when the bounds are small, so callers compare the
// two.
bool SizeRangeOf(float sourceExtent, float decodedExtent, float boundsExtent, int* min, int* max) {
  // Written as a negation so that NaN is refused along with zero and negative extents.
  if (!(decodedExtent > 0)) return false;
  // The small subtraction absorbs floating-point noise: a quotient of 32.00001 would otherwise
  // round up to 33.
  const double least = std::ceil(8.0 * sourceExtent / decodedExtent - 0.0001);
  *min = static_cast<int>(std::max(1.0, std::min(least, 1e9)));
  *max = Round(boundsExtent);
  return true;
}

bool SizeRange(AppContext& ctx, bool imageX, int* min, int* max) {
  ImageFrame f;
  if (!SelectionFrame(ctx, &f)) return false;
  const vrellcore::ImageData& img = region::host::ShownImage(ctx);
  return imageX ? SizeRangeOf(f.sourceWidth, static_cast<float>(img.width), f.boundsRight - f.boundsLeft, min, max)
                : SizeRangeOf(f.sourceHeight, static_cast<float>(img.height), f.boundsBottom - f.boundsTop, min, max);
}

// The upper limit keeps the text within the editor's 7 digits; negative values show as 0.
std::wstring FormatSizeValue(long long value) { return std::to_wstring(std::clamp(value, 0LL, 9999999LL)); }

// Empty text gives -1, which is distinct from a typed 0. Other characters are skipped, so "12a3"
// reads as 123.
int ParseSizeText(const std::wstring& text) {
  if (text.empty()) return -1;
  int value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') continue;
    // The cap is applied at each digit, so the largest intermediate is 999999999, which still fits
    // an int.
    value = std::min(value * 10 + (c - L'0'), 99999999);
  }
  return value;
}

// Sums the record's measured digit widths over the first n characters; other characters add
// nothing. The result is 0 until digitWidth has been filled.
float DigitRunWidth(const std::wstring& text, int n) {
  const RegionState& s = Region();
  float sum = 0;
  for (int i = 0; i < n && i < static_cast<int>(text.size()); ++i)
    if (text[i] >= L'0' && text[i] <= L'9') sum += s.digitWidth[text[i] - L'0'];
  return sum;
}

// Resizes one axis by moving a single edge: the far one for a sign of 0 or more, else the near
// one. If that edge leaves lo..hi, the whole span shifts back inside and counts as pushed. For
// 900..950 within 0..1000 and a value of 200, sign + gives 900..1100, pushed to 800..1000; sign -
// gives 750..950.
Span SizedSpan(int nearEdge, int farEdge, int lo, int hi, int screenSign, int value) {
  Span s{nearEdge, farEdge, false};
  if (screenSign >= 0) s.farEdge = s.nearEdge + value;
  else s.nearEdge = s.farEdge - value;
  if (s.farEdge > hi) s.farEdge = hi, s.nearEdge = hi - value, s.pushed = true;
  // Checked last, so lo wins when value exceeds hi - lo and the far edge then passes hi. Step,
  // Confirm and ClickSizeBox check the range beforehand.
  if (s.nearEdge < lo) s.nearEdge = lo, s.farEdge = lo + value, s.pushed = true;
  return s;
}

// With straight axes box 0 edits image x and box 1 image y; otherwise the two swap. Comparing the
// two booleans covers all four cases.
bool BoxEditsImageX(AppContext& ctx, int box, bool* imageX) {
  AxisMap axes;
  if (!MapAxes(ctx, &axes)) return false;
  *imageX = (box == 0) == axes.straight;
  return true;
}

// Both conditions count: once the mode leaves Adjust the editor reads as closed, even if field is
// still set. The pointer leads into the process-wide record, so callers edit the live state.
SizeEdit* ActiveSizeEdit(AppContext&) {
  RegionState& s = Region();
  return s.edit.field >= 0 && s.mode == RegionMode::Adjust ? &s.edit : nullptr;
}

// Loads the box's text from the current selection, so any pending value must be applied before
// this call. It leaves editRevert alone: Escape after a switch of boxes still goes back to the
// selection from when the editor opened.
void BeginSizeEditField(AppContext& ctx, int box) {
  RegionState& s = Region();
  s.edit.field = box;
  s.edit.text = FormatSizeValue(ShownValue(ctx, box));
  s.edit.caret = static_cast<int>(s.edit.text.size());
  s.edit.replaceAll = true;
  s.editError = false;
  Repaint(ctx);
}

void OpenSizeEdit(AppContext& ctx, int box) {
  RegionState& s = Region();
  AxisMap axes;
  if (!MapAxes(ctx, &axes)) {
    perf::Log("region", "size-edit open-fail why=nomatrix field=%c", Letter(box));
    return;
  }
  const bool imageX = (box == 0) == axes.straight;
  int min = 0, max = 0;
  // An empty range, such as 32..20 on a small image, would leave no value that could be accepted.
  if (!SizeRange(ctx, imageX, &min, &max) || max < min) {
    perf::Log("region", "size-edit open-fail why=range field=%c range=%d..%d", Letter(box), min, max);
    return;
  }
  HWND hwnd = region::host::Window(ctx);
  const bool focusBefore = hwnd && GetFocus() == hwnd;
  if (!focusBefore && hwnd) SetFocus(hwnd);
  // Asked again because SetFocus can fail; without the focus the window would not receive the
  // typed keys.
  const bool focusAfter = hwnd && GetFocus() == hwnd;
  if (!focusAfter) {
    perf::Log("region", "size-edit open-fail why=focus field=%c", Letter(box));
    return;
  }
  int first = 0, second = 0;
  SelectionLabel(ctx, &first, &second, nullptr, nullptr, nullptr);
  const std::wstring a = FormatSizeValue(first), b = FormatSizeValue(second);
  const int dpi = static_cast<int>(GetDpiForWindow(hwnd));
  // Half the difference of the two numbers' widths, scaled to 96 dpi. With 10 px digits at 144
  // dpi, "1200" beside "800" gives (40 - 30) / 2 * 96 / 144, about 3.3. The lower limit of 1
  // avoids a division by zero, as GetDpiForWindow returns 0 on failure.
  s.editCentreOffset = (DigitRunWidth(a, static_cast<int>(a.size())) - DigitRunWidth(b, static_cast<int>(b.size()))) /
                       2 * 96.0f / static_cast<float>(std::max(1, dpi));
  s.editKey = 0;
  // Clears the stamps so the first such event of this editing session is logged at once.
  s.ignoredStepTick = s.blockedSysKeyTick = s.swallowedKeyTick = 0;
  s.editRevert = s.sel;
  if (!s.imeDetached) {
    // A null context detaches the input method from the window, so keys are not caught up in a
    // composition. The flag keeps a reopening from repeating it.
    ImmAssociateContextEx(hwnd, nullptr, 0);
    s.imeDetached = true;
  }
  if (!s.editHintShown) {
    s.editHintShown = true;
    Notification::Show(hwnd, Lang("Region.SizeEditHint"), 2500, Notification::Transient);
    perf::Log("region", "size-edit hint toast");
  }
  BeginSizeEditField(ctx, box);
  // The image axis along screen x and its sign, then the same for screen y.
  const char mapText[5] = {axes.straight ? 'x' : 'y', axes.signX < 0 ? '-' : '+', axes.straight ? 'y' : 'x',
                           axes.signY < 0 ? '-' : '+', 0};
  perf::Log("region",
            "size-edit open field=%c value=%d range=%d..%d map=%s via=%s focusBefore=%d focusAfter=%d imeCtx=%d "
            "first=%d",
            Letter(box), ShownValue(ctx, box), min, max, mapText, "click", focusBefore ? 1 : 0, focusAfter ? 1 : 0,
            ImmGetContext(hwnd) ? 1 : 0, first);
}

// A click on the box being edited selects its whole text again, and one while the editor is closed
// opens it. A click on the other box switches in any case: a valid value is applied, an invalid
// one dropped, whereas Tab stays on an invalid value.
void ClickSizeBox(AppContext& ctx, int box) {
  RegionState& s = Region();
  if (s.edit.field == box) {
    s.edit.caret = static_cast<int>(s.edit.text.size());
    s.edit.replaceAll = true;
    Repaint(ctx);
    perf::Log("region", "size-edit reselect field=%c", Letter(box));
    return;
  }
  if (s.edit.field < 0) {
    OpenSizeEdit(ctx, box);
    return;
  }
  const int from = s.edit.field;
  const int value = ParseSizeText(s.edit.text);
  int min = 0, max = 0;
  const bool ranged = RangeOfBox(ctx, from, &min, &max);
  if (!(ranged && value >= min && value <= max && ApplySizeValue(ctx, from, value, "switch", false, nullptr)))
    perf::Log("region", "size-edit discard field=%c value=%d range=%d..%d why=switch", Letter(from), value, min, max);
  BeginSizeEditField(ctx, box);
  perf::Log("region", "size-edit switch from=%c to=%c via=click", Letter(from), Letter(box));
}

// While typing, only a value above max is an error. One below min may be unfinished, as the "1" of
// "120" is, and is judged on Enter, Tab or a switch. Without check the error flag keeps its state.
void SizeEditChar(AppContext& ctx, bool check) {
  RegionState& s = Region();
  if (s.edit.field < 0) return;
  if (check) {
    const int value = ParseSizeText(s.edit.text);
    int min = 0, max = 0;
    bool error = false;
    if (RangeOfBox(ctx, s.edit.field, &min, &max)) {
      error = value >= 0 && value > max;
      if (error && !s.editError)
        perf::Log("region", "size-edit error field=%c value=%d range=%d..%d why=type", Letter(s.edit.field), value,
                  min, max);
    }
    s.editError = error;
  }
  LogText(s);
  Repaint(ctx);
}

// Returns false for modifier keys alone; every other key counts as taken, even when it changes
// nothing, so it cannot also nudge the selection.
bool HandleSizeEditKey(AppContext& ctx, unsigned vk, unsigned mods) {
  RegionState& s = Region();
  if (IsModifierKey(vk)) return false;
  s.editKey = static_cast<std::int32_t>(vk);
  // Shift is let through because Step uses it for steps of 10.
  if (mods & (kCtrl | kAlt)) return Swallow(s, vk, mods);
  SizeEdit& e = s.edit;
  const int length = static_cast<int>(e.text.size());
  const int caretBefore = e.caret;
  const bool allBefore = e.replaceAll;
  switch (vk) {
    case VK_BACK:
    case VK_DELETE:
      if (e.replaceAll) {
        // Taken before the clear: if the text was already empty, there is nothing to validate
        // again.
        const bool had = !e.text.empty();
        e.text.clear();
        e.caret = 0;
        e.replaceAll = false;
        SizeEditChar(ctx, had);
      } else if (vk == VK_BACK && e.caret > 0) {
        // The caret moves first, then the character it now stands on goes: "1234" with the caret
        // at 2 becomes "134" with the caret at 1.
        e.text.erase(static_cast<size_t>(--e.caret), 1);
        SizeEditChar(ctx, true);
      } else if (vk == VK_DELETE && e.caret < length) {
        e.text.erase(static_cast<size_t>(e.caret), 1);
        SizeEditChar(ctx, true);
      }
      return true;
    case VK_TAB:
    case VK_RETURN:
      Confirm(ctx, s, vk);
      return true;
    case VK_ESCAPE:
      CloseSizeEdit(ctx, 1, "esc", "-");
      return true;
    case VK_LEFT:
      // With the whole text selected, Left drops the selection and goes to its start, Right to its
      // end, rather than moving one place.
      if (e.replaceAll) e.caret = 0, e.replaceAll = false;
      else if (e.caret > 0) --e.caret;
      break;
    case VK_RIGHT:
      if (e.replaceAll) e.caret = length, e.replaceAll = false;
      else if (e.caret < length) ++e.caret;
      break;
    case VK_HOME:
      e.caret = 0, e.replaceAll = false;
      break;
    case VK_END:
      e.caret = length, e.replaceAll = false;
      break;
    case VK_UP:
    case VK_DOWN:
      Step(ctx, s, vk, mods);
      return true;
    default:
      // The digit keys of the top row and the number pad are taken here without touching the text
      // or logging them as swallowed.
      if ((vk >= 0x30 && vk <= 0x39) || (vk >= 0x60 && vk <= 0x69)) return true;
      return Swallow(s, vk, mods);
  }
  // Caret keys that had no effect, such as Left at the start, neither log nor repaint.
  if (e.caret != caretBefore || e.replaceAll != allBefore) {
    LogText(s);
    Repaint(ctx);
  }
  return true;
}

// Sets the extent of one box's axis and keeps the other axis, apart from rounding. The value is
// not checked against the range here. On failure the selection and pushed stay untouched; quiet
// drops only the success line.
bool ApplySizeValue(AppContext& ctx, int box, int value, const char* why, bool quiet, bool* pushed) {
  RegionState& s = Region();
  AxisMap axes;
  ImageFrame f;
  if (!MapAxes(ctx, &axes) || !SelectionFrame(ctx, &f)) {
    perf::Log("region", "size-edit apply-fail field=%c value=%d why=%s", Letter(box), value, why);
    return false;
  }
  // Edges become whole pixels before the resize, so the new extent equals the typed value exactly.
  int left = Round(s.sel.left), top = Round(s.sel.top), right = Round(s.sel.right), bottom = Round(s.sel.bottom);
  const bool imageX = (box == 0) == axes.straight;
  // The sign belongs to the box's screen axis, so the edge at the screen's left or top stays put.
  // In a mirrored view that is the image's right or bottom edge, the far one that SizedSpan then
  // holds.
  const int sign = box == 0 ? axes.signX : axes.signY;
  Span span;
  if (imageX) {
    span = SizedSpan(left, right, Round(f.boundsLeft), Round(f.boundsRight), sign, value);
    left = span.nearEdge, right = span.farEdge;
  } else {
    span = SizedSpan(top, bottom, Round(f.boundsTop), Round(f.boundsBottom), sign, value);
    top = span.nearEdge, bottom = span.farEdge;
  }
  s.sel = {static_cast<float>(left), static_cast<float>(top), static_cast<float>(right), static_cast<float>(bottom)};
  if (pushed) *pushed = span.pushed;
  Repaint(ctx);
  // The resize can put something else under a cursor that has not moved.
  RefreshHover(ctx);
  if (!quiet) {
    int w = 0, h = 0, client[4];
    SelectionLabel(ctx, &w, &h, nullptr, nullptr, nullptr);
    ClientBox(ctx, client);
    perf::Log("region",
              "size-edit apply field=%c value=%d why=%s w=%d h=%d img=(%d,%d,%d,%d) client=(%d,%d,%d,%d) pushed=%d",
              Letter(box), value, why, w, h, left, top, right, bottom, client[0], client[1], client[2], client[3],
              span.pushed ? 1 : 0);
  }
  return true;
}

// Does not ask whether the editor is open; that is the caller's part. Modifiers pass through, and
// other keys are blocked on every press, though logged at most once a second while the key stays
// the same.
bool BlockSizeEditSysKey(unsigned vk) {
  if (IsModifierKey(vk)) return false;
  RegionState& s = Region();
  const std::uint32_t now = GetTickCount() | 1;
  if (s.blockedSysKey != vk || !Within(s.blockedSysKeyTick, now)) {
    perf::Log("region", "size-edit syskey vk=%u blocked", vk);
    s.blockedSysKey = vk;
    s.blockedSysKeyTick = now;
  }
  return true;
}

}  // namespace region::search
