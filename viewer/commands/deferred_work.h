#pragma once
// Work the commands leave to the main window's timers: a folder change to take in, adjacent
// moves queued while an open is under way, a re-listing and a re-sort held back until the
// window is free. One record in AppContext; the commands fill it, the timers carry it out.
#include <cstdint>
#include <string>

namespace commands {

struct DeferredWork {
  bool folderChangePending = false;
  std::uint32_t folderChangeGeneration = 0;
  struct AdjacentQueue {
    int count = 0;
    std::uint32_t openGeneration = 0;
    bool repeat = false;
  } adjacentQueue;
  struct DeferredReenum {
    bool pending = false;
    std::wstring keepPath;
    int recurse = 2;
    std::uint32_t openGeneration = 0;
  } deferredReenum;
  bool deferredResortPending = false;
};

}  // namespace commands
