#pragma once
// The pane following the viewer's file list: it stays where it is, moves to the viewer's
// location, or drops its location for an explicit list; and the moves through the history
// and to the parent location.
#include <cstddef>
#include <cstdint>
#include <string>

namespace app {
struct AppContext;
}  // namespace app
namespace filelist {
class FileList;
}  // namespace filelist

namespace explorer {

// How a change of the viewer's list is taken up.
enum class FollowMode { Stay, Relocated, Explicit };
// The mode for the pane at `loc` when the viewer's list shows `viewerLoc` (empty for an
// explicit list); `ownShellList` tells that the explicit list is the pane's own shell listing.
FollowMode DecideFollow(const std::wstring& loc, const std::wstring& viewerLoc, bool explicitList, bool ownShellList);

// The sizes of all the list's entries summed; `count` receives the number of entries.
std::uint64_t SumListBytes(filelist::FileList& list, size_t& count);

void GoBack(app::AppContext& ctx);
void GoForward(app::AppContext& ctx);

}  // namespace explorer
