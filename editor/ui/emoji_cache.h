#pragma once
// The process-wide cache of rendered emoji, freed by the host at shutdown.
class EmojiCache {
 public:
  // Releases every bitmap and the cache.
  static void Free();
};
