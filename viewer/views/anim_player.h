#pragma once
// The animation player of the shown picture.
#include <cstdint>

#include "platform/win/types.h"

struct AnimPlayer {
  bool playing = false;
  std::uint32_t frameCount = 0;  // 0: no animation loaded
  // Stops playback and its timer 101 and empties the player.
  static void Stop(AnimPlayer& player, HWND hwnd);
};
