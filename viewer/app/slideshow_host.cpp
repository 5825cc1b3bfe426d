// The slideshow's view of the viewer: each answer is one member of AppContext.
#include "viewer/output/slideshow_host.h"

#include "viewer/app/app_context.h"

using output::SlideshowMusic;

namespace output::host {

Slideshow& SlideshowOf(AppContext& ctx) { return ctx.slideshow; }
SlideshowMusic& MusicOf(AppContext& ctx) { return ctx.slideshowMusic; }
std::uint32_t OpenGeneration(const AppContext& ctx) { return ctx.nav.openGeneration; }
bool AnchorWait(const AppContext& ctx) { return ctx.opening.anchorWait; }
bool LoupeActive(const AppContext& ctx) { return ctx.input.loupeActive; }

}  // namespace output::host
