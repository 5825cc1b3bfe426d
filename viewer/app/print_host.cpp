// The print commands' view of the viewer: each answer is one member of AppContext.
#include "viewer/output/print_host.h"

#include "viewer/app/app_context.h"

namespace output::host {

const std::wstring& DocPath(const app::AppContext& ctx) { return ctx.nav.docPath; }
const std::wstring& ErrorPagePath(const app::AppContext& ctx) { return ctx.opening.errorPagePath; }
HWND BrowserFrame(const app::AppContext& ctx) { return ctx.browser.frameWnd; }

}  // namespace output::host
