// Off forms of the view modes the commands switch: no two-page, four-page, grid or
// film-strip view can be entered, so switching and leaving do nothing.
#include <string>
#include <vector>

#include "viewer/views/command_entries.h"
#include "viewer/views/grid_view.h"

using app::AppContext;

namespace views {

[[gnu::weak]] void GridView::ClearThumbnailCache(AppContext&) {}

}  // namespace views
