#pragma once
// The explorer frame in its list state over a folder of small pictures, as the benchmarks of the
// frame's chrome and dumps start it.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "bench/support/gradient_jpeg.h"
#include "bench/support/main_window.h"
#include "bench/support/numbered_files.h"
#include "viewer/app/app_context.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/explorer/frame/frame_state.h"

namespace benchsupport {

// `entries` 64 × 48 pictures written to dir/pictures, the main window opened on them at
// 1280 × 800 (recent files off), and the explorer frame attached in its list state at
// 1920 × 1080. Returns the main window; null when the window, the listing or the attach fails.
inline HWND OpenListFrameOnPictures(app::AppContext& ctx, const std::string& dir, int entries) {
  const std::string folder = dir + "/pictures";
  mkdir(folder.c_str(), 0700);
  const std::vector<std::string> files = WriteNumberedCopies(folder, entries, GradientJpeg(64, 48));
  ctx.settings.values.RecentFilesEnabled = false;
  HWND hwnd = OpenMainWindowOnFolder(ctx, 1280, 800, files.front(), entries);
  if (!hwnd || !explorer::Attach(ctx, 0, true, views::UiState::List)) return nullptr;
  SetWindowPos(explorer::Frame().frameWindow, nullptr, 0, 0, 1920, 1080, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  return hwnd;
}

}  // namespace benchsupport
