#pragma once
// Slideshow state and its music, the batch conversion, print and the playlist manager, as the
// start-up, the shutdown and the commands call them.

#include <atomic>
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/gfx/device_context.h"
#include "platform/win/types.h"

namespace app {
struct AppContext;
}  // namespace app

namespace render {
struct KenBurnsPose;
}  // namespace render

namespace output {

// The slideshow: steps through the file list on an interval (timer 120), keeps the display
// awake while it runs, tells the user's own navigation from its steps, draws a progress bar,
// moves the picture slowly (the Ken Burns motion, live only at a plain fit) and fades or
// slides from the outgoing picture (timer 121). UI thread only; a member of AppContext.
struct Slideshow {
  bool running = false;
  bool paused = false;
  std::uint32_t intervalStart = 0;   // GetTickCount at the current interval's start
  std::uint32_t elapsedAtPause = 0;  // frozen part of the interval while paused
  std::int32_t lastShownIndex = -1;  // last index passed to CaptureTransition
  bool minimised = false;
  bool powerBlocked = false;  // the request that keeps the display awake is on
  // What the last check saw: the engine's navigation sequence, the open generation, the index.
  std::uint32_t sequenceSnapshot = 0;
  std::uint32_t openGenerationSnapshot = 0;
  std::int32_t indexSnapshot = -1;
  bool renumberNote = false;  // a renumbering hid a manual navigation
  // The outgoing picture of a running transition.
  plat::gfx::BitmapPtr captureBitmap;
  float captureWidth = 0, captureHeight = 0;
  std::uint32_t captureDeviceGeneration = 0;
  bool transitionActive = false;
  std::uint32_t transitionStart = 0;
  std::int32_t transitionEffect = 0;
  // The motion: one segment an interval, from one scale to another towards a diagonal.
  float kenBurnsFrom = 1.0f, kenBurnsTo = 1.0f;
  std::uint32_t kenBurnsFocalCounter = 0;
  std::uint32_t kenBurnsSegment = 0;
  double segmentStartMs = 0, segmentDurationMs = 0, frozenElapsedMs = 0;
  std::int32_t kenBurnsGate = -1;
  std::uint32_t pollPeriod = 30;
  // The paint's "kenburns pose" statistics.
  double poseLastLogMs = 0, poseLastFrameMs = 0, poseMaxGapMs = 0;
  std::uint32_t poseFrames = 0;
  // The outgoing picture's pose.
  float capturePoseScale = 1.0f, capturePoseX = 0, capturePoseY = 0;
  bool captureHasPose = false;

  // Starts a stopped slideshow (with a non-empty list) or stops a running one.
  static void Toggle(app::AppContext& ctx);
  // Stores SlideshowInterval (clamped to 1..60 s); restarts the interval while running.
  static void SetInterval(app::AppContext& ctx, int seconds);
  // Sets the interval and starts when stopped; SetInterval when running.
  static void StartWithInterval(app::AppContext& ctx, int seconds);
  static void TogglePause(app::AppContext& ctx);
  // The silent, complete stop of a viewer leaving the picture.
  static void Stop(app::AppContext& ctx);
  // The current index changed without a navigation (entries removed, the list re-sorted):
  // the engine's sequence and the index as they were before the change.
  static void OnListRenumbered(app::AppContext& ctx, std::uint32_t sequenceBefore, int previousIndex);
  // Timer 120.
  static void Tick(app::AppContext& ctx);
  static void Advance(app::AppContext& ctx);
  static void RestartInterval(app::AppContext& ctx, std::uint32_t tick, bool newSegment, const char* why);
  // After the picture, by the main window's paint.
  static void DrawProgressBar(app::AppContext& ctx);

