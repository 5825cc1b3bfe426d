// The size editor's closing: the typed value applied, the rectangle of the opening restored, or
// the text dropped; the window gets its input method back.
#include "core/base/perf_log.h"
#include "platform/window/window.h"
#include "viewer/region/region_state.h"
#include "viewer/region/size_edit.h"

using app::AppContext;

namespace region::search {

// Ends an open size edit in one of three ways: mode 0 parses the typed text and applies it if it
// lies within the range of the image axis the box edits, mode 1 puts back the rectangle held in
// editRevert, and other modes leave the selection as it stands. All of them then take the same
// path, which clears the editor, gives the window its input method back and repaints.
void CloseSizeEdit(AppContext& ctx, int mode, const char* why, const char* hit) {
  RegionState& s = Region();
  const int box = s.edit.field;
  if (box < 0) return;
  const char* result = "drop";
  if (mode == 0) {
    const int value = ParseSizeText(s.edit.text);
    bool imageX = true;
    int min = 0, max = 0;
    // The order matters: BoxEditsImageX fills in the axis that SizeRange needs, and SizeRange
    // fills in the limits the value is compared with.
    const bool usable = BoxEditsImageX(ctx, box, &imageX) && SizeRange(ctx, imageX, &min, &max) && value >= min &&
                        value <= max;
    result = usable && ApplySizeValue(ctx, box, value, why, false, nullptr) ? "apply" : "discard";
  } else if (mode == 1) {
    s.sel = s.editRevert;
    result = "revert";
  }
  s.closeKeyLatch = s.editKey;
  s.edit.field = -1;
  s.edit.replaceAll = false;
  s.editError = false;
  HWND hwnd = region::host::Window(ctx);
  if (s.imeDetached) {
    ImmAssociateContextEx(hwnd, nullptr, IACE_DEFAULT);
    s.imeDetached = false;
  }
  if (hwnd) InvalidateRect(hwnd, nullptr, FALSE);
  RefreshHover(ctx);
  perf::Log("region", "size-edit close field=%c why=%s result=%s hit=%s img=(%.0f,%.0f,%.0f,%.0f) imeCtx=%d latch=%u",
            box == 0 ? 'w' : 'h', why, result, hit && *hit ? hit : "-", s.sel.left, s.sel.top, s.sel.right,
            s.sel.bottom, ImmGetContext(hwnd) ? 1 : 0, static_cast<unsigned>(s.closeKeyLatch));
}

}  // namespace region::search
