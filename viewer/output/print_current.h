#pragma once
// Printing the shown image: the file the user means, a full-resolution upright decode of it
// that leaves the display alone, the print dialog and the job.
#include <string>

#include "core/decode/image_data.h"

namespace app {
struct AppContext;
}  // namespace app

namespace output::printmgr {

void PrintCurrent(app::AppContext& ctx);

// What the decode worker fills; the UI thread reads it after the worker has ended.
struct IndependentDecodeBlock {
  bool ok = false;
  std::wstring path;
  vrellcore::ImageData image;    // upright
  vrellcore::ImageData preview;  // at most 1024 pixels on its longer side
  vrellcore::DecodeStats stats;
  int listIndex = -1;
};
// The worker's body: the file decoded whole, without colour conversion, turned upright.
void IndependentDecode(IndependentDecodeBlock& block);

// A path for the log: its last 144 UTF-16 units after "..." when longer (one unit fewer when
// the cut would split a surrogate pair), else whole; `prefix` gets "..." or "".
std::wstring ShortPathForLog(const std::wstring& path, const char*& prefix);

}  // namespace output::printmgr
