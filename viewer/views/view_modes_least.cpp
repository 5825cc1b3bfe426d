// Off forms of the view modes the commands switch: no two-page, four-page, grid, strip or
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
[[gnu::weak]] void WebtoonView::RebuildAfterListMutation(AppContext&) {}
[[gnu::weak]] void QuadView::ReleaseAuxPages(AppContext&) {}
[[gnu::weak]] void QuadView::RequestNextAuxPage(AppContext&) {}
[[gnu::weak]] void GridView::Enter(AppContext&) {}
[[gnu::weak]] int GridView::SelectedIndex(AppContext&) { return -1; }
[[gnu::weak]] bool GridView::OnKeyDown(AppContext&, unsigned, unsigned) { return false; }
[[gnu::weak]] void WebtoonView::Exit(AppContext&) {}
[[gnu::weak]] void WebtoonView::StepWidth(AppContext&, bool) {}
[[gnu::weak]] void WebtoonView::SetWidth(AppContext&, int) {}
[[gnu::weak]] bool WebtoonView::StopLoading(AppContext&) { return false; }
[[gnu::weak]] bool WebtoonView::OnScrollKey(AppContext&, unsigned, unsigned) { return false; }
[[gnu::weak]] int WebtoonView::PageForCopy(AppContext&, std::wstring& path, int& width, int& height) {
  path.clear();
  width = height = 0;
  return 2;
}

