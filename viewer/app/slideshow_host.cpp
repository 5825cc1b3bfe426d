// The slideshow's view of the viewer: each answer is one member of AppContext.
#include "viewer/output/slideshow_host.h"

#include "viewer/app/app_context.h"

using output::SlideshowMusic;

namespace output::host {

Slideshow& SlideshowOf(app::AppContext& ctx) { return ctx.slideshow; }
SlideshowMusic& MusicOf(app::AppContext& ctx) { return ctx.slideshowMusic; }
std::uint32_t OpenGeneration(const app::AppContext& ctx) { return ctx.nav.openGeneration; }
bool AnchorWait(const app::AppContext& ctx) { return ctx.opening.anchorWait; }
bool LoupeActive(const app::AppContext& ctx) { return ctx.input.loupeActive; }

}  // namespace output::host
