// The wallpaper command's view of the viewer: its window and the shown picture, read from
// AppContext and handed to the command's body.
#include "viewer/app/app_context.h"
#include "viewer/output/slideshow.h"
#include "viewer/output/wallpaper_options.h"

namespace output::wallpaper {

void SetAsWallpaper(app::AppContext& ctx, const std::wstring& path, bool snapshot) {
  SetAsWallpaperFrom(&ctx, ctx.wallpaper, ctx.hwnd, ctx.shown.shownImage, path, snapshot);
}

}  // namespace output::wallpaper
