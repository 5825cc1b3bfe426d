// The main window "PellavoStd": its class, creation and message procedure.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/folders/folders.h"
#include "platform/sys/metrics.h"
#include "platform/sys/monitors.h"
#include "platform/sys/process.h"
#include "platform/text/text.h"
#include "platform/window/toolkit_warmup.h"
#include "platform/window/window.h"
#include "viewer/commands/commands.h"
#include "viewer/engine/engine.h"
#include "viewer/filelist/folder_watcher.h"
#include "viewer/foundation/hooks.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/foundation/user_write_guard.h"
#include "viewer/foundation/window_rules.h"
#include "viewer/integration/editor_launch.h"
#include "viewer/metadata/exif_panel.h"
#include "viewer/output/slideshow.h"
#include "viewer/region/region_tools.h"
#include "viewer/render/gfx_device.h"
#include "viewer/render/icon_cache.h"
#include "viewer/views/anim_player.h"
#include "viewer/views/control_bar.h"
#include "viewer/views/film_strip.h"
#include "viewer/views/popup_menu.h"
#include "viewer/views/webtoon_view.h"
#include "viewer/window/app_window.h"
#include "viewer/window/attach_state.h"
#include "viewer/window/frame_flow.h"
#include "viewer/window/input/input_state.h"
#include "viewer/window/mw/window_state.h"
#include "viewer/window/window_host.h"

using app::AppContext;
using foundation::DpiForSystem;
using foundation::DpiForWindow;
using foundation::Lang;
using foundation::PrimaryWorkAreaOffset;
using foundation::PullRectIntoWorkArea;
using output::Slideshow;
using output::SlideshowMusic;
using foundation::UserWriteGuard;

namespace window {

using views::FilmStrip;

namespace {

// Registration and creation both use this one name; CreateWindowExW finds the class, and with it
// MainWindowProc, through it.
constexpr wchar_t kClassName[] = L"PellavoStd";
constexpr DWORD kHandOverMagic = 1;
// Upper bound for a received payload, applied to the hand-over path and to the test record alike,
// before their bytes are read.
constexpr DWORD kMaxHandOverBytes = 65536;

// Null until WM_NCCREATE has stored the pointer. Windows sends WM_GETMINMAXINFO even earlier, so
// handlers must cope with a null context.
AppContext* ContextOf(HWND hwnd) { return reinterpret_cast<AppContext*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)); }

// A drag of the control bar owns the input: key, right-button and context-menu handlers ask this
// first and drop or pass on their message while it is true. A null context counts as no drag.
bool ControlBarDrag(const AppContext* ctx) { return ctx && window::host::ControlBarOf(*ctx).Dragging(); }

