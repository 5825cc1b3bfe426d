#pragma once
// What the frame handed the recording chrome and pane of this suite.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace framedoubles {

struct Key {
  unsigned vk;
  unsigned mods;
  std::string from;
};

struct Record {
  std::vector<std::chrono::steady_clock::time_point> toastEnds;  // timer 154 of the frame
  std::vector<Key> listKeys;
};

Record& Get();

}  // namespace framedoubles
