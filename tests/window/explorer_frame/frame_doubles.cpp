// Recording stand-ins for the chrome's and the pane's entries that the frame calls, so that the
// suite can see what the frame hands them and give the frame bands and a status bar.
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

namespace explorerframe {
bool HandleChromeMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM, LRESULT* out) {
  // The status toast's end is the chrome's timer: its arrival is recorded and it is stopped.
  if (msg != WM_TIMER || wParam != 154) return false;
  KillTimer(hwnd, 154);
  framedoubles::Get().toastEnds.push_back(std::chrono::steady_clock::now());
  *out = 0;
  return true;
}
}  // namespace explorerframe
