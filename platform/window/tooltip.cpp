// The tooltip window: its tools are kept by the procedure; a tool that is a window shows its
// text as that window's widget tooltip, so Qt's own tooltip shows it on hover; a tool that is a
// rectangle of its owner shows its text as Qt's tooltip when its owner relays the pointer into it.
#include <QCursor>
#include <QToolTip>
#include <QWidget>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window/common_controls.h"
#include "platform/window/toolbar.h"  // NMTTDISPINFOW, TTN_GETDISPINFOW
#include "platform/window/dialog_core.h"
#include "platform/window/dialog_owner.h"
#include "platform/window/window_core.h"

namespace plat::detail {
namespace {

struct Tool {
  UINT flags = 0;
  HWND owner = nullptr;
  UINT_PTR id = 0;
  std::wstring text;
  RECT rect{};
  bool callback = false;  // the owner gives the text when it is shown
};

struct TipState {
  std::vector<Tool> tools;
  int maxWidth = -1;
  HANDLE font = nullptr;
  bool active = true;
  bool hasCurrent = false;  // a rectangle tool is under the relayed pointer
  HWND currentOwner = nullptr;
  UINT_PTR currentId = 0;
  bool visible = false;
  std::wstring shown;
};

std::mutex g_tipMutex;
std::map<HWND, TipState>& Tips() {
  static auto* tips = new std::map<HWND, TipState>();
  return *tips;
}

QString ToQ(const std::wstring& s) { return QString::fromStdU32String(std::u32string(s.begin(), s.end())); }

// The tool's window shows the text (none for an empty one).
void ShowOn(const Tool& tool) {
  if (!(tool.flags & TTF_IDISHWND)) return;
  const HWND target = reinterpret_cast<HWND>(tool.id);
  if (QWidget* w = IsWindow(target) ? WidgetOf(target) : nullptr) w->setToolTip(ToQ(tool.text));
}

Tool* Find(TipState& s, const TOOLINFOW& info) {
  for (Tool& t : s.tools)
    if (t.owner == info.hwnd && t.id == info.uId) return &t;
  return nullptr;
}

bool InRect(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// The text of a tool as it is to be shown: its own, or the owner's answer to TTN_GETDISPINFOW.
std::wstring TextOf(HWND tooltip, const Tool& tool) {
  if (!tool.callback) return tool.text;
  if (!tool.owner || !IsWindow(tool.owner)) return {};
  NMTTDISPINFOW info{};
  info.hdr.hwndFrom = tooltip;
  info.hdr.idFrom = tool.id;
  info.hdr.code = TTN_GETDISPINFOW;
  info.lParam = 0;
  SendMessageW(tool.owner, WM_NOTIFY, static_cast<WPARAM>(tool.id), reinterpret_cast<LPARAM>(&info));
  if (info.lpszText && info.lpszText != LPSTR_TEXTCALLBACKW) return info.lpszText;
  return std::wstring(info.szText, std::char_traits<wchar_t>::length(info.szText));
}

void Hide(HWND hwnd) {
  bool was = false;
  {
    std::lock_guard<std::mutex> lock(g_tipMutex);
    TipState& s = Tips()[hwnd];
    was = s.visible;
    s.visible = false;
    s.shown.clear();
  }
  if (was) QToolTip::hideText();
}

// Shows the current tool's text (asked afresh); nothing without a current tool or while inactive.
void ShowCurrent(HWND hwnd) {
  Tool tool;
  {
    std::lock_guard<std::mutex> lock(g_tipMutex);
    TipState& s = Tips()[hwnd];
    if (!s.active || !s.hasCurrent) return;
    bool found = false;
    for (const Tool& t : s.tools)
      if (t.owner == s.currentOwner && t.id == s.currentId) tool = t, found = true;
    if (!found) return;
  }
  const std::wstring text = TextOf(hwnd, tool);
  {
    std::lock_guard<std::mutex> lock(g_tipMutex);
    TipState& s = Tips()[hwnd];
    s.visible = !text.empty();
    s.shown = text;
  }
  if (text.empty()) {
    QToolTip::hideText();
    return;
  }
  QToolTip::showText(QCursor::pos(), ToQ(text));
}

// A mouse message of a tool's owner: the pointer's move into a rectangle tool shows it, out of
// every one or a press hides it.
void Relay(HWND hwnd, const MSG& m) {
  const bool move = m.message == WM_MOUSEMOVE;
  const bool press = m.message == WM_LBUTTONDOWN || m.message == WM_RBUTTONDOWN || m.message == WM_MBUTTONDOWN;
  if (m.message == WM_MOUSELEAVE) {
    // The pointer left the owner: none of its tools is under it any more.
    {
      std::lock_guard<std::mutex> lock(g_tipMutex);
      TipState& s = Tips()[hwnd];
      if (s.hasCurrent && s.currentOwner == m.hwnd) s.hasCurrent = false;
    }
    Hide(hwnd);
    return;
  }
  if (!move && !press) return;
  if (press) {
    Hide(hwnd);
    return;
  }
  const POINT p{static_cast<short>(LOWORD(static_cast<std::uintptr_t>(m.lParam))),
                static_cast<short>(HIWORD(static_cast<std::uintptr_t>(m.lParam)))};
  bool entered = false, left = false;
  {
    std::lock_guard<std::mutex> lock(g_tipMutex);
    TipState& s = Tips()[hwnd];
    if (!s.active) return;
    const Tool* under = nullptr;
    for (const Tool& t : s.tools)
      if (!(t.flags & TTF_IDISHWND) && t.owner == m.hwnd && InRect(t.rect, p)) under = &t;
    if (under) {
      entered = !s.hasCurrent || s.currentOwner != under->owner || s.currentId != under->id;
      s.hasCurrent = true;
      s.currentOwner = under->owner;
      s.currentId = under->id;
    } else if (s.hasCurrent && s.currentOwner == m.hwnd) {
      s.hasCurrent = false;
      left = true;
    }
  }
  if (entered) ShowCurrent(hwnd);
  if (left) Hide(hwnd);
}

template <class Fn>
auto WithTip(HWND hwnd, Fn fn) {
  std::lock_guard<std::mutex> lock(g_tipMutex);
  return fn(Tips()[hwnd]);
}

// TTM_ADDTOOLW adds the tool or retexts the one it names; TTM_UPDATETIPTEXTW only retexts.
// The text is then shown on the tool's window.
LRESULT PutTool(HWND hwnd, UINT msg, const TOOLINFOW* info) {
  if (!info) return FALSE;
  Tool shown;
  {
    std::lock_guard<std::mutex> lock(g_tipMutex);
    TipState& s = Tips()[hwnd];
    Tool* t = Find(s, *info);
    if (!t) {
      if (msg == TTM_UPDATETIPTEXTW) return 0;
      s.tools.push_back(Tool{info->uFlags, info->hwnd, info->uId, {}, info->rect, false});
      t = &s.tools.back();
    }
    t->callback = info->lpszText == LPSTR_TEXTCALLBACKW;
    t->text = (info->lpszText && !t->callback) ? info->lpszText : L"";
    shown = *t;
  }
  ShowOn(shown);
  return TRUE;
}

LRESULT SetToolRect(HWND hwnd, const TOOLINFOW* info) {
  if (!info) return 0;
  std::lock_guard<std::mutex> lock(g_tipMutex);
  if (Tool* t = Find(Tips()[hwnd], *info)) t->rect = info->rect;
  return 0;
}

// Deactivated, no tool is current and the shown text goes.
LRESULT Activate(HWND hwnd, bool on) {
  WithTip(hwnd, [on](TipState& s) {
    s.active = on;
    if (!s.active) s.hasCurrent = false;
    return 0;
  });
  if (!on) Hide(hwnd);
  return 0;
}

// A shown text is asked afresh of its tool.
LRESULT UpdateShown(HWND hwnd) {
  const bool visible = WithTip(hwnd, [](TipState& s) { return s.visible; });
  if (visible) ShowCurrent(hwnd);
  return 0;
}

LRESULT CurrentTool(HWND hwnd, TOOLINFOW* out) {
  std::lock_guard<std::mutex> lock(g_tipMutex);
  TipState& s = Tips()[hwnd];
  if (!s.hasCurrent) return FALSE;
  for (const Tool& t : s.tools) {
    if (t.owner != s.currentOwner || t.id != s.currentId) continue;
    if (out) {
      out->uFlags = t.flags;
      out->hwnd = t.owner;
      out->uId = t.id;
      out->rect = t.rect;
    }
    return TRUE;
  }
  return FALSE;
}

// The tool goes, and its window shows no text of it any more.
LRESULT DeleteTool(HWND hwnd, const TOOLINFOW* info) {
  if (!info) return 0;
  Tool gone;
  {
    std::lock_guard<std::mutex> lock(g_tipMutex);
    TipState& s = Tips()[hwnd];
    Tool* t = Find(s, *info);
    if (!t) return 0;
    gone = *t;
    if (s.hasCurrent && s.currentOwner == t->owner && s.currentId == t->id) s.hasCurrent = false;
    s.tools.erase(s.tools.begin() + (t - s.tools.data()));
  }
  gone.text.clear();
  ShowOn(gone);
  return 0;
}

// The tool's own text into the caller's buffer of `room` characters (0: the old 80-character
// buffer); its length there.
LRESULT ToolText(HWND hwnd, WPARAM room, TOOLINFOW* query) {
  if (!query || !query->lpszText) return 0;
  std::wstring text;
  {
    std::lock_guard<std::mutex> lock(g_tipMutex);
    Tool* t = Find(Tips()[hwnd], *query);
    if (!t) {
      query->lpszText[0] = L'\0';
      return 0;
    }
    text = t->text;
  }
  const std::size_t size = room ? static_cast<std::size_t>(room) : 80;
  const std::size_t n = std::min(text.size(), size - 1);
  std::copy_n(text.begin(), n, query->lpszText);
  query->lpszText[n] = L'\0';
  return static_cast<LRESULT>(n);
}

LRESULT SetMaxWidth(HWND hwnd, LPARAM width) {
  return WithTip(hwnd, [width](TipState& s) -> LRESULT {
    const int before = s.maxWidth;
    s.maxWidth = static_cast<int>(width);
    return before;
  });
}

// The tools' windows show no text of the tooltip once it is gone.
void ForgetTips(HWND hwnd) {
  Hide(hwnd);
  std::vector<Tool> tools;
  {
    std::lock_guard<std::mutex> lock(g_tipMutex);
    auto it = Tips().find(hwnd);
    if (it != Tips().end()) tools = std::move(it->second.tools);
    Tips().erase(hwnd);
  }
  for (Tool& t : tools) {
    t.text.clear();
    ShowOn(t);
  }
}

LRESULT TipProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  const auto* info = reinterpret_cast<const TOOLINFOW*>(lParam);
  switch (msg) {
    case TTM_ADDTOOLW:
    case TTM_UPDATETIPTEXTW: return PutTool(hwnd, msg, info);
    case TTM_NEWTOOLRECTW: return SetToolRect(hwnd, info);
    case TTM_ACTIVATE: return Activate(hwnd, wParam != 0);
    case TTM_RELAYEVENT:
      if (const auto* m = reinterpret_cast<const MSG*>(lParam)) Relay(hwnd, *m);
      return 0;
    case TTM_POP: Hide(hwnd); return 0;
    case TTM_POPUP: ShowCurrent(hwnd); return 0;
    case TTM_UPDATE: return UpdateShown(hwnd);
    case TTM_GETCURRENTTOOLW: return CurrentTool(hwnd, reinterpret_cast<TOOLINFOW*>(lParam));
    case TTM_DELTOOLW: return DeleteTool(hwnd, info);
    case TTM_GETTEXTW: return ToolText(hwnd, wParam, reinterpret_cast<TOOLINFOW*>(lParam));
    case TTM_GETTOOLCOUNT: return WithTip(hwnd, [](TipState& s) { return static_cast<LRESULT>(s.tools.size()); });
    case TTM_SETMAXTIPWIDTH: return SetMaxWidth(hwnd, lParam);
    case TTM_GETMAXTIPWIDTH: return WithTip(hwnd, [](TipState& s) -> LRESULT { return s.maxWidth; });
    case WM_SETFONT:
      WithTip(hwnd, [wParam](TipState& s) {
        s.font = reinterpret_cast<HANDLE>(wParam);
        return 0;
      });
      return 0;
    case WM_GETFONT: return WithTip(hwnd, [](TipState& s) { return reinterpret_cast<LRESULT>(s.font); });
    case WM_NCDESTROY: ForgetTips(hwnd); break;
    default: break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

LRESULT TooltipControlProc(HWND h, UINT m, WPARAM w, LPARAM l) { return TipProc(h, m, w, l); }

}  // namespace plat::detail

namespace plat {
std::wstring TooltipShownText(HWND tooltip) {
  std::lock_guard<std::mutex> lock(detail::g_tipMutex);
  const auto it = detail::Tips().find(tooltip);
  return it != detail::Tips().end() && it->second.visible ? it->second.shown : std::wstring();
}
}  // namespace plat
