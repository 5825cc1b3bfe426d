#pragma once
// Slideshow state, its music, and the batch conversion's stop, as the start-up and the
// shutdown need them before the output subsystem is built.

struct Slideshow {
  bool running = false;
  bool transitionRunning = false;
};

struct SlideshowMusic {
  bool playing = false;
};

namespace convertdialog {
// Stops a running batch conversion and joins its worker; no batch can run yet.
inline void StopAndJoinBatch() {}
}  // namespace convertdialog
