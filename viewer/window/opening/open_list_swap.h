#pragma once
// The engine's side of a source change as the opening road needs it: a listing swapped in
// (run on the list's enumeration thread) and the switch to another folder, archive or list.
#include "viewer/engine/engine.h"
#include "viewer/filelist/file_list.h"

namespace appwindow {

// Decides whether the shown item must be requested again, sets the engine's shown index
// for a first listing, and tells the window with a FolderEnumDone event.
void OnListSwapped(vrellcore::Engine& engine, vrellcore::FileList& list);
// Another source is about to be listed: everything keyed by the old indices is dropped and
// late pictures of the old source become recognisable by the new open generation.
void PrepareSourceSwap(vrellcore::Engine& engine);

}  // namespace appwindow
