// What the options pages share: the timing of the open, the drop-down and number helpers,
// the pages' dialog procedure and the extension-list normaliser.
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <string>
#include <vector>

#include "core/base/perf_log.h"
#include "platform/window/gdi.h"
#include "platform/window/window.h"
#include "viewer/foundation/relocalize.h"
#include "viewer/options/options_dialog.h"
#include "viewer/options/options_memory.h"

namespace options {

using foundation::DialogCtlColor;

// dispatchMs must come from the same clock, perf::NowMs, for the difference to mean anything.
double ElapsedMs(const OptionsMemory& memory) { return perf::NowMs() - memory.dispatchMs; }

// Counts processor time of the calling thread, so two readings can be compared only when taken on
// the same thread. 2 s and 500000000 ns give 2500.0; a failed call gives 0.0.
double ThreadCpuMs() {
  timespec ts{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) != 0) return 0.0;
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Adds the faults served without and with disk access for the whole process since its start, so a
// caller interested in one action needs the difference of two readings.
unsigned PageFaultCount() {
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  return static_cast<unsigned>(usage.ru_minflt + usage.ru_majflt);
}

unsigned UserObjectCount() { return static_cast<unsigned>(plat::LiveWindowCount()); }

int WidestTextWidth(HWND listView, const std::vector<std::wstring>& texts) {
  if (!listView || !IsWindow(listView)) return 0;
  HDC dc = GetDC(listView);
  if (!dc) return 0;
  HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageW(listView, WM_GETFONT, 0, 0));
  // A fresh DC carries the default font, so the list's own font is selected for measuring and the
  // old one put back before the release.
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  int widest = 0;
  for (const std::wstring& t : texts) {
    if (t.empty()) continue;
    SIZE size{};
    if (GetTextExtentPoint32W(dc, t.c_str(), static_cast<int>(t.size()), &size)) widest = std::max(widest, static_cast<int>(size.cx));
  }
  if (old) SelectObject(dc, old);
  ReleaseDC(listView, dc);
  const UINT dpi = GetDpiForWindow(listView);
  // Adds 20 pixels at 96 dpi, scaled to the window: 30 at 144 dpi. An empty list of texts
  // therefore still returns the padding, while 0 means there was no window or DC.
  return widest + 20 * static_cast<int>(dpi ? dpi : 96) / 96;
}

// The selection is read before the reset clears it and is restored by index, so the new texts must
// keep the order of the old ones.
void FillCombo(HWND combo, const std::vector<std::wstring>& texts) {
  if (!combo) return;
  const LRESULT selected = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  for (const std::wstring& t : texts) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
  if (selected >= 0) SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

int ComboSelection(HWND dialog, int id) {
  HWND combo = GetDlgItem(dialog, id);
  if (!combo) return -1;
  const LRESULT r = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  return r < 0 ? -1 : static_cast<int>(r);
}

void SelectCombo(HWND dialog, int id, int row) {
  if (HWND combo = GetDlgItem(dialog, id)) SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(row), 0);
}

// False means a missing field, an empty one or a character that is not a digit, and leaves `*out`
// alone. With bounds 1 to 100, " 250 " gives 100 and "-5" is refused. `lo` must not exceed `hi`.
bool ReadClampedNumber(HWND dialog, int id, unsigned lo, unsigned hi, unsigned* out) {
  HWND field = GetDlgItem(dialog, id);
  if (!field) return false;
  wchar_t text[64] = {};
  GetWindowTextW(field, text, 64);
  std::wstring_view digits(text);
  while (!digits.empty() && digits.front() == L' ') digits.remove_prefix(1);
  while (!digits.empty() && digits.back() == L' ') digits.remove_suffix(1);
  if (digits.empty()) return false;
  unsigned long long value = 0;
  for (wchar_t c : digits) {
    if (c < L'0' || c > L'9') return false;
    // Capping at each step keeps the next product within 64 bits, so a long run of digits ends at
    // the upper bound instead of wrapping round.
    value = std::min<unsigned long long>(value * 10 + static_cast<unsigned>(c - L'0'), 0xFFFFFFFFull);
  }
  *out = static_cast<unsigned>(std::clamp<unsigned long long>(value, lo, hi));
  return true;
}

INT_PTR PageDialogProc(HWND, UINT msg, WPARAM wParam, LPARAM) {
  // A null result tells the dialog manager to handle the message in its default way.
  return reinterpret_cast<INT_PTR>(DialogCtlColor(msg, reinterpret_cast<HDC>(wParam)));
}

// Gives lower-case items joined by semicolons, without dots or repeats and in order of first
// appearance: ".JPG, png;jpg" becomes "jpg;png". Null gives an empty list.
std::wstring NormalizeExtensionList(const wchar_t* text) {
  std::wstring result;
  if (!text) return result;
  std::vector<std::wstring> seen;
  std::wstring item;
  auto end = [&] {
    // Empty items come from neighbouring separators, such as the comma, space and dot in ", .png".
    // Items over 15 characters are dropped whole, not cut.
    if (!item.empty() && item.size() <= 15 && std::find(seen.begin(), seen.end(), item) == seen.end()) {
      seen.push_back(item);
      if (!result.empty()) result += L';';
      result += item;
    }
    item.clear();
  };
  for (const wchar_t* p = text; *p; ++p) {
    const wchar_t c = *p;
    // Characters that are neither letters, digits nor separators are skipped without ending the
    // item, so "*.jpg" gives "jpg" and "a-b" gives "ab".
    if ((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z')) item += c;
    else if (c >= L'A' && c <= L'Z') item += static_cast<wchar_t>(c - L'A' + L'a');
    else if (c == L'\t' || c == L' ' || c == L',' || c == L'.' || c == L';') end();
  }
  // The last item has no separator after it, so it is closed here.
  end();
  return result;
}

}  // namespace options
