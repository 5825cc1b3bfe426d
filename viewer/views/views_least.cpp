// Off forms of the view modes' and overlays' entries the main window calls: no control bar,
// navigation buttons, minimap, recent-files rows, grid, continuous strip, film strip or dark
// popup menu is shown, so nothing fades, animates, lays out, draws, scrolls or is requested.
#include "platform/window/menu.h"
#include "platform/window/window.h"
#include "viewer/app/app_context.h"
#include "viewer/views/popup_menu.h"
#include "viewer/views/views.h"

[[gnu::weak]] void ControlBar::OnFadeTimer(HWND, int) {}

[[gnu::weak]] void NavButtons::OnFadeTimer(AppContext&) {}
[[gnu::weak]] int NavButtons::HitTest(AppContext&, int, int) { return -1; }
[[gnu::weak]] void NavButtons::UpdateZones(AppContext&, int, int, bool) {}
[[gnu::weak]] bool NavButtons::OnClick(AppContext&, int, int) { return false; }
[[gnu::weak]] bool NavButtons::IsOverButton(AppContext&, int, int) { return false; }

[[gnu::weak]] bool NavMap::IsShown(AppContext&) { return false; }
[[gnu::weak]] NavMapLayout NavMap::ComputeLayout(AppContext&) { return NavMapLayout{}; }
[[gnu::weak]] void NavMap::CenterViewAt(AppContext&, const NavMapLayout&, float, float) {}
[[gnu::weak]] bool NavMap::OnLButtonDown(AppContext&, int, int) { return false; }
[[gnu::weak]] bool NavMap::OnLButtonUp(AppContext&, int, int) { return false; }

[[gnu::weak]] void RecentPanel::Refresh(HWND) {}
[[gnu::weak]] int RecentPanel::RowAt(int, int) const { return -1; }
[[gnu::weak]] int RecentPanel::RemoveButtonAt(int, int) const { return -1; }

[[gnu::weak]] bool CommandPalette::OnMouseMove(AppContext&, int, int, int, bool) { return false; }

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
[[gnu::weak]] int FilmStrip::SuppressReason(AppContext&) { return 1; }
[[gnu::weak]] float FilmStrip::RightInset(AppContext&) { return 0.0f; }
[[gnu::weak]] bool FilmStrip::IsVisible(AppContext&) { return false; }
[[gnu::weak]] bool FilmStrip::OnMouseLeave(AppContext&) { return false; }
[[gnu::weak]] void FilmStrip::EndDrag(AppContext&, const char*) {}
[[gnu::weak]] bool FilmStrip::HitTest(AppContext&, int, int) { return false; }
[[gnu::weak]] bool FilmStrip::OnLButtonDown(AppContext&, int, int) { return false; }
[[gnu::weak]] bool FilmStrip::OnLButtonUp(AppContext&, int, int) { return false; }
[[gnu::weak]] bool FilmStrip::OnMouseMove(AppContext&, int, int) { return false; }
[[gnu::weak]] bool FilmStrip::OnMouseWheel(AppContext&, int, int, int) { return false; }
[[gnu::weak]] int AdjustPanel::HitTest(AppContext&, int, int) { return -1; }
[[gnu::weak]] bool CommandPalette::Contains(AppContext&, int, int) { return false; }
[[gnu::weak]] unsigned CommandPalette::CommandAt(AppContext&, int, int) { return 0; }
[[gnu::weak]] bool AdjustPanel::OnLButtonDown(AppContext&, int, int) { return false; }
[[gnu::weak]] bool AdjustPanel::SetValueFromX(AppContext&, int, int) { return false; }
[[gnu::weak]] void GridView::SelectOnRightClick(AppContext&, int, int) {}
[[gnu::weak]] bool GridView::OnLButtonDown(AppContext&, int, int) { return false; }
[[gnu::weak]] bool GridView::OnMouseMove(AppContext&, int, int) { return false; }
[[gnu::weak]] void FilmStrip::ResetRequests(AppContext&) {}
[[gnu::weak]] void FilmStrip::OnTickTimer(AppContext&) {}
[[gnu::weak]] void FilmStrip::ArmRequestTimer(AppContext&) {}
[[gnu::weak]] void FilmStrip::RefreshMotionPreference(AppContext&) {}

namespace popupmenu {
[[gnu::weak]] bool DrawItem(void*) { return false; }
[[gnu::weak]] bool MeasureItem(void*) { return false; }
[[gnu::weak]] UINT Track(HWND, HMENU menu, int, int) {
  DestroyMenu(menu);
  return 0;
}
[[gnu::weak]] void MarkOwnerDraw(HMENU) {}
[[gnu::weak]] void ApplyBackground(HMENU) {}
[[gnu::weak]] void ChooseItemScale(HMENU, int, int) {}
[[gnu::weak]] HMENU& CurrentMenu() {
  static HMENU none = nullptr;
  return none;
}
[[gnu::weak]] float& ItemScale() {
  static float scale = 1.0f;
  return scale;
}
[[gnu::weak]] HMENU BuildContextMenu(const MenuState&) { return nullptr; }
[[gnu::weak]] HMENU BuildUiModeMenu(const MenuState&) { return nullptr; }
[[gnu::weak]] HMENU BuildSlideshowMenu(const MenuState&) { return nullptr; }
[[gnu::weak]] std::vector<PlaylistEntry> LoadPlaylistEntries() { return {}; }
[[gnu::weak]] HMENU BuildViewMenu(const MenuState&, const std::vector<PlaylistEntry>&, bool) { return nullptr; }
}  // namespace popupmenu

[[gnu::weak]] int ControlBar::ButtonAt(HWND, int, int, int) { return -1; }
[[gnu::weak]] bool ControlBar::IsOverViewModePopup(HWND, int, int, int) { return false; }
[[gnu::weak]] bool ControlBar::IsOverBar(HWND, int, int, int) { return false; }
[[gnu::weak]] int ControlBar::ViewModePopupItemAt(HWND, int, int, int) { return -1; }
[[gnu::weak]] void ControlBar::ScrubTo(HWND, int, int, int) {}
[[gnu::weak]] int ControlBar::CounterIndexAt(HWND, int, int) { return -1; }
[[gnu::weak]] void ControlBar::Wake(HWND, const char*) {}
[[gnu::weak]] void ControlBar::RefreshHover(HWND, int) {}
[[gnu::weak]] bool ControlBar::OnMouseMove(HWND, int, int, int, int) { return false; }
[[gnu::weak]] plat::gfx::RectF ControlBar::BarRect(float, float, int) { return plat::gfx::RectF{}; }
[[gnu::weak]] float ControlBar::SliderWidth(float, int) { return 0.0f; }
