#pragma once
// What the slideshow reads of the viewer above it beyond the views' host (viewer/views/
// views_host.h): its own two records, and the facts of the navigation, the opening road, the
// pointer handlers and the region tools it follows. The viewer's top (viewer/app/slideshow_host.cpp) answers
// for its AppContext.
#include <cstdint>

namespace app {
struct AppContext;
}  // namespace app
namespace output {
struct Slideshow;
struct SlideshowMusic;
}  // namespace output

namespace output::host {

// The slideshow's record and its music's.
output::Slideshow& SlideshowOf(app::AppContext& ctx);
output::SlideshowMusic& MusicOf(app::AppContext& ctx);
// The generation of the source, moved on by every new source the window begins.
std::uint32_t OpenGeneration(const app::AppContext& ctx);
// The open waits for the listing to name its anchor's index.
bool AnchorWait(const app::AppContext& ctx);
// The loupe is shown over the canvas.
bool LoupeActive(const app::AppContext& ctx);
// A region tool draws over the canvas: the region armed, dragged or adjusted, or the text
// recogniser's layer shown.
bool RegionToolShown(app::AppContext& ctx);

}  // namespace output::host
