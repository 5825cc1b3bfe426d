#pragma once
// The animation player of the shown picture. The engine publishes frame 0 as a still
// picture and then an animation set; the player paces the frames with its own clock (a
// high-resolution waitable timer whose wait thread posts WM_TIMER 101, or SetTimer when
// that is unavailable), produces one device bitmap per shown frame (one bitmap reused in
// place while the device and size stay) and hands it to the main window. Everything but
// OnWaitSignalled runs on the UI thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/decode/anim_set.h"
#include "platform/gfx/bitmap.h"
#include "platform/sys/waitable_timer.h"
#include "platform/win/types.h"

namespace plat::gfx {
class DeviceContext;
}
namespace engine {
class Engine;
}
namespace app {
struct AppContext;
}  // namespace app

namespace views {

struct AnimDirtyRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct AnimPlayer {
  static constexpr UINT_PTR kTimerId = 101;
  // Delays of 10 ms or less play as this.
  static constexpr int kShortDelayMs = 100;
  // A due time further behind than this is given up rather than caught up.
  static constexpr double kResyncDebtMs = 250;
  static constexpr double kStreamPollMs = 15;

  vrellcore::AnimSet set;
  size_t frameCount = 0;  // 0: nothing loaded
  bool fullFrames = false;
  std::vector<uint8_t> canvas;  // resident-diff canvas, BGRA premultiplied, rows packed
  size_t composedFrame = 0;
  // The canvas under a frame whose disposal restores the previous picture, saved before
  // the frame was drawn (restoreFrame: that frame, or SIZE_MAX for none).
  std::vector<uint32_t> restoreRect;
  size_t restoreFrame = SIZE_MAX;
  AnimDirtyRect dirtyRect;
  bool wholeCanvasChanged = true;
  vrellcore::ImageData streamFrame;
  size_t currentFrame = 0;
  bool playing = false;
  bool pending = false;
  size_t pendingFrame = 0;
  plat::gfx::BitmapPtr bitmap;
  uint32_t bitmapGeneration = 0, bitmapWidth = 0, bitmapHeight = 0;
  double lastWaitLogMs = 0;
  double dueMs = 0;  // 0: not set
  HANDLE waitableTimer = nullptr;
  HANDLE waitRegistration = nullptr;
  HWND timerWindow = nullptr;
  bool timerFallback = false;  // for the life of the process once set
  double lapStartMs = 0, lastTickMs = 0, maxJitterMs = 0;
  int32_t loopTargetMs = 0;
  bool lapValid = false;
  float speed = 1.0f;
  // The clock in performance-counter milliseconds; perf::NowMs when empty (tests set it).
  std::function<double()> clock;

  AnimPlayer() = default;
  ~AnimPlayer();
  AnimPlayer(const AnimPlayer&) = delete;
  AnimPlayer& operator=(const AnimPlayer&) = delete;

  // The engine-event drain's entry on AnimationReady: takes the engine's set and plays it.
  bool Start(HWND hwnd, engine::Engine* engine, int uiIndex, bool acceptAnyIndex);
  // WM_TIMER 101: the next frame's bitmap (to be shown), or null.
  plat::gfx::BitmapPtr OnTimer(plat::gfx::DeviceContext* dc, HWND hwnd, unsigned deviceGeneration);
  // True when playing afterwards.
  bool TogglePause(HWND hwnd);
  plat::gfx::BitmapPtr Step(plat::gfx::DeviceContext* dc, HWND hwnd, unsigned deviceGeneration, int dir);
  plat::gfx::BitmapPtr Seek(plat::gfx::DeviceContext* dc, HWND hwnd, unsigned deviceGeneration, size_t frame);
  // Empties the player; a stream goes back to the engine (when given) to be released off
  // the UI thread. The speed factor and the timer fallback survive.
  void Stop(HWND hwnd, engine::Engine* engine);
  // Allocates the resident-diff canvas of the set and draws frame 0 on it; false when
  // the canvas cannot be allocated.
  bool BeginComposition();
  // Brings the resident-diff canvas to the frame.
  bool ComposeTo(size_t frame);
  void ArmTimer(HWND hwnd, double delayMs);
  void CancelHighResTimer();
  // The timer's wait thread: only posts WM_TIMER 101 to timerWindow.
  static void OnWaitSignalled(void* player, BOOLEAN timedOut);
  // The speed commands: 0.25..4; true when the factor changed.
  bool SetSpeed(HWND hwnd, float newSpeed);

  int EffectiveDelayMs(size_t frame) const;
  double ScheduledIntervalMs(size_t frame) const;
  double LoopDurationMs() const;
  plat::gfx::BitmapPtr FrameBitmap(plat::gfx::DeviceContext* dc, unsigned deviceGeneration, size_t frame);
  // Uploads a whole picture (rows image.stride bytes apart), or only `dirty` of it into a
  // bitmap of this device generation and size.
  plat::gfx::BitmapPtr UploadFrame(plat::gfx::DeviceContext* dc, unsigned deviceGeneration,
                                   const vrellcore::ImageData& image, const AnimDirtyRect* dirty);
  void NoteFrameShown(size_t previous, size_t shown);
  void SetPendingFrame(HWND hwnd, size_t frame);
  void LogStreamWait();

 private:
  double Now() const;
  const char* ModeName() const;
  // Cancels the waitable timer and kills the window timer 101.
  void HaltTimers(HWND hwnd);
  // After a frame was shown while playing: loop statistics, read-ahead, next due time.
  void ScheduleAfterShown(HWND hwnd, size_t previous, size_t shown);
  plat::gfx::BitmapPtr FetchOrPend(plat::gfx::DeviceContext* dc, HWND hwnd, unsigned deviceGeneration, size_t frame);
  void BlitFrame(size_t frame);
  void ClearFrame(size_t frame);
  // BlitFrame, after keeping what the frame covers when its disposal restores it.
  void DrawFrame(size_t frame);
  // The frame's disposal before the next frame: 2 clears its rectangle, 3 restores it.
  void DisposeFrame(size_t frame);
};

// The main window's side of a produced frame: shows the bitmap as the displayed picture
// for the current device generation and repaints.
void ShowAnimationFrame(app::AppContext& ctx, HWND hwnd, plat::gfx::BitmapPtr frameBitmap);

}  // namespace views
