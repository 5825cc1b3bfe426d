#pragma once
// Slideshow state and its music, the batch conversion, print and the playlist manager, as the
// start-up, the shutdown and the commands call them.

#include <atomic>
#include <string>
#include <vector>

#include "platform/win/types.h"

struct AppContext;

// A downloaded music track of the slideshow, matched with the music folder's manifest.
struct MusicTrack {
  std::wstring path;
  std::wstring id;
  std::wstring title;
  std::wstring licence;
  std::wstring sourceHost;
};

// The one music download of the process: whether it runs, whether it should stop, and the
// window that hears its result (WM_APP+28: wParam 1 with lParam = skipped << 16 | downloaded,
// or wParam 0 with lParam = an error code, 0 when none).
struct MusicDownloadState {
  std::atomic<bool> running{false};
  std::atomic<bool> cancel{false};
  std::atomic<HWND> resultWindow{nullptr};
};
inline MusicDownloadState& MusicDownload() {
  static MusicDownloadState state;
  return state;
}
constexpr UINT kMsgMusicFetchDone = 0x8000 + 28;  // WM_APP+28

struct Slideshow {
  bool running = false;
  bool transitionRunning = false;
  unsigned transitionStart = 0;  // tick count at the transition's start
  void* outgoingBitmap = nullptr;
  // Set by the list-maintenance commands when the current entry was removed while running.
  bool listChanged = false;
  // Keeps the position bookkeeping valid after the list was renumbered.
  static void OnListRenumbered(AppContext& ctx, int sequence, int fromIndex);
  // Stops the slideshow and its timers.
  static void Stop(AppContext& ctx);
  // Timer 120: the next picture of the running slideshow.
  static void Tick(AppContext& ctx);
  // Starts (with a non-empty list) or stops the slideshow.
  static void Toggle(AppContext& ctx);
  // Pauses or resumes the running slideshow.
  static void TogglePause(AppContext& ctx);
  // Stores SlideshowInterval (1..60 s).
  static void SetInterval(AppContext& ctx, int seconds);
  // Sets the interval and starts when stopped.
  static void StartWithInterval(AppContext& ctx, int seconds);
  // Keeps the outgoing picture for a transition effect; the publish calls it with the new
  // picture's list index just before that picture replaces the shown one.
  static void CaptureTransition(AppContext& ctx, int newIndex);
  // Recomputes the pan-and-zoom motion gate after its option changed.
  static int UpdateKenBurnsGate(AppContext& ctx, int reason);
};

struct SlideshowMusic {
  bool playing = false;
  std::vector<std::wstring> tracks;
  size_t current = 0;
  bool fixedTrack = false;
  // Plays a track; false when nothing plays.
  static bool PlayTrack(AppContext& ctx, size_t index);
  // Rescans the tracks and plays when SlideshowMusic is on; stops and closes the track.
  static void Start(AppContext& ctx);
  static void Stop();
  // The downloaded tracks of the music folder.
  static std::vector<MusicTrack> ScanTracks();
  // Thread body: downloads the manifest and the missing tracks, then clears the running flag
  // and, unless cancelled, posts the result to the registered window.
  static void FetchTracks();
};

namespace convertdialog {
// Stops a running batch conversion and joins its worker.
void StopAndJoinBatch();
// The modal batch-convert dialog seeded with the command target.
void Show(AppContext& ctx, const std::wstring& seedPath);
}  // namespace convertdialog

namespace printmgr {
void PrintCurrent(AppContext& ctx);
void PrintWholeList(AppContext& ctx);
}  // namespace printmgr

namespace wallpaper {
// Makes the file the desktop wallpaper; with allowShownFallback the picture on screen may serve
// when the path is empty or cannot be used. Reports its own failures.
void SetAsWallpaper(AppContext& ctx, const std::wstring& path, bool allowShownFallback);
}  // namespace wallpaper

namespace playlistmgr {
// Opens or focuses the playlist manager window; its window, null while closed.
void Open(AppContext& ctx);
void* WindowHandle();
// Reloads the manager's item list when the manager is open.
void RefreshItems();
}  // namespace playlistmgr
