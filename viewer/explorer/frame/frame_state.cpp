/*
 * Keeps the process's single FrameState in a function-local static, built on the first Frame()
 * call together with its parts, and offers small helpers on placements and the folder tree.
 */
#include "viewer/explorer/frame/frame_state.h"

#include "viewer/explorer/frame/explorer_parts.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/tree/folder_tree.h"

using app::AppContext;

namespace explorer {

FrameState& Frame() {
  static FrameState state{.parts = std::make_unique<Explorer>()};
  return state;
}

Explorer& Parts() { return *Frame().parts; }

bool RestoresMaximized(const WINDOWPLACEMENT& wp) {
  return wp.showCmd == SW_SHOWMAXIMIZED ||
         (wp.showCmd == SW_SHOWMINIMIZED && (wp.flags & WPF_RESTORETOMAXIMIZED) != 0);
}

void LoadFolderTreeOnce(AppContext& ctx) {
  bool& loaded = Frame().folderTreeLoaded;
  if (loaded) return;
  // Set before the load, so a call made during it returns at once.
  loaded = true;
  (void)ctx;
  explorer::FolderTree().LoadRoot();
}

}  // namespace explorer
