// Off forms of the view modes the commands switch: no two-page, four-page, grid, strip or
// film-strip view can be entered, so switching and leaving do nothing.
#include <string>
#include <vector>

#include "viewer/commands/dispatcher_callees.h"
#include "viewer/app/app_context.h"
#include "viewer/views/views.h"

[[gnu::weak]] void WebtoonView::RebuildAfterListMutation(AppContext&) {}
[[gnu::weak]] void WebtoonView::Exit(AppContext&) {}
[[gnu::weak]] void WebtoonView::StepWidth(AppContext&, bool) {}
[[gnu::weak]] bool WebtoonView::StopLoading(AppContext&) { return false; }
[[gnu::weak]] bool WebtoonView::OnScrollKey(AppContext&, unsigned, unsigned) { return false; }
[[gnu::weak]] int WebtoonView::PageForCopy(AppContext&, std::wstring& path, int& width, int& height) {
  path.clear();
  width = height = 0;
  return 2;
}

