#pragma once
// What the opening road (open, drain, publish, notices) remembers between its steps: what an
// open waits for and where it lands, the load-error page, the show bookkeeping of the last
// published picture, the held stage-1 trace, the notes of a re-listing, and the HDR upgrade's
// verification hold. One record in AppContext.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "viewer/foundation/navtrace.h"
#include "viewer/views/window_entries.h"

namespace window {

struct OpeningState {
  // Start-up facts: the remembered view mode comes back at the first listing; the command
  // line named pictures to open.
  bool restoreViewMode = false;
  bool hasCommandLinePaths = false;
  // Archive passwords given during the run, by archive path (wiped when the viewer ends).
  std::map<std::wstring, std::wstring> archivePasswords;
  bool anchorWait = false;       // the open waits for the listing to name its anchor's index
  bool listOpenPending = false;  // the first listing decides what a folder or list open shows
  std::wstring virtualAnchor;    // "archive::inner" entry to land on once the archive is listed
  views::OpenPosition openPosition = views::OpenPosition::AnchorOrResume;
  bool startOpenPending = false;  // the welcome text waits while a start-up open is pending
  struct GpsState {
    int index = -2;
    bool hasGps = false;
    double latitude = 0;
    double longitude = 0;
  } gpsState;
  std::wstring errorPagePath;  // the file the load-error page names; empty without a page
  std::uint32_t openHoldGeneration = 0;  // the open the drain's test hold last waited for
  bool stage1Shown = false;
  int lastShownIndex = -1;
  std::uint32_t shownOpenGeneration = 0;
  std::uint32_t failedOpenGeneration = 0;
  std::uint32_t seqAtShow = 0;
  double lastShowChangeMs = 0;
  struct LastPublish {
    std::uint64_t epoch = 0;
    const void* pixels = nullptr;
    int index = -1;
    std::uint32_t openGeneration = 0;
    std::uint32_t deviceGeneration = 0;
    bool stage1 = false;
    bool pinned = false;
  } lastPublish;
  std::uint32_t deviceRetrySeq = 0;
  std::wstring shownPathAfterRename;
  std::uint8_t boundaryReason = 0;  // 0 none, 1 a new open, 2 another file
  std::uint32_t boundaryOpenGeneration = 0;
  foundation::TraceRecord heldStage1Trace{};
  bool heldStage1TraceSet = false;
  struct ReenumNotes {
    std::vector<std::wstring> keptEntries;
    bool recursionChanged = false;
    std::wstring keptErrorPagePath;
  } reenumNotes;
  bool browserRefreshPending = false;  // a WM_APP+10 to the browser window is on its way
  // The verification hold of the late HDR upgrade (test hook), and an upgrade it holds back.
  bool hdrSplitHold = false;
  bool hdrSplitHeld = false;
};

}  // namespace window
