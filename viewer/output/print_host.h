#pragma once
// What the print commands read of the viewer above them beyond the views' host (viewer/views/
// views_host.h): the document kept when no list entry is current, the file the load-error page
// names, and the browser window. The viewer's top (viewer/app/print_host.cpp) answers for its
// AppContext.
#include <string>

#include "platform/win/types.h"

namespace app {
struct AppContext;
}  // namespace app

namespace output::host {

// The shown document's path kept when no list entry is current.
const std::wstring& DocPath(const app::AppContext& ctx);
// The file the load-error page names; empty without a page.
const std::wstring& ErrorPagePath(const app::AppContext& ctx);
// The browser window's frame; null while it is closed.
HWND BrowserFrame(const app::AppContext& ctx);

}  // namespace output::host
