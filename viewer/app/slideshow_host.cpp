// The slideshow's view of the viewer: each answer is one member of AppContext, or the region
// tools' own state.
#include "viewer/output/slideshow_host.h"

#include "viewer/app/app_context.h"
#include "viewer/region/region_escape.h"
#include "viewer/region/region_tools.h"

using output::SlideshowMusic;

namespace output::host {

Slideshow& SlideshowOf(app::AppContext& ctx) { return ctx.slideshow; }
SlideshowMusic& MusicOf(app::AppContext& ctx) { return ctx.slideshowMusic; }
std::uint32_t OpenGeneration(const app::AppContext& ctx) { return ctx.nav.openGeneration; }
bool AnchorWait(const app::AppContext& ctx) { return ctx.opening.anchorWait; }
bool LoupeActive(const app::AppContext& ctx) { return ctx.input.loupeActive; }

bool RegionToolShown(app::AppContext& ctx) {
  const region::search::RegionMode mode = region::search::State(ctx);
  return mode == region::search::RegionMode::Armed || mode == region::search::RegionMode::Dragging ||
         mode == region::search::RegionMode::Adjust || region::ocr::LayerActive(ctx);
}

}  // namespace output::host
