// The tooltip window: its tools are kept by the procedure; a tool that is a window shows its
// text as that window's widget tooltip, so Qt's own tooltip shows it on hover.
#include <QWidget>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window/common_controls.h"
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
};

struct TipState {
  std::vector<Tool> tools;
  int maxWidth = -1;
  HANDLE font = nullptr;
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

LRESULT TipProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  const auto* info = reinterpret_cast<const TOOLINFOW*>(lParam);
  switch (msg) {
    case TTM_ADDTOOLW:
    case TTM_UPDATETIPTEXTW: {
      if (!info) return FALSE;
      Tool shown;
      {
        std::lock_guard<std::mutex> lock(g_tipMutex);
        TipState& s = Tips()[hwnd];
        Tool* t = Find(s, *info);
        if (!t) {
          if (msg == TTM_UPDATETIPTEXTW) return 0;
          s.tools.push_back(Tool{info->uFlags, info->hwnd, info->uId, {}});
          t = &s.tools.back();
        }
        t->text = info->lpszText ? info->lpszText : L"";
        shown = *t;
      }
      ShowOn(shown);
      return TRUE;
    }
    case TTM_DELTOOLW: {
      if (!info) return 0;
      Tool gone;
      {
        std::lock_guard<std::mutex> lock(g_tipMutex);
        TipState& s = Tips()[hwnd];
        Tool* t = Find(s, *info);
        if (!t) return 0;
        gone = *t;
        s.tools.erase(s.tools.begin() + (t - s.tools.data()));
      }
      gone.text.clear();
      ShowOn(gone);
      return 0;
    }
    case TTM_GETTEXTW: {
      auto* query = reinterpret_cast<TOOLINFOW*>(lParam);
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
      // wParam is the buffer's length in characters; 0 means the old 80-character buffer.
      const std::size_t room = wParam ? static_cast<std::size_t>(wParam) : 80;
      const std::size_t n = std::min(text.size(), room - 1);
      std::copy_n(text.begin(), n, query->lpszText);
      query->lpszText[n] = L'\0';
      return static_cast<LRESULT>(n);
    }
    case TTM_GETTOOLCOUNT: {
      std::lock_guard<std::mutex> lock(g_tipMutex);
      return static_cast<LRESULT>(Tips()[hwnd].tools.size());
    }
    case TTM_SETMAXTIPWIDTH: {
      std::lock_guard<std::mutex> lock(g_tipMutex);
      TipState& s = Tips()[hwnd];
      const int before = s.maxWidth;
      s.maxWidth = static_cast<int>(lParam);
      return before;
    }
    case TTM_GETMAXTIPWIDTH: {
      std::lock_guard<std::mutex> lock(g_tipMutex);
      return Tips()[hwnd].maxWidth;
    }
    case WM_SETFONT: {
      std::lock_guard<std::mutex> lock(g_tipMutex);
      Tips()[hwnd].font = reinterpret_cast<HANDLE>(wParam);
      return 0;
    }
    case WM_GETFONT: {
      std::lock_guard<std::mutex> lock(g_tipMutex);
      return reinterpret_cast<LRESULT>(Tips()[hwnd].font);
    }
    case WM_NCDESTROY: {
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
      break;
    }
    default: break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

LRESULT TooltipControlProc(HWND h, UINT m, WPARAM w, LPARAM l) { return TipProc(h, m, w, l); }

}  // namespace plat::detail
