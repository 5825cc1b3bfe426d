#pragma once
// What the engine tests share: JPEGs made with TurboJPEG, a file list filled by the test,
// a stand-in for the window that counts wake-ups and drains the ring, and log capture.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/log_capture.h"
#include "viewer/engine/engine.h"
#include "viewer/filelist/file_list.h"

namespace enginetest {

using Bytes = std::vector<std::uint8_t>;

Bytes MakeJpeg(int w, int h, int quality = 85);
// An 8-bit RGBA PNG written with zlib.
Bytes MakePng(int w, int h);
std::string WriteFile(const std::string& dir, const std::string& name, const Bytes& b);
std::wstring Wide(const std::string& s);

// Puts the paths into the list under its mutex as a finished listing would.
void FillList(filelist::FileList& list, const std::vector<std::string>& paths);

// The same with each entry's size as the file has it, as a real listing records it.
void FillListSized(filelist::FileList& list, const std::vector<std::string>& paths);

// A picture of w x h from a source of sw x sh, with pixels.
vrellcore::ImageData Picture(std::uint32_t w, std::uint32_t h, std::uint32_t sw, std::uint32_t sh);

// Plays the main window: the engine's wake callback lands here; Drain collects events.
class UiProbe {
 public:
  static void Wake(void* self);
  // Waits (bounded by a generous safety limit) until pred holds over all events drained so far.
  bool WaitFor(engine::Engine& engine, const std::function<bool(const std::vector<engine::EngineEvent>&)>& pred);
  void Drain(engine::Engine& engine);
  std::vector<engine::EngineEvent> events;
  std::atomic<int> wakes{0};

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
};

int CountKind(const std::vector<engine::EngineEvent>& events, engine::EngineEventKind kind);

using ::LogCapture;

}  // namespace enginetest
