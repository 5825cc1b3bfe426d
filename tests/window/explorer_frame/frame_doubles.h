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

struct Control {
  unsigned code;
  std::intptr_t arg;
};

struct Record {
  bool chrome = false;  // the chrome counts as made, with these band heights
  int mainBand = 0, navBand = 0, statusBar = 0;
  std::vector<std::wstring> statusToasts;
  std::vector<std::chrono::steady_clock::time_point> toastEnds;  // timer 154 of the frame
  std::vector<Key> listKeys;
  std::vector<Control> testControls;
};

Record& Get();

}  // namespace framedoubles
