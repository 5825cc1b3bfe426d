#pragma once
// Key presses: the chain of consumers, the fixed keys, the binding table, and the pacing of
// held navigation keys so that every picture is on screen before the next step.
namespace app {
struct AppContext;
}  // namespace app

namespace commands {

bool RunKeyCommand(app::AppContext& ctx, unsigned commandId, unsigned vk);
// The end-of-list card is up with a neighbour to offer and no other mode owns the arrow keys
// and Enter: the keys drive the card (and its hint says so).
bool BoundaryPromptTakesKeys(app::AppContext& ctx);
// True when the press must be swallowed so that the current picture stays on screen.
bool PaceHeldNavigation(app::AppContext& ctx, int dir, int keyValue);

struct PaceSample {
  double timeMs = 0;
  int progress = 0;
};
struct PaceState {
  double lastPressMs = -1;
  int lastKey = 0;
  bool lastWasRepeat = false;
  int burstDir = 0;
  int burstCounter = 0;
  double keyIntervalMs = 0;  // smoothed auto-repeat interval, 0 until measured
  double tauMs = 0;          // time per shown picture, 0 until measured
  PaceSample ring[64];
  int ringWrite = 0;
  int ringFill = 0;
};
// The pacing record AppContext holds (answered in viewer/app/commands_host.cpp).
PaceState& KeyPaceState(app::AppContext& ctx);
void UpdatePaceEstimate(PaceState& pace, double nowMs);

}  // namespace commands