// The GET_X and GET_Y macros keep the sign. On a monitor left of or above the primary one the
// coordinates are negative, and a plain LOWORD would turn -5 into 65531.
POINT PointOf(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

// What the explorer frame's first menu bar and folder icons would load when the frame opens is
// loaded at a quiet moment before. It reads plug-ins and icon folders from the disk, so it is
// armed once the window shows what it opened (with nothing to open, its first frame): a cold
// start's own reads and the first picture come first.
constexpr UINT kToolkitWarmUpDelayMs = 50;

// Paint calls this after a drawn frame and also when it skips drawing, so a condition not met now
// is tried again at the next paint. The flag makes it a one-time step.
void ArmWarmUpOnceShown(AppContext& ctx, HWND hwnd) {
  window::WindowState& w = window::host::WindowOf(ctx);
  if (w.toolkitWarmUpArmed || window::host::OpenInFlight(ctx)) return;
  // A document is set but nothing is on screen yet, so the first picture is still to come. With
  // both paths empty there is nothing to wait for and the timer is armed.
  if (window::host::ShownPath(ctx).empty() && !window::host::DocPath(ctx).empty()) return;
  // Set before the timer starts: a second SetTimer with the same id would restart the countdown,
  // and steady repainting could then put the warm-up off again and again.
  w.toolkitWarmUpArmed = true;
  SetTimer(hwnd, kTimerToolkitWarmUp, kToolkitWarmUpDelayMs, nullptr);
}

// Framed and hidden (the frame shows its list), the window is on no screen: its frame is left
// undrawn and the window invalid, and showing it again repaints it with what it shows then. A
// hidden window that is not framed (before its first show) is still drawn, for its first show,
// and so is a frame a capture waits for.
void Paint(AppContext* ctx, HWND hwnd) {
  if (ctx && window::host::AttachOf(*ctx).framed && !IsWindowVisible(hwnd) &&
      window::host::GfxOf(*ctx).capturePath.empty()) {
    ArmWarmUpOnceShown(*ctx, hwnd);
    return;
  }
  PAINTSTRUCT ps;
  // BeginPaint validates the update region, so the pair runs even without a context. Without it
  // Windows would keep sending WM_PAINT for the same region.
  BeginPaint(hwnd, &ps);
  if (ctx) Render(*ctx);
  EndPaint(hwnd, &ps);
  // After EndPaint, because the state it checks may have been changed by the frame just drawn.
  if (ctx) ArmWarmUpOnceShown(*ctx, hwnd);
}

// Three stages in fixed order: the Enter latch, then a running control bar drag, then the command
// table. What no stage takes goes to the default handling.
LRESULT OnKeyDown(AppContext* ctx, HWND hwnd, WPARAM wParam, LPARAM lParam) {
  if (!ctx) return DefWindowProcW(hwnd, WM_KEYDOWN, wParam, lParam);
  const bool repeat = (lParam & KF_REPEAT_BIT) != 0;
  // While the latch is set, the auto-repeats of an Enter key still held down are swallowed. The
  // first fresh press clears the latch and goes on as a normal key.
  if (wParam == VK_RETURN && window::host::InputOf(*ctx).enterLatch) {
    if (repeat) return 0;
    window::host::InputOf(*ctx).enterLatch = false;
  }
  if (ControlBarDrag(ctx)) {
    if (wParam == VK_ESCAPE) {
      // Windows sends WM_CAPTURECHANGED from inside this call, so OnCaptureChanged has already run
      // when the next line executes.
      ReleaseCapture();
      const bool slider = window::host::ControlBarOf(*ctx).sliderDrag;
      // Goes back to the picture the scrub began on. With slider true, a start of 12 and a current
      // index of 40, it navigates to 12; a negative start, or one equal to the current index,
      // needs no navigation.
      if (slider && window::host::InputOf(*ctx).scrubStartIndex >= 0 &&
          window::host::InputOf(*ctx).scrubStartIndex != window::host::CurrentIndex(*ctx))
        commands::NavigateTo(*ctx, window::host::InputOf(*ctx).scrubStartIndex);
      perf::Log("input", "scrub drag cancelled (esc) slider=%d start=%d", slider ? 1 : 0,
                window::host::InputOf(*ctx).scrubStartIndex);
    }
    // Other keys are dropped as well during a drag, so no shortcut can change the picture under
    // the pointer.
    return 0;
  }
  // The flag describes this one key press. It is cleared right after the dispatch, so that a
  // command started later by mouse or menu is not taken for a key repeat.
  window::host::InputOf(*ctx).keyRepeat = repeat;
  const bool handled = commands::HandleKeyDownCurrentModifiers(*ctx, static_cast<unsigned>(wParam));
  window::host::InputOf(*ctx).keyRepeat = false;
  return handled ? 0 : DefWindowProcW(hwnd, WM_KEYDOWN, wParam, lParam);
}

LRESULT OnSysKeyDown(AppContext* ctx, HWND hwnd, WPARAM wParam, LPARAM lParam) {
  // Windows sends WM_SYSKEYDOWN without the Alt bit when the active window has no keyboard focus.
  // The clear bit is therefore the sign that focus was lost, and it is taken back here.
  if (!(lParam & KF_ALTDOWN_BIT)) RestoreFocusIfLost(hwnd, "syskey");
  if (ctx && !ControlBarDrag(ctx)) {
    window::host::InputOf(*ctx).keyRepeat = (lParam & KF_REPEAT_BIT) != 0;
    const bool handled =
        commands::HandleSysKeyDown(*ctx, static_cast<unsigned>(wParam), (lParam & KF_ALTDOWN_BIT) != 0);
    window::host::InputOf(*ctx).keyRepeat = false;
    if (handled) return 0;
  }
  // Unhandled keys must get here, also during a drag: the default handling is what turns Alt+F4
  // into a close command.
  return DefWindowProcW(hwnd, WM_SYSKEYDOWN, wParam, lParam);
}

// While a size edit is open it takes the characters: non-digits are swallowed too, and
// SizeEditChar is called just when the text really changed.
LRESULT OnChar(AppContext* ctx, HWND hwnd, WPARAM wParam, LPARAM lParam) {
  region::search::SizeEdit* edit = ctx ? region::search::ActiveSizeEdit(*ctx) : nullptr;
  if (!edit) return DefWindowProcW(hwnd, WM_CHAR, wParam, lParam);
  if (InsertSizeEditDigit(*edit, static_cast<wchar_t>(wParam))) region::search::SizeEditChar(*ctx, true);
  return 0;
}

// Right, middle and side buttons. A press first brings the cursor back and restores lost focus,
// whatever the button then does.
LRESULT OnOtherButton(AppContext* ctx, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  const bool press = msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN || msg == WM_XBUTTONDOWN;
  if (press) {
    if (ctx) UnhideCursor(*ctx);
    RestoreFocusIfLost(hwnd, "click");
  }
  switch (msg) {
    case WM_RBUTTONDOWN:
      if (!ctx) break;
      if (ControlBarDrag(ctx)) return 0;
      if (region::search::State(*ctx) != region::search::RegionMode::Idle) {
        region::search::CancelSelection(*ctx);
        // The default handling of WM_RBUTTONUP produces WM_CONTEXTMENU. The release that belongs
        // to this cancelling click is marked, so that no menu opens after it.
        window::host::InputOf(*ctx).swallowRightButtonUp = true;
        return 0;
      }
      break;
    case WM_RBUTTONUP:
      if (!ctx) break;
      if (ControlBarDrag(ctx)) return 0;
      if (window::host::InputOf(*ctx).swallowRightButtonUp) {
        // The mark is good for one release; left set, it would also eat the next ordinary right
        // click.
        window::host::InputOf(*ctx).swallowRightButtonUp = false;
        return 0;
      }
      break;
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN: {
      if (ctx) {
        const POINT pt = PointOf(lParam);
        // The configured action applies to the picture area. A press on buttons, bars or other
        // interactive parts does nothing here.
        if (!IsOverInteractiveUi(*ctx, hwnd, pt.x, pt.y)) {
          const vrellcore::SettingsValues& v = window::host::SettingsOf(*ctx).values;
          const char* which = "mid";
          int action = v.MouseMiddleAction;
          if (msg == WM_XBUTTONDOWN) {
            const bool first = GET_XBUTTON_WPARAM(wParam) == XBUTTON1;
            which = first ? "x1" : "x2";
            action = first ? v.MouseX1Action : v.MouseX2Action;
          }
          const auto& table = commands::MouseActionTable();
          // The action number comes from the settings and is used as an index, so it is checked
          // against the table first. Zero, a negative or too large number, and an entry without a
          // command do nothing.
          if (action > 0 && static_cast<size_t>(action) < table.size() && table[action].commandId != 0) {
            perf::Log("input", "mouse-custom %s action=%d cmd=%d", which, action,
                      static_cast<int>(table[action].commandId));
            commands::ExecuteCommand(*ctx, table[action].commandId);
          }
        }
      }
      // TRUE is the documented answer for a handled side button, 0 for the middle one. Both are
      // returned even if no action was configured.
      return msg == WM_MBUTTONDOWN ? 0 : TRUE;
    }
    // Kept from the default handling, which would turn the release into a WM_APPCOMMAND for back
    // or forward and so act a second time besides the configured action.
    case WM_XBUTTONUP:
      return TRUE;
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Handles moves over the non-client area, where the title bar may appear because of the move
// itself. The hit code in wParam was found before that, so it can be out of date by the time the
// bar shows.
LRESULT OnNcMouseMove(AppContext* ctx, HWND hwnd, WPARAM wParam, LPARAM lParam) {
  if (ctx) {
    POINT pt = PointOf(lParam);
    // Non-client mouse messages carry screen coordinates, while the title bar works in client
    // ones.
    ScreenToClient(hwnd, &pt);
    const bool shownBefore = TitleBarShown(*ctx);
    if (TitleBarOnMouseMove(*ctx, hwnd, pt.x, pt.y)) InvalidateRect(hwnd, nullptr, FALSE);
    if (!shownBefore && TitleBarShown(*ctx)) {
      // Paints what is invalid at once, instead of after the rest of the queue, so the bar is
      // visible while the pointer still moves.
      UpdateWindow(hwnd);
      // Tests the same point again, now with the bar shown. If the answer differs from wParam, the
      // cursor shape belongs to the old area and is asked for anew; otherwise it would stay wrong
      // until the next move.
      const LRESULT code = HitTestFrame(ctx, hwnd, 0, lParam);
      if (static_cast<WPARAM>(code) != wParam) {
        SendMessageW(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd),
                     MAKELPARAM(static_cast<int>(code), code == HTCLIENT ? WM_MOUSEMOVE : WM_NCMOUSEMOVE));
      }
    }
    // A tracking request ends once its leave message has been sent, so it is renewed with each
    // move. TME_NONCLIENT is needed to get WM_NCMOUSELEAVE rather than WM_MOUSELEAVE.
    TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_LEAVE | TME_NONCLIENT, hwnd, 0};
    TrackMouseEvent(&tme);
  }
  return DefWindowProcW(hwnd, WM_NCMOUSEMOVE, wParam, lParam);
}

// The two leave messages differ: leaving the non-client area may simply mean entering the client
// area, so the real cursor position decides what the title bar is told.
LRESULT OnMouseLeaveMessages(AppContext* ctx, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (ctx) {
    POINT cursor{};
    const bool known = GetCursorPos(&cursor);
    if (msg == WM_NCMOUSELEAVE && known) {
      POINT pt = cursor;
      ScreenToClient(hwnd, &pt);
      RECT client{};
      GetClientRect(hwnd, &client);
      const bool inside = pt.x >= 0 && pt.y >= 0 && pt.x < client.right && pt.y < client.bottom;
      // Hands the title bar a point outside the window, so its usual move logic can react to the
      // pointer being gone. Inside the client area the next WM_MOUSEMOVE takes over.
      if (!inside && TitleBarOnMouseMove(*ctx, hwnd, pt.x, pt.y)) InvalidateRect(hwnd, nullptr, FALSE);
    } else if (msg == WM_MOUSELEAVE && known) {
      TitleBarClearHover(*ctx, hwnd);
    }
    if (FilmStrip::OnMouseLeave(*ctx)) InvalidateRect(hwnd, nullptr, FALSE);
  }
  if (msg == WM_MOUSELEAVE) return 0;
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Counts open menu loops, so that the idle timer does not hide the cursor while a menu is up.
// HideIdleCursor and UnhideCursor both read the count.
LRESULT OnMenuLoop(AppContext* ctx, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (ctx) {
    if (msg == WM_ENTERMENULOOP) {
      // Raised before UnhideCursor, which then sees a depth above zero and kills the idle timer
      // instead of starting it again.
      ++window::host::WindowOf(*ctx).menuLoopDepth;
      UnhideCursor(*ctx);
      if (window::host::WindowOf(*ctx).fullscreen)
        perf::Log("input", "cursor menu-guard enter depth=%d", window::host::WindowOf(*ctx).menuLoopDepth);
    } else if (window::host::WindowOf(*ctx).menuLoopDepth >= 1) {
      // Nested loops count down one by one: at depth 2 the first exit leaves 1 and does nothing
      // more, the second reaches 0 and starts the idle countdown if still in full screen. The test
      // above keeps the depth from going negative.
      if (--window::host::WindowOf(*ctx).menuLoopDepth == 0 && window::host::WindowOf(*ctx).fullscreen) {
        SetTimer(hwnd, kTimerIdleCursor, 2000, nullptr);
        perf::Log("input", "cursor menu-guard exit (rearm %ums)", 2000u);
      }
    }
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT OnSysCommand(AppContext* ctx, HWND hwnd, WPARAM wParam, LPARAM lParam) {
  // Windows uses the low four bits of the command for itself. 0xF012, sent when a caption drag
  // starts, becomes 0xF010, which is SC_MOVE.
  const WPARAM command = wParam & 0xFFF0;
  // Inside a frame this window must not move, size or close itself, so these commands go to the
  // frame with their unmasked wParam. Other system commands stay here.
  if (ctx && window::host::AttachOf(*ctx).framed && window::host::AttachOf(*ctx).frameHwnd &&
      (command == SC_MOVE || command == SC_SIZE || command == SC_MINIMIZE || command == SC_MAXIMIZE ||
       command == SC_RESTORE || command == SC_CLOSE)) {
    perf::Log("uimode", "framed-violation syscommand 0x%04X -> frame", static_cast<unsigned>(command));
    return SendMessageW(window::host::AttachOf(*ctx).frameHwnd, WM_SYSCOMMAND, wParam, lParam);
  }
  if (ctx && commands::SwallowFullscreenRestore(*ctx, hwnd, LOWORD(wParam))) return 0;
  return DefWindowProcW(hwnd, WM_SYSCOMMAND, wParam, lParam);
}

// Three ways to close: a host-mode window returns to the explorer, a framed one asks its frame to
// close, and otherwise the default handling destroys the window, which leads to OnDestroy.
LRESULT OnClose(AppContext* ctx, HWND hwnd) {
  if (ctx) {
    if (window::host::AttachOf(*ctx).hostMode) {
      commands::ReturnToExplorerHost(*ctx);
      return 0;
    }
    if (window::host::AttachOf(*ctx).framed && window::host::AttachOf(*ctx).frameHwnd) {
      // Posted, not sent, so this handler has returned before the frame starts to close.
      PostMessageW(window::host::AttachOf(*ctx).frameHwnd, WM_CLOSE, 0, 0);
      return 0;
    }
  }
  return DefWindowProcW(hwnd, WM_CLOSE, 0, 0);
}

// Windows may end the process as soon as this message is answered, without a WM_DESTROY, so the
// state is saved here and not left to OnDestroy. A zero wParam means the session goes on after
// all.
void OnEndSession(AppContext* ctx, HWND hwnd, WPARAM wParam) {
  if (!wParam || !ctx || window::host::AttachOf(*ctx).hostMode) return;
  SaveWindowPlacement(*ctx, hwnd, "end-session");
  SaveResumePosition(*ctx);
  window::host::IconCacheOf(*ctx).SaveRasters();
  if (window::host::SettingsOf(*ctx).savedValid) window::host::SettingsOf(*ctx).Save();
}

// The order matters: bring back the explorer or arm the exit watchdog, stop what still works in
// the background, save, and post the quit message last. A host-mode window goes without watchdog
// and quit, as its end is not the program's end.
void OnDestroy(AppContext* ctx, HWND hwnd) {
  const bool host = ctx && window::host::AttachOf(*ctx).hostMode;
  if (host) {
    HWND explorer = window::host::AttachOf(*ctx).hostExplorerHwnd;
    // The handle may have outlived its window, so it is checked first. An explorer that is already
    // visible is left as it is and not pulled to the front.
    if (explorer && IsWindow(explorer) && !IsWindowVisible(explorer)) {
      ShowWindow(explorer, SW_SHOW);
      SetForegroundWindow(explorer);
    }
  } else {
    // Armed before the stops and saves below, so that a hang in one of them falls within the
    // watched time.
    ArmExitWatchdog(ctx && window::host::AttachOf(*ctx).framed);
    // The hook is read at the first such destroy of the process. A value of 0 means no stall; with
    // 500 the exit sleeps half a second while the watchdog is already armed.
    static bool stallRead = false;
    if (!stallRead) {
      stallRead = true;
      const int stall = static_cast<int>(foundation::HoldMs(foundation::Hook::ExitJoinStallMs));
      if (stall > 0) {
        perf::Log("exit", "test join stall %dms", stall);
        std::this_thread::sleep_for(std::chrono::milliseconds(stall));
      }
    }
  }
  region::search::StopWorkersForShutdown();
  region::search::StopCropProgressWatch("shutdown");
  integration::Shutdown();
  if (ctx) {
    // Player, slideshow and folder watcher stop before the saves, so they no longer change the
    // state that is being written.
    window::host::AnimPlayerOf(*ctx).Stop(hwnd, window::host::EngineOf(*ctx).get());
    Slideshow::Stop(*ctx);
    window::host::FolderWatcherOf(*ctx).Stop();
    KillTimer(hwnd, kTimerFolderChanges);
    {
      // Lives to the end of this block and so spans the saves and the shutdown of the commands.
      UserWriteGuard guard;
      SaveResumePosition(*ctx);
      window::host::IconCacheOf(*ctx).SaveRasters();
      for (UINT_PTR id : {kTimerResumeDwell, kTimerListSwapped, kTimerAdjacent, kTimerDeferredReenum, kTimerUndoBatch,
                          kTimerCropProgress, kTimerFilmTick, kTimerFilmRequest, kTimerZoomDwell, kTimerWebtoonLoad,
                          kTimerAutoFit, kTimerControlBarFade, kTimerPlacementSave})
        KillTimer(hwnd, id);
      // From here to Save the settings values are brought up to date. A value set after that call
      // would not reach the file.
      CaptureWindowPlacement(ctx, hwnd);
      // A host-mode window leaves the stored webtoon width and panel state untouched.
      if (!window::host::AttachOf(*ctx).hostMode) {
        vrellcore::SettingsValues& v = window::host::SettingsOf(*ctx).values;
        // The width is taken over just from an active webtoon view; otherwise the stored one
        // stays.
        if (window::host::WebtoonViewOf(*ctx).active) v.WebtoonWidth = window::host::WebtoonViewOf(*ctx).width;
        v.ShowExifPanel = window::host::ExifPanelOf(*ctx).visible;
      }
      window::host::SettingsOf(*ctx).Save();
      commands::Shutdown();
    }
  }
  const int purged = region::search::PurgeExpiredLensPages(180);
  if (purged > 0) perf::Log("region", "lens temp purge=%d grace=%us", purged, 180u);
  if (!ctx || !window::host::AttachOf(*ctx).hostMode) {
    // Reported after the settings are written, never before: the note says that this thread's
    // writes are over.
    if (ExitWatchdogArmed()) {
      NoteUiWritesDone();
      perf::Log("exit", "watch ui writes done");
    }
    // The dark menus install no thread hooks, pens or brushes on this platform; their font
    // goes with the window.
    views::DeleteFont();
    // Ends the message loop of this thread. In host mode it is left out, so the loop goes on for
    // the other windows.
    PostQuitMessage(0);
  }
}

// Starts the next track when one has played to its end. Aborted and superseded notifications are
// ignored, since those come from a stop or a new play command and must not start music again.
void OnMusicNotify(AppContext* ctx, WPARAM wParam) {
  if (!ctx || wParam != MCI_NOTIFY_SUCCESSFUL) return;
  SlideshowMusic& music = window::host::SlideshowMusicOf(*ctx);
  if (!music.playing || !window::host::SlideshowOf(*ctx).running ||
      !window::host::SettingsOf(*ctx).values.SlideshowMusic || music.tracks.empty())
    return;
  const size_t n = music.tracks.size();
  // Cleared before the search, so if no track can be played the music counts as stopped.
  music.playing = false;
  // A fixed track repeats itself, otherwise the next one follows, wrapping at the end. With 3
  // tracks and current 2, start is 0; if track 0 fails, 1 is tried and then 2 itself.
  const size_t start = music.fixedTrack ? music.current : (music.current + 1) % n;
  for (size_t i = 0; i < n; ++i) {
    const size_t track = (start + i) % n;
    perf::Log("slideshow", "music next %zu/%zu", track + 1, n);
    if (SlideshowMusic::PlayTrack(*ctx, music.tracks[track])) {
      music.current = track;
      music.playing = true;
      break;
    }
    // A fixed track that fails to play is not replaced by another one.
    if (music.fixedTrack) break;
  }
}

LRESULT OnTestMessageRecord(AppContext* ctx, HWND hwnd, const COPYDATASTRUCT* cds) {
  // A test tool's message: {u32 message, i64 wParam, i64 lParam, UTF-16 text for +8}.
  if (!plat::TestHooksOn()) return 0;
  // The header takes 4 + 8 + 8 = 20 bytes, so a shorter record is refused before it is read.
  if (!ctx || !cds->lpData || cds->cbData < 20 || cds->cbData > kMaxHandOverBytes) return 0;
  const auto* bytes = static_cast<const unsigned char*>(cds->lpData);
  std::uint32_t msg = 0;
  std::int64_t w = 0, l = 0;
  // The 64-bit values lie at offsets 4 and 12, which are not multiples of 8. Copying the bytes
  // avoids misaligned reads.
  std::memcpy(&msg, bytes, 4);
  std::memcpy(&w, bytes + 4, 8);
  std::memcpy(&l, bytes + 12, 8);
  // Offsets from WM_APP that may be posted this way. A number missing here is refused, so a new
  // message under test has to be added.
  static constexpr UINT kAccepted[] = {2, 8, 13, 14, 15, 17, 19, 20, 21, 25, 26, 29, 37, 42, 44, 45};
  if (msg < WM_APP || std::find(std::begin(kAccepted), std::end(kAccepted), msg - WM_APP) == std::end(kAccepted))
    return 0;
  perf::Log("test", "test message WM_APP+%u w=%lld l=%lld", msg - WM_APP, static_cast<long long>(w),
            static_cast<long long>(l));
  // This message carries text, so it cannot be posted with the two numbers alone;
  // PostForwardedOpen takes the path instead.
  if (msg == kMsgForwardedOpen) {
    // An odd last byte is dropped: a record of 25 bytes has 5 after the header and gives 2 units.
    const size_t units = (cds->cbData - 20) / 2;
    std::u16string text(units, u'\0');
    std::memcpy(text.data(), bytes + 20, units * 2);
    // The text ends at its first NUL. Without one, find gives npos and the whole text is kept.
    text = text.substr(0, text.find(u'\0'));
    return PostForwardedOpen(hwnd, plat::Utf16ToWide(text)) ? 1 : 0;
  }
  // The answer 1 means that the message was queued, not that it has been handled.
  return PostMessageW(hwnd, msg, static_cast<WPARAM>(w), static_cast<LPARAM>(l)) ? 1 : 0;
}

}  // namespace

// Returns 0 to 9, or -1 for other characters. The ten digits of each script follow one another, so
// the distance from its zero is the value: 0x0663 lies 3 above 0x0660 and gives 3.
int AsciiDigitOf(wchar_t c) {
  // Decimal digits of seven scripts: ASCII, Arabic-Indic, extended Arabic-Indic, Devanagari,
  // Bengali, Thai and fullwidth.
  static constexpr wchar_t kZeros[] = {0x0030, 0x0660, 0x06F0, 0x0966, 0x09E6, 0x0E50, 0xFF10};
  for (wchar_t zero : kZeros)
    if (c >= zero && c < zero + 10) return static_cast<int>(c - zero);
  return -1;
}

// Stores digits as ASCII whatever script was typed. True means the text changed, which OnChar uses
// to decide whether to report it.
bool InsertSizeEditDigit(region::search::SizeEdit& edit, wchar_t c) {
  const int digit = AsciiDigitOf(c);
  if (digit < 0) return false;
  const wchar_t ascii = static_cast<wchar_t>(L'0' + digit);
  // Comes before the length check, so typing over a full text that is to be replaced still works.
  // The first digit replaces the text, the following ones are inserted.
  if (edit.replaceAll) {
    edit.text.assign(1, ascii);
    edit.caret = 1;
    edit.replaceAll = false;
    return true;
  }
  if (edit.text.size() >= 7) return false;
  // Brings the caret into the text before it is used as a position. With "120" and a caret of 9,
  // at becomes 3, a typed 5 gives "1205" and the caret ends at 4; a negative caret counts as 0.
  const size_t at = std::min<size_t>(static_cast<size_t>(std::max(edit.caret, 0)), edit.text.size());
  edit.text.insert(edit.text.begin() + static_cast<std::ptrdiff_t>(at), ascii);
  edit.caret = static_cast<int>(at) + 1;
  return true;
}

void RestoreFocusIfLost(HWND hwnd, const char* why) {
  HWND root = GetAncestor(hwnd, GA_ROOT);
  if (!root) root = hwnd;
  // Steps in just when no window of this thread has the focus while this window's root is active
  // and not minimized, so focus is never taken from another control or program.
  if (GetFocus() || GetActiveWindow() != root || IsIconic(root)) return;
  // SetFocus returns the previous focus window, which is null here even on success, since nobody
  // had the focus. GetFocus gives the real answer.
  const bool ok = SetFocus(hwnd) != nullptr || GetFocus() == hwnd;
  perf::Log("input", "focus restore why=%s ok=%d", why, ok ? 1 : 0);
}

// Called on user activity: shows a hidden cursor at once and starts the idle countdown over.
// Outside full screen or with a menu open the countdown is removed instead.
void UnhideCursor(AppContext& ctx) {
  window::WindowState& window = window::host::WindowOf(ctx);
  if (window.cursorHidden) {
    window.cursorHidden = false;
    // Sets the arrow now, because the next WM_SETCURSOR comes only with another mouse move.
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    perf::Log("input", "cursor unhide");
  }
  if (!window::host::Hwnd(ctx)) return;
  if (window.fullscreen && window.menuLoopDepth == 0) {
    // Setting a timer under an id already in use restarts it, so the two seconds count from the
    // latest activity.
    SetTimer(window::host::Hwnd(ctx), kTimerIdleCursor, 2000, nullptr);
  } else {
    KillTimer(window::host::Hwnd(ctx), kTimerIdleCursor);
  }
}

// Hides the cursor if each condition holds: full screen, no menu, pointer inside the client area,
// window in front, no drag or selection, and nothing interactive under the pointer.
void HideIdleCursor(AppContext& ctx, HWND hwnd) {
  window::AttachState& attach = window::host::AttachOf(ctx);
  window::WindowState& window = window::host::WindowOf(ctx);
  // Windows timers repeat, so this one is removed first. If a check below refuses, the cursor
  // stays visible until the countdown is started again elsewhere.
  KillTimer(hwnd, kTimerIdleCursor);
  if (!window.fullscreen || window.cursorHidden || window.menuLoopDepth > 0) return;
  POINT pt{};
  if (!GetCursorPos(&pt)) return;
  ScreenToClient(hwnd, &pt);
  RECT client{};
  GetClientRect(hwnd, &client);
  if (pt.x < 0 || pt.y < 0 || pt.x >= client.right || pt.y >= client.bottom) return;
  // A framed window is not the foreground window itself; its frame is, so that is the one to
  // compare with.
  HWND top = attach.framed && attach.frameHwnd ? attach.frameHwnd : hwnd;
  if (GetForegroundWindow() != top) return;
  if (window::host::ControlBarOf(ctx).Dragging() || region::search::State(ctx) != region::search::RegionMode::Idle)
    return;
  // The cursor hides only in full screen, where the title bar shows with its pin.
  constexpr bool kPinned = true, kFullscreen = true;
  if (IsOverInteractiveUi(ctx, hwnd, pt.x, pt.y) ||
      TitleBarButtonAt(hwnd, pt.x, pt.y, window::host::Dpi(ctx), kPinned, kFullscreen) >= 0 ||
      TitleBarIsOverCaption(hwnd, pt.x, pt.y, window::host::Dpi(ctx), true))
    return;
  // The flag is what lets UnhideCursor know that it has to bring the cursor back.
  window.cursorHidden = true;
  SetCursor(nullptr);
  perf::Log("input", "cursor hide (fs idle %ums)", 2000u);
}

namespace {

// Ties the window to its context before any other message reaches it.
LRESULT OnNcCreate(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The create parameter is the context that CreateMainWindow passed as the last argument of
  // CreateWindowExW.
  const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
  auto* created = static_cast<AppContext*>(cs->lpCreateParams);
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
  if (created) {
    // Stored here and not after CreateWindowExW, because the messages sent during creation already
    // need the handle and the DPI.
    window::host::Hwnd(*created) = hwnd;
    window::host::Dpi(*created) = static_cast<int>(DpiForWindow(hwnd));
    // The control bar gets a pointer to the setting, not a copy, so it sees later changes. The
    // settings object must stay in place as long as the bar uses it.
    window::host::ControlBarOf(*created).hiddenSetting = &window::host::SettingsOf(*created).values.ControlBarHidden;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// The pointer: moves, buttons, capture, wheel and tilt, cursor shape, leaving. No value: the default handling.
std::optional<LRESULT> OnPointerMessage(AppContext* ctx, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SETCURSOR:
      return OnSetCursor(ctx, hwnd, wParam, lParam);
    case WM_CONTEXTMENU:
      if (ControlBarDrag(ctx)) return 0;
      return OnContextMenu(ctx, hwnd, wParam, lParam);
    case WM_NCMOUSEMOVE:
      return OnNcMouseMove(ctx, hwnd, wParam, lParam);
    case WM_NCMOUSELEAVE:
    case WM_MOUSELEAVE:
      return OnMouseLeaveMessages(ctx, hwnd, msg, wParam, lParam);
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
      // A press on the maximize button goes to the title bar's own code, in client coordinates,
      // and not to the default button tracking. Other areas, such as caption and borders, need the
      // default handling for moving and sizing.
      if (static_cast<LRESULT>(wParam) == HTMAXBUTTON) {
        POINT pt = PointOf(lParam);
        ScreenToClient(hwnd, &pt);
        TitleBarPress(ctx, hwnd, pt.x, pt.y, msg == WM_NCLBUTTONDBLCLK, "nc");
        return 0;
      }
      break;
    case WM_NCLBUTTONUP:
      if (static_cast<LRESULT>(wParam) == HTMAXBUTTON) {
        POINT pt = PointOf(lParam);
        ScreenToClient(hwnd, &pt);
        TitleBarRelease(ctx, hwnd, pt.x, pt.y);
        return 0;
      }
      break;
    case WM_MOUSEMOVE:
      return OnMouseMove(ctx, hwnd, wParam, lParam);
    case WM_LBUTTONDOWN:
      return OnLButtonDown(ctx, hwnd, wParam, lParam);
    case WM_LBUTTONUP:
      return OnLButtonUp(ctx, hwnd, wParam, lParam);
    case WM_CAPTURECHANGED:
      return OnCaptureChanged(ctx, hwnd, wParam, lParam);
    case WM_LBUTTONDBLCLK:
      return OnLButtonDblClk(ctx, hwnd, wParam, lParam);
    case WM_MOUSEWHEEL:
      return OnMouseWheel(ctx, hwnd, wParam, lParam);
    case WM_MOUSEHWHEEL: {
      // A tilt to the right scrolls like a wheel turn towards the user.
      const int delta = -static_cast<short>(HIWORD(wParam));
      // Packs the negated delta back into the high word and keeps the key flags in the low one. A
      // tilt of 120 becomes -120, or 0xFF88; the cast to WORD stops the sign bits from spilling
      // further up.
      const WPARAM rebuilt = (static_cast<WPARAM>(static_cast<WORD>(delta)) << 16) | LOWORD(wParam);
      return OnMouseWheel(ctx, hwnd, rebuilt, lParam);
    }
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN:
    case WM_XBUTTONUP:
      return OnOtherButton(ctx, hwnd, msg, wParam, lParam);
    default:
      break;
  }
  return std::nullopt;
}

// Painting and timers. No value: the default handling.
std::optional<LRESULT> OnPaintTimerMessage(AppContext* ctx, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT:
      Paint(ctx, hwnd);
      return 0;
    case WM_TIMER:
      return HandleTimer(ctx, hwnd, wParam, lParam);
    default:
      break;
  }
  return std::nullopt;
}

// Keys, characters, commands, system commands, menus and focus. No value: the default handling.
std::optional<LRESULT> OnKeyCommandMessage(AppContext* ctx, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_KILLFOCUS:
      // Leaving the window ends an open size edit. The break lets the default handling see the
      // message as well.
      if (ctx) region::search::CloseSizeEdit(*ctx, 0, "focus", "-");
      break;
    case WM_DRAWITEM:
      if (views::DrawItem(reinterpret_cast<void*>(lParam))) return 1;
      break;
    case WM_MEASUREITEM:
      if (views::MeasureItem(reinterpret_cast<void*>(lParam))) return 1;
      break;
    case WM_KEYDOWN:
      return OnKeyDown(ctx, hwnd, wParam, lParam);
    case WM_SYSKEYDOWN:
      return OnSysKeyDown(ctx, hwnd, wParam, lParam);
    case WM_CHAR:
      return OnChar(ctx, hwnd, wParam, lParam);
    case WM_COMMAND:
      // A command that ExecuteCommand does not take goes on to the default handling.
      if (ctx && commands::ExecuteCommand(*ctx, LOWORD(wParam))) return 0;
      break;
    case WM_SYSCOMMAND:
      return OnSysCommand(ctx, hwnd, wParam, lParam);
    case WM_ENTERMENULOOP:
    case WM_EXITMENULOOP:
      return OnMenuLoop(ctx, hwnd, msg, wParam, lParam);
    default:
      break;
  }
  return std::nullopt;
}

// The window's frame: moving, sizing, its non-client area, displays, DPI and settings. No value: the default handling.
std::optional<LRESULT> OnFrameMessage(AppContext* ctx, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_MOVE:
      return ctx ? HandleMove(*ctx, hwnd) : 0;
    case WM_SIZE:
      return ctx ? HandleSize(*ctx, hwnd, wParam, lParam) : 0;
    case WM_GETMINMAXINFO:
      return HandleGetMinMaxInfo(ctx, hwnd, reinterpret_cast<MINMAXINFO*>(lParam));
    case WM_WINDOWPOSCHANGING:
      return ClampMaximizedPos(ctx, hwnd, wParam, reinterpret_cast<WINDOWPOS*>(lParam));
    case WM_NCCALCSIZE:
      // Answering 0 with wParam set makes the client area as large as the whole window, which
      // removes the standard caption and borders. An empty rectangle is left to the default
      // handling.
      if (wParam) {
        const auto* r = reinterpret_cast<const RECT*>(lParam);
        if (r && r->left < r->right && r->top < r->bottom) return 0;
      }
      break;
    case WM_NCHITTEST:
      return HitTestFrame(ctx, hwnd, wParam, lParam);
    case WM_DISPLAYCHANGE:
      return ctx ? HandleDisplayChange(*ctx, hwnd) : 0;
    case WM_SETTINGCHANGE:
      HandleSettingChange(ctx, hwnd, wParam);
      break;
    case WM_DPICHANGED:
      return ctx ? HandleDpiChanged(*ctx, hwnd, wParam, lParam) : 0;
    case WM_DPICHANGED_AFTERPARENT:
      return ctx ? OnDpiChangedAfterParent(*ctx, hwnd) : 0;
    case WM_EXITSIZEMOVE:
      // The end of a drag saves the placement now, so the delayed save still pending is cancelled.
      // A framed window is skipped, since its place is set by its frame.
      if (ctx && !window::host::AttachOf(*ctx).framed) {
        KillTimer(hwnd, kTimerPlacementSave);
        SaveWindowPlacement(*ctx, hwnd, "move-end");
      }
      break;
    default:
      break;
  }
  return std::nullopt;
}

// Closing, the session's end, destruction, and what other programs send: data, dropped files, the music device. No value: the default handling.
std::optional<LRESULT> OnLifeMessage(AppContext* ctx, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_DESTROY:
      OnDestroy(ctx, hwnd);
      return 0;
    case WM_CLOSE:
      return OnClose(ctx, hwnd);
    case WM_ENDSESSION:
      OnEndSession(ctx, hwnd, wParam);
      return 0;
    case WM_COPYDATA:
      return HandleCopyData(ctx, hwnd, reinterpret_cast<HWND>(wParam), reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    case WM_DROPFILES:
      return OnDropFiles(ctx, hwnd, wParam, lParam);
    case MM_MCINOTIFY:
      OnMusicNotify(ctx, wParam);
      return 0;
    default:
      break;
  }
  return std::nullopt;
}

}  // namespace

// Splits the messages by group. A group that returns a value ends the search, an empty one passes
// the message on, and what nobody takes gets the default handling. Zero is a real answer here,
// which is why the groups return an optional.
LRESULT HandleMainWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  AppContext* ctx = ContextOf(hwnd);
  // The program's own messages go first and never reach the groups below; a new one above WM_APP +
  // 53 needs this range widened.
  if (msg >= WM_APP + 1 && msg <= WM_APP + 53) return HandleAppMessage(ctx, hwnd, msg, wParam, lParam);
  if (msg == WM_NCCREATE) return OnNcCreate(hwnd, msg, wParam, lParam);
  std::optional<LRESULT> handled = OnPointerMessage(ctx, hwnd, msg, wParam, lParam);
  if (!handled) handled = OnPaintTimerMessage(ctx, hwnd, msg, wParam, lParam);
  if (!handled) handled = OnKeyCommandMessage(ctx, hwnd, msg, wParam, lParam);
  if (!handled) handled = OnFrameMessage(ctx, hwnd, msg, wParam, lParam);
  if (!handled) handled = OnLifeMessage(ctx, hwnd, msg, wParam, lParam);
  return handled ? *handled : DefWindowProcW(hwnd, msg, wParam, lParam);
}

