// The frame title: the browser's name, the selected file's place in the list and, with a
// multi-selection, how many files are selected.
#include <string>

#include "platform/window/window.h"
#include "viewer/browser/browser_host.h"
#include "viewer/browser/browser_window.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/lang.h"

using app::AppContext;
using foundation::Lang;

namespace browser {

namespace {

// At most 255 UTF-16 units and the terminator; a cut never splits a surrogate pair.
constexpr std::size_t kTitleUnits = 255;

void CutAtCharacter(std::wstring& text, std::size_t units) {
  std::size_t total = 0;
  std::size_t i = 0;
  for (; i < text.size(); ++i) {
    const std::size_t n = static_cast<std::uint32_t>(text[i]) > 0xFFFF ? 2 : 1;
    if (total + n > units) break;
    total += n;
  }
  text.resize(i);
}

}  // namespace

void BrowserWindow::UpdateTitle(AppContext& ctx) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (!b.frameWnd) return;
  const int count =
      b.playlistView ? static_cast<int>(b.playlistItems.size()) : static_cast<int>(browser::host::Files(ctx).Count());
  std::wstring title = Lang("Browser.Title");
  if (count > 0 && b.selectedIndex >= 0) {
    title += L" [" + std::to_wstring(b.selectedIndex + 1) + L"/" + std::to_wstring(count) + L"]";
    if (!b.multiSelection.empty())
      title += std::wstring(L" \u00B7 ") + Lang("Browser.Selected") + L" " + std::to_wstring(b.multiSelection.size());
  }
  CutAtCharacter(title, kTitleUnits);
  SetWindowTextW(b.frameWnd, title.c_str());
}

}  // namespace browser
