// Off forms of the continuous strip's loader and the vertical film strip's width: nothing
// loads and nothing takes width.
#include "viewer/views/view_modes_escape_least.h"

namespace viewstate {
[[gnu::weak]] bool WebtoonStopLoading(AppContext&) { return false; }
[[gnu::weak]] float FilmStripRightInsetForClientWidth(AppContext&, float) { return 0.0f; }
[[gnu::weak]] float FilmStripRightInsetForContentWidth(AppContext&, float) { return 0.0f; }
}  // namespace viewstate
