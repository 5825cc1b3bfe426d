// The region tool, text layer and colour picker entries the commands call, off until the
// region subsystem is built: nothing is armed, recognised or picked.
#include <vector>

#include "viewer/foundation/app_context.h"
#include "viewer/region/region_tools.h"

namespace regionsearch {
[[gnu::weak]] std::vector<ZoomStackEntry>& ZoomStack() {
  static std::vector<ZoomStackEntry> stack;
  return stack;
}
[[gnu::weak]] bool& ZoomAnimationRunning(AppContext&) {
  static bool running = false;
  return running;
}
[[gnu::weak]] void SettleZoom(AppContext&, bool) {}
[[gnu::weak]] void Enter(AppContext&) {}
}  // namespace regionsearch

namespace textocr {
[[gnu::weak]] void DismissLayer(AppContext&) {}
[[gnu::weak]] void RecognizeComicPage(AppContext&) {}
}  // namespace textocr

namespace colorpicker {
[[gnu::weak]] void Enter(AppContext&) {}
}  // namespace colorpicker

namespace regionai {
// No key store: nothing is stored, read or cached.
[[gnu::weak]] bool ReadStoredKey(std::vector<std::uint8_t>&) { return false; }
[[gnu::weak]] bool SaveApiKey(const std::wstring&) { return false; }
[[gnu::weak]] std::wstring LoadApiKey() { return {}; }
[[gnu::weak]] void NoteKeyState(bool) {}
[[gnu::weak]] void ForgetKeyState() {}
}  // namespace regionai
