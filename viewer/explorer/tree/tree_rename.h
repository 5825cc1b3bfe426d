#pragma once
// The folder tree's rename as the pane hands it on: an edit's end queued (path, new name,
// committed), carried out on the frame's timer 159 (CommitTreeRename).
#include <string>

namespace explorer {

void QueueTreeRename(const std::wstring& path, const std::wstring& newName, bool committed);

}  // namespace explorer
