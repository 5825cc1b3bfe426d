// Dialog 214: the wallpaper options, their preview of the viewer's monitor, and Apply, which
// composes and applies on a worker while the dialog waits and stays open afterwards.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/perf_log.h"
#include "core/base/regsettings.h"
#include "platform/sys/color_dialog.h"
#include "platform/sys/message_box.h"
#include "platform/text/text.h"
#include "platform/window/modal_wait.h"
#include "viewer/foundation/hooks.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/relocalize.h"
#include "viewer/output/wallpaper_options.h"
#include "viewer/views/notification.h"

namespace output {

using foundation::DialogCtlColor;
using foundation::Lang;
using views::Notification;

}  // namespace output

namespace output::wallpaper {
namespace {

// The pointer is the one WM_INITDIALOG stored, so it is null for messages that arrive earlier,
// such as WM_SETFONT. That is why callers test it. The options belong to whoever opened the dialog
// and must outlive it.
WallpaperOptions* OptionsOf(HWND dialog) {
  return reinterpret_cast<WallpaperOptions*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

void RepaintPreview(HWND dialog) { InvalidateRect(GetDlgItem(dialog, kPreview), nullptr, TRUE); }

// The radio button has already checked itself by the time the chooser opens. If the user cancels,
// bgMode is unchanged and SyncRadios moves the mark back: with bgMode 1, kAutoColor is checked
// again.
void PickColour(HWND dialog, WallpaperOptions& o) {
  CHOOSECOLORW cc{};
  cc.lStructSize = sizeof cc;
  cc.hwndOwner = dialog;
  cc.rgbResult = o.bgColor;
  // The chooser reads and writes 16 entries through lpCustColors, so it needs an array of that
  // size even when there is no memory to keep them. In that case this local one is dropped on
  // return.
  COLORREF unkept[16] = {};
  cc.lpCustColors = o.memory ? o.memory->customColours : unkept;
  cc.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ANYCOLOR;
  if (ChooseColorW(&cc)) {
    o.bgMode = 2;
    o.bgColor = cc.rgbResult & 0xFFFFFF;
  }
  SyncRadios(dialog, o);
  RepaintPreview(dialog);
}

// The dump folder of PELLAVO_WALLPAPER_DUMP when it is 1 to 259 characters long.
std::wstring DumpFolder() {
  const char* text = foundation::HookText(foundation::Hook::WallpaperDump);
  if (!text) return std::wstring();
  // strlen counts UTF-8 bytes, before the conversion to wide characters: a name of 100 Hangul
  // syllables counts as 300 and gives the empty string, as an unset hook does.
  const size_t n = std::strlen(text);
  return n >= 1 && n <= 259 ? plat::Utf8ToWide(text) : std::wstring();
}

INT_PTR OnOptionsMessage(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      // This must come before the SyncRadios call below, which gets its options back through
      // DWLP_USER.
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      foundation::LocalizeDialog(dialog, kOptionsDialogId);
      if (WallpaperOptions* o = OptionsOf(dialog)) SyncRadios(dialog, *o);
      return TRUE;
    }
    // The colour messages are an exception among dialog messages: the brush is the return value of
    // the procedure itself, not a TRUE with the result stored elsewhere.
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
      return reinterpret_cast<INT_PTR>(DialogCtlColor(msg, reinterpret_cast<HDC>(wParam)));
    case WM_COMMAND: {
      WallpaperOptions* o = OptionsOf(dialog);
      if (!o) return FALSE;
      switch (LOWORD(wParam)) {
        // Neither id ends the dialog, so the user can apply, adjust and apply again. Closing goes
        // through IDCANCEL, which Esc and the caption's close button send too.
        case IDOK:
        case kApply: Apply(dialog, *o); return TRUE;
        case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
        case kAllMonitors:
        // No repaint follows, because the preview does not depend on applyAll.
        case kCurrentMonitor: o->applyAll = LOWORD(wParam) == kAllMonitors; return TRUE;
        case kBlack:
        case kAutoColor:
          // The third radio button, kPickColor, has its own case because mode 2 takes effect only
          // once a colour has been accepted.
          o->bgMode = LOWORD(wParam) == kAutoColor ? 1 : 0;
          RepaintPreview(dialog);
          return TRUE;
        case kPickColor: PickColour(dialog, *o); return TRUE;
        // The placement cases leave the switch with break to reach the shared repaint at the end;
        // the cases above return by themselves.
        case kUp: Nudge(*o, 0, -1); break;
        case kDown: Nudge(*o, 0, 1); break;
        case kLeft: Nudge(*o, -1, 0); break;
        case kRight: Nudge(*o, 1, 0); break;
        case kZoomOut: ZoomOut(*o); break;
        case kZoomIn: ZoomIn(*o); break;
        case kReset:
          ResetPlacement(*o);
          // ResetPlacement also sets bgMode to 0, so the radio buttons have to follow.
          SyncRadios(dialog, *o);
          break;
        default: return FALSE;
      }
      RepaintPreview(dialog);
      return TRUE;
    }
    default: return FALSE;
  }
  (void)lParam;
}

}  // namespace

