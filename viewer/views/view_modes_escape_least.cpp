// Off forms: the vertical film strip is not built yet, so it takes no width.
#include "viewer/views/view_modes_escape_least.h"

namespace viewstate {
[[gnu::weak]] float FilmStripRightInsetForClientWidth(AppContext&, float) { return 0.0f; }
[[gnu::weak]] float FilmStripRightInsetForContentWidth(AppContext&, float) { return 0.0f; }
}  // namespace viewstate
