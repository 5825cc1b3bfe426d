#pragma once
// What the frame handed the recording chrome and pane of this suite.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace framedoubles {

struct Record {
  std::vector<std::chrono::steady_clock::time_point> toastEnds;  // timer 154 of the frame
};

Record& Get();

}  // namespace framedoubles
