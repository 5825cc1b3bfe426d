// The left edge of the browser's tile view.
#include "viewer/browser/browser_window.h"

namespace browser {

int BrowserWindow::ViewLeft() const {
  if (!treeVisible) return 0;
  int splitter = static_cast<int>(dpi * 6 / 96.0 + 0.5);
  if (splitter < 1) splitter = 1;
  return TreePaneWidth() + splitter;
}

}  // namespace browser
