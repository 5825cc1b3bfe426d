#pragma once
// Recording stand-ins of the subsystems the main window calls: each records its calls in
// Calls() and answers what the test set there (by default what the weak definition answers).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "viewer/metadata/exif_info.h"

namespace hooktest {

struct Calls {
  // zoomupgrade
  bool displayUpscale = false;
  float upscale = 1.0f;
  bool shownIsReduced = false;
  const char* refusal = nullptr;
  std::vector<std::string> skips;  // "reason loupe=%d"
  // engine
  std::vector<unsigned> fullRequests;
  std::vector<std::pair<int, std::uint32_t>> rememberedSizes;  // index, width
  // views and panels
  std::vector<std::string> dual;    // "refresh:<why>", "ensure", "release-hold"
  std::vector<std::string> quad;    // "release", "next"
  std::vector<std::string> panel;   // "backfill:<i>", "full:<i>", "update"
  // title bar, gain-map writer
  std::vector<std::wstring> uhdrWrites;
};

Calls& C();
void Reset();

}  // namespace hooktest
