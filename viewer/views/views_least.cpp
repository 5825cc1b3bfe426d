// Off forms of the view modes' and overlays' entries the main window calls: no navigation
// buttons, minimap, view-mode popup, grid, continuous strip or film strip is
// shown, so nothing fades, animates, lays out, draws, scrolls or is requested.
#include "platform/window/menu.h"
#include "platform/window/window.h"
#include "viewer/app/app_context.h"
#include "viewer/views/popup_menu.h"
#include "viewer/views/views.h"


[[gnu::weak]] void NavButtons::OnFadeTimer(AppContext&) {}
[[gnu::weak]] int NavButtons::HitTest(AppContext&, int, int) { return -1; }
[[gnu::weak]] void NavButtons::UpdateZones(AppContext&, int, int, bool) {}
[[gnu::weak]] bool NavButtons::OnClick(AppContext&, int, int) { return false; }
[[gnu::weak]] bool NavButtons::IsOverButton(AppContext&, int, int) { return false; }

[[gnu::weak]] void GridView::OnPathRenamed(AppContext&, const std::wstring&, const std::wstring&) {}

[[gnu::weak]] bool NavMap::IsShown(AppContext&) { return false; }
[[gnu::weak]] NavMapLayout NavMap::ComputeLayout(AppContext&) { return NavMapLayout{}; }
[[gnu::weak]] void NavMap::CenterViewAt(AppContext&, const NavMapLayout&, float, float) {}
[[gnu::weak]] bool NavMap::OnLButtonDown(AppContext&, int, int) { return false; }
[[gnu::weak]] bool NavMap::OnLButtonUp(AppContext&, int, int) { return false; }



[[gnu::weak]] GridViewLayout GridView::ComputeLayout(AppContext&) { return GridViewLayout{}; }
[[gnu::weak]] void GridView::SetSelection(AppContext&, int) {}
[[gnu::weak]] void GridView::RequestVisibleThumbnails(AppContext&, const GridViewLayout&) {}

[[gnu::weak]] bool WebtoonView::OnScrollbarDrag(AppContext&, int) { return false; }
[[gnu::weak]] float WebtoonView::MaxScroll(AppContext&) { return 0.0f; }
[[gnu::weak]] const WebtoonPage* WebtoonView::PageAtViewCenter(AppContext&) { return nullptr; }
[[gnu::weak]] int WebtoonView::ListIndexOfPage(AppContext&, const WebtoonPage&) { return -1; }

[[gnu::weak]] void GridView::Exit(AppContext&) {}
[[gnu::weak]] void GridView::Relayout(AppContext&) {}

[[gnu::weak]] void WebtoonView::DumpState(AppContext&) {}
[[gnu::weak]] void WebtoonView::ProcessLoadedPages(AppContext&) {}

// 1: the strip is off.
[[gnu::weak]] void GridView::SelectOnRightClick(AppContext&, int, int) {}
[[gnu::weak]] bool GridView::OnLButtonDown(AppContext&, int, int) { return false; }
[[gnu::weak]] bool GridView::OnMouseMove(AppContext&, int, int) { return false; }


[[gnu::weak]] bool ControlBar::IsOverViewModePopup(HWND, int, int, int) { return false; }
[[gnu::weak]] int ControlBar::ViewModePopupItemAt(HWND, int, int, int) { return -1; }
