#pragma once
// Slideshow state, its music, and the batch conversion's stop, as the start-up and the
// shutdown need them before the output subsystem is built.

#include <string>
#include <vector>

struct AppContext;

struct Slideshow {
  bool running = false;
  bool transitionRunning = false;
  unsigned transitionStart = 0;  // tick count at the transition's start
  void* outgoingBitmap = nullptr;
  // Stops the slideshow and its timers; no slideshow can run yet.
  static void Stop(AppContext&) {}
  // Timer 120; no slideshow can run yet, so the timer stops.
  static void Tick(AppContext& ctx);
};

struct SlideshowMusic {
  bool playing = false;
  std::vector<std::wstring> tracks;
  size_t current = 0;
  bool fixedTrack = false;
  // Plays a track; there is no audio output yet, so nothing plays.
  static bool PlayTrack(AppContext&, size_t) { return false; }
};

namespace convertdialog {
// Stops a running batch conversion and joins its worker; no batch can run yet.
inline void StopAndJoinBatch() {}
}  // namespace convertdialog
