// Recording stand-ins for the pane's entries that the frame calls, so that the suite can see
// what the frame hands them.
#include "tests/window/explorer_frame/frame_doubles.h"

#include "platform/window/messages.h"
#include "viewer/explorer/chrome/chrome_entries.h"
#include "viewer/explorer/pane/pane_entries.h"

namespace framedoubles {

Record& Get() {
  static Record r;
  return r;
}

}  // namespace framedoubles

namespace pex {
bool HandleListKey(AppContext&, unsigned vk, unsigned mods, const char* from) {
  framedoubles::Get().listKeys.push_back({vk, mods, from ? from : ""});
  return true;
}
// The pane's start, which its test control 20 runs in the list state, is recorded as that control.
void StartList(AppContext&) { framedoubles::Get().testControls.push_back({20, 0}); }
}  // namespace pex