bool RegisterMainWindowClass(HINSTANCE instance) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  // Without this style Windows sends no double-click messages, and OnLButtonDblClk would not be
  // called.
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = MainWindowProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(101));
  wc.hIconSm = LoadIconW(instance, MAKEINTRESOURCEW(102));
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // The class takes over the brush once it is registered, so it is not deleted here.
  wc.hbrBackground = CreateSolidBrush(RGB(32, 32, 32));
  wc.lpszClassName = kClassName;
  return RegisterClassExW(&wc) != 0;
}

// Needs a registered class and a context that is not null. It works out a centred default
// rectangle, replaces it with the stored one if there is one, and creates the window without
// showing it.
HWND CreateMainWindow(HINSTANCE instance, AppContext* ctx) {
  const int dpi = static_cast<int>(DpiForSystem());
  // Sizes are given for 96 DPI and scaled: at 144 DPI a minimum width of 320 becomes 480 pixels.
  const int defaultSide = MulDiv(kDefaultWindowSideDip, dpi, 96);
  const int minW = MulDiv(320, dpi, 96);
  const int minH = MulDiv(240, dpi, 96);
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const int screenW = GetSystemMetrics(SM_CXSCREEN);
  const int screenH = GetSystemMetrics(SM_CYSCREEN);
  // The default side is cut to the room right of the work area's left edge, then raised to the
  // minimum. The minimum comes last and so wins on a very small screen.
  const int width = std::max(minW, std::min<int>(screenW - work.left, defaultSide));
  const int height = std::max(minH, std::min<int>(screenH - work.top, defaultSide));
  // Centres the window in that same room: a screen width of 1920, a left edge of 0 and a width of
  // 1000 give a left of 460. Right and bottom are filled in below.
  RECT rect{work.left + (screenW - work.left - width) / 2, work.top + (screenH - work.top - height) / 2, 0, 0};
  rect.right = rect.left + width;
  rect.bottom = rect.top + height;
  const vrellcore::SettingsValues& v = window::host::SettingsOf(*ctx).values;
  // A stored width or height of 0 means there is no usable placement, and the default rectangle
  // stays.
  if (v.RememberWindowPos && v.WindowW > 0 && v.WindowH > 0) {
    // The stored position counts from the corner of the primary work area, so the offset is added
    // to get screen coordinates: with an offset of 48, a stored X of 100 becomes 148.
    const POINT off = PrimaryWorkAreaOffset();
    RECT stored{v.WindowX + off.x, v.WindowY + off.y, v.WindowX + off.x + v.WindowW, v.WindowY + off.y + v.WindowH};
    const RECT before = stored;
    // Changes the rectangle in place when it does not fit the work area, for example after a
    // monitor was removed. The copy taken before serves the log line.
    if (PullRectIntoWorkArea(stored, work, minW, minH, RECT{0, 0, 0, 0})) {
      perf::Log("startup", "window restore pulled (%d,%d %dx%d)->(%d,%d %dx%d)", before.left, before.top,
                before.right - before.left, before.bottom - before.top, stored.left, stored.top,
                stored.right - stored.left, stored.bottom - stored.top);
    }
    if (plat::WindowPlacementIgnored()) {
      // The compositor places windows itself; only the size is restored.
      perf::Log("startup", "window restore position ignored (compositor places windows) %dx%d",
                stored.right - stored.left, stored.bottom - stored.top);
    }
    rect = stored;
  }
  // A session signal reaches the exit watchdog even when this thread is stuck.
  if (!window::host::AttachOf(*ctx).hostMode) plat::SetSessionSignalListener(&NoteSessionSignal);
  // The extended style gives the window no redirection bitmap, so its picture has to come from the
  // graphics device. The context travels as the last argument and is picked up in OnNcCreate,
  // before this call returns.
  return CreateWindowExW(WS_EX_NOREDIRECTIONBITMAP, kClassName, Lang(L"App.Title"),
                         WS_POPUP | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, rect.left,
                         rect.top, rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, instance, ctx);
}