  // The motion's gate: -1 off, 0 live, else the first reason that stops it.
  static std::int32_t ComputeKenBurnsGate(app::AppContext& ctx, bool ignoreVisibility);
  static std::int32_t UpdateKenBurnsGate(app::AppContext& ctx, bool ignoreVisibility);
  static void StartKenBurnsSegment(app::AppContext& ctx, const char* why);
  static double KenBurnsProgress(app::AppContext& ctx);
  static void ComputeKenBurnsPose(app::AppContext& ctx, render::KenBurnsPose& out);
  // The publish, just before the picture of newIndex replaces the shown one.
  static void CaptureTransition(app::AppContext& ctx, int newIndex);
  // Draws the running transition instead of the picture; false when there is none (any more).
  static bool DrawTransition(app::AppContext& ctx, plat::gfx::DeviceContext* dc, plat::gfx::SizeF imageSize,
                             const render::KenBurnsPose* incomingPose);
};

// Log names of the motion's gate ("?" outside -1..10).
const char* KenBurnsGateName(std::int32_t gate);

// A music track of the slideshow's folder.
struct MusicTrack {
  std::wstring path;
  std::wstring id;       // the manifest's "id", else the file name's stem
  std::wstring title;    // the manifest's "title", else the stem
  std::wstring license;  // the manifest's "license"
  std::wstring source;   // the host of the manifest's "sourceUrl"
};

// The fetch of the tracks, shared by its thread, the options page that starts it and the
// music's destructor. Held by shared pointer: a thread that outlives the exit's timed wait
// keeps it alive.
struct MusicFetchState {
  std::thread thread;
  std::atomic<bool> running{false};  // set by the starter, cleared by the thread at its end
  std::atomic<bool> cancel{false};
  std::atomic<bool> claimed{false};  // one fetch at a time: a second thread ends at once
  std::atomic<HWND> notifyWindow{nullptr};  // gets WM_APP+28 with the result
};

// The fetch's result, posted to the state's notify window: wParam 1 with lParam = skipped << 16
// | fetched, or wParam 0 with lParam = the manifest request's HTTP status or error, or 0.
constexpr UINT kMsgMusicFetchDone = 0x8000 + 28;  // WM_APP+28

// The built-in music server: none. XQ_MUSIC_BASE_URL names one.
inline constexpr const char* kDefaultMusicBaseUrl = "";

// Background music of the slideshow: the tracks of $XDG_DATA_HOME/Pellavo/music played one
// after the other (or one of them over and over) through MCI on a host thread of its own.
struct SlideshowMusic {
  std::vector<MusicTrack> tracks;  // the list taken at the last start
  size_t current = 0;
  bool fixedTrack = false;
  bool playing = false;
  std::thread hostThread;
  std::shared_ptr<std::atomic<bool>> hostDone;  // the host thread has left its loop
  HWND hostWindow = nullptr;

  SlideshowMusic();
  ~SlideshowMusic();
  SlideshowMusic(const SlideshowMusic&) = delete;
  SlideshowMusic& operator=(const SlideshowMusic&) = delete;

  static void Start(app::AppContext& ctx);
  static void Stop(app::AppContext& ctx);
  static bool PlayTrack(app::AppContext& ctx, const MusicTrack& track);

  static std::wstring TracksFolder();
  static std::vector<MusicTrack> ScanTracks();
  // False when the file cannot be opened; else out is the document, or discarded when the
  // text is not JSON.
  static bool ReadJsonFile(const std::wstring& path, nlohmann::json& out);
  static std::wstring ManifestBaseUrl();
  static int FetchThreadMain();
  static const nlohmann::json* FindCachedTrack(const nlohmann::json& cache, const std::string& id);
  static void KeepCachedTrack(const nlohmann::json& cache, const std::wstring& folder, nlohmann::json& kept,
                              const std::string& id);
  static bool ManifestHasTracks(const nlohmann::json& doc);
  static std::string StringField(const nlohmann::json& object, const char* key);
  static std::uint64_t NumberField(const nlohmann::json& object, const char* key);
  static std::wstring SourceHost(const std::wstring& url);
  static std::wstring LowerText(std::wstring text);
  static MusicFetchState& Fetch();
  static std::shared_ptr<MusicFetchState> FetchShared();
};

}  // namespace output

namespace output::convertdialog {
// Stops a running batch conversion and joins its worker.
void StopAndJoinBatch();
// The modal batch-convert dialog seeded with the command target; with PendingFiles not empty
// it works on that queue instead.
void Show(app::AppContext& ctx, const std::wstring& seedPath);
// The files the dialog is to work on, replaced by the browser before it opens or refreshes it.
std::vector<std::wstring>& PendingFiles();
// The dialog's window while it is open, else null; whether a conversion batch runs.
HWND OpenWindow();
bool IsRunning();
// On the open dialog: refill its file list from the queue, read its controls into its options,
// show the first file's sample output name, show a file in its preview.
void RefreshFileList(HWND dialog);
void ReadOptions(HWND dialog);
void UpdateSampleName(HWND dialog);
void UpdatePreview(HWND dialog, const std::wstring& path);
}  // namespace output::convertdialog

namespace output::printmgr {
void PrintCurrent(app::AppContext& ctx);
void PrintWholeList(app::AppContext& ctx);
// True while a multi-image print run is active and its job is running.
bool IsPrintJobRunning();
}  // namespace output::printmgr

namespace output::wallpaper {
// Makes the file the desktop wallpaper; with allowShownFallback the picture on screen may serve
// when the path is empty or cannot be used. Reports its own failures.
void SetAsWallpaper(app::AppContext& ctx, const std::wstring& path, bool allowShownFallback);
}  // namespace output::wallpaper

struct MSG;

namespace output::playlistmgr {
// Opens or focuses the playlist manager window; its window, null while closed.
void Open(app::AppContext& ctx);
void* WindowHandle();
// Reloads the manager's lists and entries when the manager is open, keeping the current list
// and the selected entries.
void RefreshItems();
// The process loop's turn for the manager: Escape closes it, Return reaches its items view,
// every other message of the manager or its controls goes through its dialog keys first. True
// when the message was taken.
bool TakesLoopMessage(MSG& msg);
}  // namespace output::playlistmgr
