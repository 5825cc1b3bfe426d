// The scroll bars' state, kept per window and bar for the window's procedure to read back.
#include "platform/window/scroll_bar.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

namespace {

struct BarState {
  int min = 0;
  int max = 0;
  UINT page = 0;
  int pos = 0;
  int track = 0;
};

std::mutex& BarsMutex() {
  static std::mutex m;
  return m;
}
std::map<std::pair<HWND, int>, BarState>& Bars() {
  static std::map<std::pair<HWND, int>, BarState> bars;
  return bars;
}

bool KnownBar(HWND hwnd, int bar) { return hwnd && IsWindow(hwnd) && (bar == SB_HORZ || bar == SB_VERT); }

// The largest position: the range's end less the page, never below the start.
int MaxPos(const BarState& s) {
  const long long top = static_cast<long long>(s.max) - (s.page > 0 ? static_cast<long long>(s.page) - 1 : 0);
  return static_cast<int>(std::max<long long>(s.min, top));
}

}  // namespace

int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL /*redraw*/) {
  if (!info || !KnownBar(hwnd, bar)) return 0;
  std::lock_guard<std::mutex> lock(BarsMutex());
  BarState& s = Bars()[{hwnd, bar}];
  if (info->fMask & SIF_RANGE) {
    s.min = info->nMin;
    s.max = std::max(info->nMin, info->nMax);
  }
  if (info->fMask & SIF_PAGE) s.page = info->nPage;
  const unsigned long long length = static_cast<unsigned long long>(static_cast<long long>(s.max) - s.min) + 1;
  if (s.page > length) s.page = static_cast<UINT>(length);
  if (info->fMask & SIF_POS) s.pos = info->nPos;
  s.pos = std::clamp(s.pos, s.min, MaxPos(s));
  s.track = s.pos;
  return s.pos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info) {
  if (!info || !KnownBar(hwnd, bar)) return FALSE;
  std::lock_guard<std::mutex> lock(BarsMutex());
  const auto it = Bars().find({hwnd, bar});
  const BarState s = it == Bars().end() ? BarState{} : it->second;
  if (info->fMask & SIF_RANGE) {
    info->nMin = s.min;
    info->nMax = s.max;
  }
  if (info->fMask & SIF_PAGE) info->nPage = s.page;
  if (info->fMask & SIF_POS) info->nPos = s.pos;
  if (info->fMask & SIF_TRACKPOS) info->nTrackPos = s.track;
  return TRUE;
}

namespace plat {
bool ScrollBarShown(HWND hwnd, int bar) {
  if (!KnownBar(hwnd, bar)) return false;
  std::lock_guard<std::mutex> lock(BarsMutex());
  const auto it = Bars().find({hwnd, bar});
  if (it == Bars().end()) return false;
  const BarState& s = it->second;
  return s.page > 0 && static_cast<long long>(s.max) - s.min + 1 > static_cast<long long>(s.page);
}
}  // namespace plat