// Builds the template in memory once; later calls find it registered and return. It has to run
// before the dialog is opened. Positions and sizes are dialog units, which scale with the font.
// The order of the Add calls is also the tab order and decides which controls form a group.
void EnsureOptionsTemplate() {
  if (plat::HasDialogResource(kOptionsDialogId)) return;
  plat::DialogTemplateWriter t(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_SETFONT, 0, 0, 480,
                               252, L"Wallpaper", 9, L"맑은 고딕");
  constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
  constexpr DWORD kPush = kChild | WS_TABSTOP | BS_PUSHBUTTON;
  // SS_OWNERDRAW is what makes the control send the WM_DRAWITEM that OptionsDialogProc turns into
  // PaintPreview.
  t.Add(kChild | SS_OWNERDRAW | SS_NOTIFY, 8, 8, 300, 214, kPreview, kDialogClassStatic, L"");
  // WS_GROUP opens a group that runs to the next control with that style, here kBlack. Without the
  // second one, automatic radio buttons would clear each other across the two questions.
  t.Add(kChild | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 318, 14, 154, 10, kAllMonitors, kDialogClassButton, L"");
  t.Add(kChild | BS_AUTORADIOBUTTON, 318, 28, 154, 10, kCurrentMonitor, kDialogClassButton, L"");
  t.Add(kChild | SS_LEFT, 318, 50, 154, 10, kBgLabel, kDialogClassStatic, L"");
  t.Add(kChild | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 326, 64, 146, 10, kBlack, kDialogClassButton, L"");
  t.Add(kChild | BS_AUTORADIOBUTTON, 326, 78, 146, 10, kAutoColor, kDialogClassButton, L"");
  t.Add(kChild | BS_AUTORADIOBUTTON, 326, 92, 146, 10, kPickColor, kDialogClassButton, L"");
  // WS_GROUP here ends the background group, so the arrow keys on its radio buttons do not run on
  // into the push buttons.
  t.Add(kPush | WS_GROUP, 352, 118, 22, 16, kUp, kDialogClassButton, L"\u25B2");
  t.Add(kPush, 328, 138, 22, 16, kLeft, kDialogClassButton, L"\u25C0");
  t.Add(kPush, 376, 138, 22, 16, kRight, kDialogClassButton, L"\u25B6");
  t.Add(kPush, 352, 158, 22, 16, kDown, kDialogClassButton, L"\u25BC");
  t.Add(kPush, 420, 138, 22, 16, kZoomOut, kDialogClassButton, L"-");
  t.Add(kPush, 446, 138, 22, 16, kZoomIn, kDialogClassButton, L"+");
  t.Add(kPush, 8, 230, 60, 14, kReset, kDialogClassButton, L"");
  t.Add(kPush, 336, 230, 56, 14, IDCANCEL, kDialogClassButton, L"");
  t.Add(kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 396, 230, 76, 14, kApply, kDialogClassButton, L"");
  plat::RegisterDialogResource(kOptionsDialogId, t.Bytes().data(), t.Bytes().size());
}

