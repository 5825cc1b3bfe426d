#pragma once
// The explorer's parts that the one frame of a process owns: the pane's record, its preview,
// and the list's grid and details views. They are kept apart because the pane's record is reset
// by assignment, which the views' windows, threads and mutexes cannot follow. Each is reached
// through its own accessor (Pane(), Preview(), Grid(), Details()); the record is held by the
// frame's module state for the whole run, as the pane is read in viewer mode before any frame
// window exists.
#include "viewer/explorer/details/details_view.h"
#include "viewer/explorer/grid/grid_view.h"
#include "viewer/explorer/pane/pane_preview.h"
#include "viewer/explorer/pane/pane_state.h"

namespace explorer {

struct Explorer {
  PaneState pane;
  ExpPreview preview;
  ExpGridView grid;
  ExpDetailsView details;
};

// The frame's parts, made with the frame's module state.
Explorer& Parts();

}  // namespace explorer
