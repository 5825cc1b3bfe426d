// Off forms of the view modes the commands switch: no two-page, four-page, grid or
// film-strip view can be entered, so switching and leaving do nothing.
#include <string>
#include <vector>

#include "viewer/commands/dispatcher_callees.h"
#include "viewer/app/app_context.h"
#include "viewer/views/views.h"

[[gnu::weak]] void DualView::Toggle(AppContext&, int) {}
[[gnu::weak]] void DualView::EnsureRightPage(AppContext&) {}
[[gnu::weak]] void DualView::RefreshRightPage(AppContext&, const char*) {}
[[gnu::weak]] void DualView::ReleaseTransitionHold(AppContext&) {}
[[gnu::weak]] void DualView::TurnOff(AppContext&) {}
[[gnu::weak]] void DualView::OnListPublished(AppContext&, bool) {}
[[gnu::weak]] bool DualView::ReleaseHoldIfLeftCurrent(AppContext&, const char*) { return false; }
[[gnu::weak]] void GridView::RemapSelection(AppContext&, bool) {}
[[gnu::weak]] void QuadView::ReleaseAuxPages(AppContext&) {}
[[gnu::weak]] void QuadView::RequestNextAuxPage(AppContext&) {}
[[gnu::weak]] void GridView::Enter(AppContext&) {}
[[gnu::weak]] int GridView::SelectedIndex(AppContext&) { return -1; }
[[gnu::weak]] bool GridView::OnKeyDown(AppContext&, unsigned, unsigned) { return false; }
[[gnu::weak]] void GridView::OnPathsChanged(AppContext&, const std::vector<PathChange>&) {}
[[gnu::weak]] void GridView::ClearThumbnailCache(AppContext&) {}
[[gnu::weak]] void DualView::ReleaseRightPage(AppContext&) {}

