// The region tool, text layer and colour picker entries the commands call, off until the
// region subsystem is built: nothing is armed, recognised or picked.
#include <vector>

#include "viewer/foundation/app_context.h"
#include "viewer/region/region_tools.h"

namespace regionsearch {
[[gnu::weak]] int State(const AppContext&) { return 0; }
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
[[gnu::weak]] bool HandleMoveKey(AppContext&, unsigned, unsigned) { return false; }
[[gnu::weak]] bool IsNavKeyBlocked(unsigned) { return false; }
[[gnu::weak]] void OnBarButton(AppContext&, unsigned) {}
}  // namespace regionsearch

namespace textocr {
[[gnu::weak]] bool DismissLayerIfStale(AppContext&) { return false; }
[[gnu::weak]] int WordCount(AppContext&) { return 0; }
[[gnu::weak]] void Selection(AppContext&, int& first, int& last) { first = last = -1; }
[[gnu::weak]] void SetSelection(AppContext&, int, int) {}
[[gnu::weak]] bool CopyLines(AppContext&, unsigned, unsigned) { return false; }
[[gnu::weak]] void DismissLayer(AppContext&) {}
[[gnu::weak]] void RecognizeComicPage(AppContext&) {}
}  // namespace textocr

namespace colorpicker {
[[gnu::weak]] void Enter(AppContext&) {}
[[gnu::weak]] bool DismissIfStale(AppContext&) { return false; }
[[gnu::weak]] int SampleSize(AppContext&) { return 1; }
[[gnu::weak]] void SetSampleSize(AppContext&, int) {}
[[gnu::weak]] void SetPinned(AppContext&, bool) {}
[[gnu::weak]] void SamplePoint(AppContext&, int& x, int& y) { x = y = 0; }
[[gnu::weak]] void SetSamplePoint(AppContext&, int, int) {}
[[gnu::weak]] void ClampPosition(AppContext&) {}
}  // namespace colorpicker

namespace regionai {
// No key store: nothing is stored, read or cached.
[[gnu::weak]] bool ReadStoredKey(std::vector<std::uint8_t>&) { return false; }
[[gnu::weak]] bool SaveApiKey(const std::wstring&) { return false; }
[[gnu::weak]] std::wstring LoadApiKey() { return {}; }
[[gnu::weak]] void NoteKeyState(bool) {}
[[gnu::weak]] void ForgetKeyState() {}
}  // namespace regionai
