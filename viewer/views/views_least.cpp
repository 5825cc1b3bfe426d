// Off forms of the view modes' and overlays' entries the main window calls: no view-mode
// popup or continuous strip is shown, so nothing scrolls, is dumped or is hit.
#include "platform/window/menu.h"
#include "platform/window/window.h"
#include "viewer/app/app_context.h"
#include "viewer/views/popup_menu.h"
#include "viewer/views/views.h"

[[gnu::weak]] bool WebtoonView::OnScrollbarDrag(AppContext&, int) { return false; }
[[gnu::weak]] float WebtoonView::MaxScroll(AppContext&) { return 0.0f; }
[[gnu::weak]] const WebtoonPage* WebtoonView::PageAtViewCenter(AppContext&) { return nullptr; }
[[gnu::weak]] int WebtoonView::ListIndexOfPage(AppContext&, const WebtoonPage&) { return -1; }

[[gnu::weak]] void WebtoonView::DumpState(AppContext&) {}
[[gnu::weak]] void WebtoonView::ProcessLoadedPages(AppContext&) {}

[[gnu::weak]] bool ControlBar::IsOverViewModePopup(HWND, int, int, int) { return false; }
[[gnu::weak]] int ControlBar::ViewModePopupItemAt(HWND, int, int, int) { return -1; }
