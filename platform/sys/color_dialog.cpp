/*
 * Asks for a colour through QColorDialog, or takes it from a test hook, converting between
 * COLORREF and QColor on the way in and out. A request is first recorded under a mutex, so
 * LastColorDialog can report it from another thread; then the hook's answer is tried, and without
 * one the dialog runs modally. rgbResult changes only when a colour was chosen.
 */
#include "platform/sys/color_dialog.h"

#include <QColor>
#include <QColorDialog>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/sys/hooks.h"
#include "platform/window/gdi.h"
#include "platform/window/dialog_owner.h"

namespace {

std::mutex g_mutex;
plat::TestColorDialog g_last;

QColor FromColorRef(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
COLORREF ToColorRef(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

// "#RRGGBB" as a COLORREF; false for any other text.
bool ParseAnswer(const char* text, COLORREF* out) {
  if (!text || std::strlen(text) != 7 || text[0] != '#') return false;
  unsigned v = 0;
  for (int i = 1; i < 7; ++i) {
    const char c = text[i];
    const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return false;
    // Shifts in one hex digit, the most significant first: "#FF8000" ends as 0xFF8000, which
    // splits into red 255, green 128 and blue 0.
    v = v * 16 + static_cast<unsigned>(d);
  }
  *out = RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  return true;
}

}  // namespace

BOOL ChooseColorW(CHOOSECOLORW* cc) {
  if (!cc) return FALSE;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Recorded before rgbResult can be overwritten, so the initial colour kept is the caller's.
    g_last = plat::TestColorDialog{true, cc->rgbResult, cc->Flags};
  }
  if (plat::TestHooksOn()) {
    if (const char* answer = plat::HookText(plat::Hook::TestColorAnswer)) {
      COLORREF chosen = 0;
      if (!ParseAnswer(answer, &chosen)) return FALSE;  // "cancel", or a text that names no colour
      cc->rgbResult = chosen;
      return TRUE;
    }
  }
  QWidget* parent = cc->hwndOwner ? plat::detail::WidgetOf(cc->hwndOwner) : nullptr;
  if (cc->lpCustColors)
    for (int i = 0; i < 16; ++i) QColorDialog::setCustomColor(i, FromColorRef(cc->lpCustColors[i]));
  QColorDialog dialog((cc->Flags & CC_RGBINIT) ? FromColorRef(cc->rgbResult) : QColor(Qt::white),
                      parent ? parent->window() : nullptr);
  const bool ok = dialog.exec() == QDialog::Accepted;
  // Written back before the result is tested, so custom colours edited in a dialog that is then
  // cancelled still reach the caller.
  if (cc->lpCustColors)
    for (int i = 0; i < 16; ++i) cc->lpCustColors[i] = ToColorRef(QColorDialog::customColor(i));
  if (!ok) return FALSE;
  cc->rgbResult = ToColorRef(dialog.selectedColor());
  return TRUE;
}

namespace plat {
TestColorDialog LastColorDialog() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_last;
}
}  // namespace plat