LRESULT MainWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Messages before WM_NCCREATE hands the window its state are not counted: no modal scope
  // runs before the window exists.
  AppContext* const ctx = ContextOf(hwnd);
  if (!ctx) return HandleMainWindowMessage(hwnd, msg, wParam, lParam);
  // Depth of nested message handling: a handler that runs its own message loop, as a modal dialog
  // does, enters this procedure again and raises it to 2. The reference is used again after the
  // handler, so the context must outlive the message.
  int& depth = window::host::WindowOf(*ctx).dispatchDepth;
  ++depth;
  // Inside a modal scope the message may reach a handler while an outer one is still at work, so
  // it is noted along with the depth.
  if (const int scope = commands::ModalScopeDepth(); scope > 0) commands::NoteReentrantMessage(msg, depth);
  const LRESULT result = HandleMainWindowMessage(hwnd, msg, wParam, lParam);
  --depth;
  return result;
}

// Sorts incoming data by its tag: test records and editor replies go to their own handlers, and
// the rest must pass the sender check and hold a path. The answer is 1 when the data was accepted,
// otherwise 0.
LRESULT HandleCopyData(AppContext* ctx, HWND hwnd, HWND sender, const COPYDATASTRUCT* cds) {
  if (!ctx || !cds) return 0;
  if (cds->dwData == kTestMessageMagic) return OnTestMessageRecord(ctx, hwnd, cds);
  // An editor's reply arrives over its session link, which admits only the editor's process.
  if (cds->dwData == integration::kPepeMagic) return integration::OnCopyData(hwnd, sender, cds) ? 1 : 0;
  // Trust only a window of a process running this very program.
  DWORD pid = 0;
  if (!sender || !GetWindowThreadProcessId(sender, &pid) || pid == 0) return 0;
  // This program is the file it was started from: after an upgrade replaced it, a new start
  // of the same path still hands over.
  const std::string& own = plat::StartExecutable();
  const std::string theirs = plat::ProcessExecutable(pid);
  // An empty own path is refused explicitly, because two failed lookups would otherwise compare as
  // equal.
  if (own.empty() || theirs != own) return 0;
  if (cds->dwData != kHandOverMagic || !cds->lpData) return 0;
  // The size must be a whole number of UTF-16 units, within the limit and not empty, so that count
  // below is at least 1.
  if (cds->cbData < 1 || cds->cbData > kMaxHandOverBytes || cds->cbData % 2 != 0) return 0;
  const auto* units = static_cast<const char16_t*>(cds->lpData);
  const size_t count = cds->cbData / 2;
  // The last unit must be the terminator. 12 bytes make 6 units, of which up to 5 are the path.
  if (units[count - 1] != u'\0') return 0;
  std::u16string_view text(units, count - 1);
  text = text.substr(0, text.find(u'\0'));  // the path ends at its first NUL
  // Makes an own copy of the text: the sender's buffer is valid only until this message is
  // answered, while the open request is handled later.
  const std::wstring path = plat::Utf16ToWide(text);
  perf::Log("shell", "copydata recv forwarded-open len=%zu", path.size());
  return PostForwardedOpen(hwnd, path) ? 1 : 0;
}

}  // namespace window
