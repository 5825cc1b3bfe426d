// Off forms of the main window's title bar, canvas pointer input, context menu, dropped files,
// relocalisation, playlist start, live scrub, mode guide and zoom-upgrade scheduler: the
// title bar has no buttons, is never shown and has nothing to dump, input is not handled, no
// guide is open, and no picture counts as a reduced decode, so no zoom upgrade is refused or
// due.
#include <cstdint>

#include "platform/window/window.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/commands/window_fit_state.h"
#include "viewer/app/app_context.h"
#include "viewer/window/app_window.h"
#include "viewer/window/title_bar.h"

namespace appwindow {

[[gnu::weak]] int TitleBarButtonAt(HWND, int, int, int, bool, bool) { return -1; }
[[gnu::weak]] bool TitleBarIsOverCaption(HWND, int, int, int, bool) { return false; }
[[gnu::weak]] bool TitleBarShown(AppContext&) { return false; }
[[gnu::weak]] bool TitleBarOnMouseMove(AppContext&, HWND, int, int) { return false; }
[[gnu::weak]] void TitleBarClearHover(AppContext&, HWND) {}
[[gnu::weak]] LRESULT TitleBarPress(AppContext*, HWND, int, int, bool, const char*) { return 0; }
[[gnu::weak]] LRESULT TitleBarRelease(AppContext*, HWND, int, int) { return 0; }

[[gnu::weak]] LRESULT OnSetCursor(AppContext*, HWND, WPARAM, LPARAM) { return 0; }
[[gnu::weak]] LRESULT OnMouseMove(AppContext*, HWND, WPARAM, LPARAM) { return 0; }
[[gnu::weak]] LRESULT OnLButtonDown(AppContext*, HWND, WPARAM, LPARAM) { return 0; }
[[gnu::weak]] LRESULT OnLButtonUp(AppContext*, HWND, WPARAM, LPARAM) { return 0; }
[[gnu::weak]] LRESULT OnCaptureChanged(AppContext*, HWND, WPARAM, LPARAM) { return 0; }
[[gnu::weak]] LRESULT OnLButtonDblClk(AppContext*, HWND, WPARAM, LPARAM) { return 0; }
[[gnu::weak]] LRESULT OnMouseWheel(AppContext*, HWND, WPARAM, LPARAM) { return 0; }
[[gnu::weak]] LRESULT OnDropFiles(AppContext*, HWND, WPARAM, LPARAM) { return 0; }
[[gnu::weak]] LRESULT OnContextMenu(AppContext*, HWND, WPARAM, LPARAM) { return 0; }
[[gnu::weak]] bool IsOverInteractiveUi(AppContext&, HWND, int, int) { return false; }

[[gnu::weak]] void Relocalize(AppContext&) {}
[[gnu::weak]] void PlaySelectedPlaylist(AppContext&, int) {}
[[gnu::weak]] void LiveScrubStep(AppContext&) {}
[[gnu::weak]] void ShowModeGuide(AppContext&) {}
[[gnu::weak]] bool ModeGuideOpen(AppContext&) { return false; }

}  // namespace appwindow

[[gnu::weak]] void TitleBar::DumpState(HWND, int) {}

namespace zoomupgrade {
[[gnu::weak]] bool DisplayUpscale(AppContext&, float& upscale, float& displayScale) {
  upscale = 0.0f;
  displayScale = 0.0f;
  return false;
}
[[gnu::weak]] void ArmDwell(AppContext&, double) {}
[[gnu::weak]] void OnDwellTimer(AppContext&) {}
[[gnu::weak]] void Rearm(AppContext&, const char*, int) {}
[[gnu::weak]] bool ShownIsReduced(AppContext&) { return false; }
[[gnu::weak]] const char* CheckUpgradeBudget(AppContext&, const vrellcore::ImageData&, std::uint64_t) {
  return nullptr;
}
[[gnu::weak]] void LogUpgradeSkip(AppContext&, const vrellcore::ImageData&, float, bool, std::uint64_t, const char*) {}
}  // namespace zoomupgrade
