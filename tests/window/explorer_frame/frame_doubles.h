#pragma once
// What the frame handed the recording pane of this suite.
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

struct Control {
  unsigned code;
  std::intptr_t arg;
};

struct Record {
  std::vector<Key> listKeys;
  std::vector<Control> testControls;
};

Record& Get();

}  // namespace framedoubles