// For WM_DRAWITEM wParam is the control's id, so the preview is recognised before the general
// handler sees the message. It counts as handled even when there are no options to paint from.
INT_PTR OptionsDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DRAWITEM && wParam == kPreview) {
    const WallpaperOptions* o = OptionsOf(dialog);
    if (o && lParam) PaintPreview(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam), *o);
    return TRUE;
  }
  return OnOptionsMessage(dialog, msg, wParam, lParam);
}

// CheckRadioButton clears a whole range of ids and checks one, so the ids of a group must stay
// consecutive: 3231 to 3232 and 3234 to 3236. A bgMode other than 1 or 2 shows as black, matching
// BackgroundOf.
void SyncRadios(HWND dialog, const WallpaperOptions& o) {
  CheckRadioButton(dialog, kAllMonitors, kCurrentMonitor, o.applyAll ? kAllMonitors : kCurrentMonitor);
  CheckRadioButton(dialog, kBlack, kPickColor, o.bgMode == 1 ? kAutoColor : o.bgMode == 2 ? kPickColor : kBlack);
}

// Intersects dest with clip, maps the visible edges back to bitmap pixels and stretches just that
// part. With dest from -100 to 300, clip from 0 to 200 and a bitmap 800 wide, source columns 200
// to 600 fill 0 to 200.
void DrawBitmapClipped(HDC dc, const RECT& clip, HBITMAP bitmap, int bmpW, int bmpH, const RECT& dest) {
  const RECT vis{std::max(clip.left, dest.left), std::max(clip.top, dest.top), std::min(clip.right, dest.right),
                 std::min(clip.bottom, dest.bottom)};
  const long dw = dest.right - dest.left, dh = dest.bottom - dest.top;
  if (vis.left >= vis.right || vis.top >= vis.bottom || dw <= 0 || dh <= 0 || bmpW <= 0 || bmpH <= 0 || !bitmap) return;
  // Rounds the near edge down, so a partly visible source pixel is included. The limit n - 1 also
  // leaves room for the low + 1 used by hi.
  auto lo = [](long v, long origin, long size, int n) {
    return std::clamp(static_cast<int>(std::floor(static_cast<double>(v - origin) / size * n)), 0, n - 1);
  };
  // Rounds the far edge up and keeps at least one source pixel, since a strong zoom can show less
  // than one. With 3 pixels stretched over 300, the span 110 to 120 gives 1 to 2.
  auto hi = [](long v, long origin, long size, int n, int low) {
    return std::clamp(static_cast<int>(std::ceil(static_cast<double>(v - origin) / size * n)), low + 1, n);
  };
  const int sx0 = lo(vis.left, dest.left, dw, bmpW), sx1 = hi(vis.right, dest.left, dw, bmpW, sx0);
  const int sy0 = lo(vis.top, dest.top, dh, bmpH), sy1 = hi(vis.bottom, dest.top, dh, bmpH, sy0);
  HDC src = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(src, bitmap);
  SetStretchBltMode(dc, HALFTONE);
  // Windows asks for the brush origin to be set again after HALFTONE is chosen, or the brush may
  // be misaligned.
  SetBrushOrgEx(dc, 0, 0, nullptr);
  // The composed wallpaper is opaque over its background, so the preview copies the picture
  // as it is: its premultiplied pixels over the box's colour would differ only where the
  // picture is transparent.
  const BOOL ok = StretchBlt(dc, vis.left, vis.top, vis.right - vis.left, vis.bottom - vis.top, src, sx0, sy0,
                             sx1 - sx0, sy1 - sy0, SRCCOPY);
  if (!ok)
    perf::Log("wallpaper", "draw fail stretch=%d blend=%d err=%lu vis=%ld,%ld %dx%d src=%d,%d..%d,%d", 0, 1, 0ul,
              static_cast<long>(vis.left), static_cast<long>(vis.top), static_cast<int>(vis.right - vis.left),
              static_cast<int>(vis.bottom - vis.top), sx0, sy0, sx1, sy1);
  // The bitmap is the caller's and can be selected into one DC at a time, so it is taken out
  // before the DC goes.
  SelectObject(src, old);
  DeleteDC(src);
}

