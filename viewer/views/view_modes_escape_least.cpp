// Off forms of the vertical film strip's width: it takes none.
#include "viewer/views/view_modes_escape_least.h"

namespace viewstate {
[[gnu::weak]] float FilmStripRightInsetForClientWidth(AppContext&, float) { return 0.0f; }
[[gnu::weak]] float FilmStripRightInsetForContentWidth(AppContext&, float) { return 0.0f; }
}  // namespace viewstate
