#pragma once
// Where the viewer is: the current entry of the list, the open document, the random order, the
// open under way and its generation, the playlist shown, the mini title's path, the reading
// positions of the current source, the adjacent move and when its question was last refused,
// and the navigation-trace record waiting for its picture. One record in AppContext: the
// commands move it, the window's opening road and the views follow it.
#include <cstdint>
#include <string>

#include "platform/win/types.h"
#include "viewer/filelist/random_order.h"
#include "viewer/foundation/navtrace.h"

namespace commands {

struct NavigationState {
  int currentIndex = -1;
  std::wstring docPath;
  filelist::RandomOrder randomOrder;
  // Open state of the main window.
  bool openInFlight = false;
  bool playlistActive = false;
  std::wstring playlistName;
  std::wstring miniTitlePath;
  // Reading positions of the current source.
  std::wstring resumeContainer;
  std::uint32_t openGeneration = 0;
  std::wstring pendingResumePath;
  int lastSavedResumeIndex = -1;
  int resumeDwellIndex = -2;
  // An adjacent move started at the end of the list is under way (cleared when the new list
  // is published), and when the ask dialog was last answered "No" (GetTickCount, 0 none).
  bool adjacentMove = false;
  DWORD lastBoundaryRefusalTick = 0;
  // When the refused browse from a temporary copy last wrote its line (perf::NowMs).
  double tempCopyNoticeLogMs = -1e18;
  // The pending navigation-trace record.
  foundation::TraceRecord pendingTrace{};
  bool pendingTraceSet = false;
};

}  // namespace commands