// Paints from back to front: grey over the whole control, the monitor box in the background
// colour, the picture clipped to that box, and the frame last so that the picture cannot cover it.
void PaintPreview(const DRAWITEMSTRUCT& item, const WallpaperOptions& o) {
  HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
  FillRect(item.hDC, &item.rcItem, grey);
  DeleteObject(grey);
  PreviewLayout layout;
  if (!LayoutPreview(item.rcItem, o, layout)) return;
  HBRUSH bg = CreateSolidBrush(BackgroundOf(o));
  FillRect(item.hDC, &layout.box, bg);
  DeleteObject(bg);
  if (layout.hasPicture && o.preview)
    DrawBitmapClipped(item.hDC, layout.box, o.preview, o.previewWidth, o.previewHeight, layout.picture);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(64, 64, 64));
  HGDIOBJ oldPen = SelectObject(item.hDC, pen);
  MoveToEx(item.hDC, layout.box.left, layout.box.top, nullptr);
  // RECT's right and bottom lie just outside the box, hence the - 1: a box ending at 200 gets its
  // line at 199. LineTo leaves out its end point, which the next segment then draws.
  LineTo(item.hDC, layout.box.right - 1, layout.box.top);
  LineTo(item.hDC, layout.box.right - 1, layout.box.bottom - 1);
  LineTo(item.hDC, layout.box.left, layout.box.bottom - 1);
  LineTo(item.hDC, layout.box.left, layout.box.top);
  // A pen must not be deleted while it is selected into a DC.
  SelectObject(item.hDC, oldPen);
  DeleteObject(pen);
}

std::wstring OutcomeMessage(const WallpaperJob& job) {
  switch (job.outcome) {
    case ApplyOutcome::Applied:
    case ApplyOutcome::Dumped: return Lang("Cmd.WallpaperDone");
    case ApplyOutcome::SavedOnly: return std::wstring(Lang("Wallpaper.SavedOnly")) + L" " + job.folder;
    default: return Lang("Cmd.WallpaperFailed");
  }
}

// The three settings are stored before the run, so they are kept even if it fails; zoom and
// offsets are not stored. The worker gets a job with the background already resolved to one
// colour.
void Apply(HWND dialog, WallpaperOptions& o) {
  regsettings::WriteDword(L"WallpaperApplyAll", o.applyAll ? 1 : 0);
  regsettings::WriteDword(L"WallpaperBgMode", static_cast<DWORD>(o.bgMode));
  regsettings::WriteDword(L"WallpaperBgColor", o.bgColor);
  WallpaperJob job;
  job.image = o.image;
  job.applyAll = o.applyAll;
  job.viewerMonitor = o.monitorRect;
  job.background = BackgroundOf(o);
  job.scale = o.scale;
  job.offsetX = o.offsetX;
  job.offsetY = o.offsetY;
  job.dumpFolder = DumpFolder();
  // The monitor list is the UI thread's to read; the worker gets a copy.
  std::vector<MonitorTarget> monitors = DesktopMonitors();
  HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  const BOOL wasEnabled = IsWindowEnabled(dialog);
  // Messages are still handled during the wait, so a disabled dialog is what keeps a click from
  // starting a second Apply or closing the dialog over o.
  EnableWindow(dialog, FALSE);
  // job and monitors are captured by reference, so this call must not return while the work still
  // runs. The outcome is read right after it.
  if (!plat::RunWorkPumping([&job, &monitors] { ComposeAndApplyOn(job, std::move(monitors)); }, {dialog}))
    job.outcome = ApplyOutcome::Failed;
  if (wasEnabled) EnableWindow(dialog, TRUE);
  SetCursor(previous);
  // Pictures saved where nothing shows them: the folder is for the user to act on, so the
  // outcome stays until dismissed instead of passing as a toast.
  if (job.outcome == ApplyOutcome::SavedOnly)
    MessageBoxW(dialog, OutcomeMessage(job).c_str(), Lang("Wallpaper.Title"), MB_OK | MB_ICONWARNING);
  else if (o.viewer)
    Notification::Show(o.viewer, OutcomeMessage(job), 1500, Notification::Ordinary);
}

}  // namespace output::wallpaper
