#pragma once
// The overlays and view modes the window-shape commands ask about: the adjust panel's open
// state (kept with the dispatcher's state, dispatcher_steps.cpp) and the vertical film
// strip's width (film_strip_layout.cpp).

struct AppContext;

namespace viewstate {
bool AdjustPanelOpen(AppContext& ctx);
// Closes the panel: open cleared, hover and drag rows -1 (the caller logs and repaints).
void CloseAdjustPanel(AppContext& ctx);
// The vertical film strip's right inset for a client width, and its reserve for a content width.
float FilmStripRightInsetForClientWidth(AppContext& ctx, float clientWidth);
float FilmStripRightInsetForContentWidth(AppContext& ctx, float contentWidth);
}  // namespace viewstate
