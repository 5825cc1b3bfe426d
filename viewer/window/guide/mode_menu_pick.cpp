// The mode menu's test pick: an armed pick consumes the menu that was about to show, dumps
// its items and names the command to run. Also the guide's icon folder and shortcut text.
#include <cstdio>
#include <string>

#include "core/base/perf_log.h"
#include "platform/text/text.h"
#include "platform/window/menu.h"
#include "viewer/foundation/keybind.h"
#include "viewer/foundation/lang.h"
#include "viewer/window/app_window.h"
#include "viewer/window/guide/mode_guide.h"

namespace window {

// Puts an armed test pick in place of a mode menu and supplies two strings for the guide. The pick
// is a command id kept in the shared guide state, where a negative value means that none is armed.
// The first call that brings a menu uses it up: it writes the items to a text file when one can be
// opened, destroys the menu and hands the id back. A true return therefore ends the caller's use
// of the handle, while a false return leaves the menu and the pick untouched.
std::wstring GuideIconFolder() { return foundation::ProgramIconsFolder() + L"/"; }

std::wstring ModeShortcutText() {
  std::wstring text;
  if (!foundation::MenuAccel(static_cast<int>(kModeSwitchCommand), text)) return {};
  return text;
}

bool TestPickFromMenu(HMENU menu, const char* source, POINT anchor, unsigned* pick) {
  GuideState& g = Guide();
  if (g.testPickId < 0 || !menu) return false;
  const int id = g.testPickId;
  // Disarmed before the file work, so one arming serves one menu even when no file can be opened.
  g.testPickId = -1;
  const std::wstring path = window::TestDumpPath(L"xq-uimode-modemenu.txt");
  FILE* f = path.empty() ? nullptr : std::fopen(plat::WideToUtf8(path).c_str(), "wb");
  if (f) {
    std::fputs("\xEF\xBB\xBF", f);
    std::fprintf(f, "source=%s\nanchor=%ld,%ld\npick=%d\n", source ? source : "", static_cast<long>(anchor.x),
                 static_cast<long>(anchor.y), id);
  }
  int items = 0;
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    wchar_t text[256] = {};
    MENUITEMINFOW mii{};
    mii.cbSize = sizeof mii;
    mii.fMask = MIIM_STATE | MIIM_ID | MIIM_FTYPE | MIIM_STRING;
    mii.dwTypeData = text;
    mii.cch = 255;
    if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &mii) || (mii.fType & MFT_SEPARATOR)) continue;
    ++items;
    // Items are counted even without a file, because the log line below reports the total;
    // separators never get this far.
    if (!f) continue;
    const std::wstring whole(text);
    const size_t tab = whole.find(L'\t');
    // "Grid\tG" splits into "Grid" and "G"; with no tab, find gives npos and substr keeps the
    // whole text as the label.
    const std::wstring label = whole.substr(0, tab);
    const std::wstring accel = tab == std::wstring::npos ? std::wstring() : whole.substr(tab + 1);
    const bool checked = (mii.fState & MFS_CHECKED) != 0;
    const bool enabled = (mii.fState & (MFS_GRAYED | MFS_DISABLED)) == 0;
    std::fprintf(f, "item=%u\t%s\t%s\t%d\t%d\n", mii.wID, plat::WideToUtf8(label).c_str(),
                 plat::WideToUtf8(accel).c_str(), checked ? 1 : 0, enabled ? 1 : 0);
  }
  if (f) {
    std::fprintf(f, "items=%d\n", items);
    std::fclose(f);
  }
  DestroyMenu(menu);
  if (pick) *pick = static_cast<unsigned>(id);
  perf::Log("uimode", "mode menu test-pick source=%s pick=%d items=%d", source ? source : "", id, items);
  return true;
}

}  // namespace window
