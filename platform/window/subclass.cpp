// Window subclasses: one thunk procedure per subclassed window walks its chain, newest first;
// each call's place in the chain is kept per thread, so a subclass that sends the window
// another message starts that one at the front again.
#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "platform/window/common_controls.h"
#include "platform/window/window_core.h"

namespace {

// A subclass is known by its procedure and id together; the data is handed back to the procedure
// with each call.
struct Entry {
  SUBCLASSPROC proc;
  UINT_PTR id;
  DWORD_PTR data;
};

struct Chain {
  WNDPROC original = nullptr;
  std::vector<Entry> entries;  // newest first
};

// One message on its way through one window's chain. It holds a copy of the entries, so a subclass
// added or removed meanwhile can't shift the indexes; next is where DefSubclassProc goes on.
struct Frame {
  HWND hwnd;
  std::vector<Entry> entries;
  WNDPROC original;
  std::size_t next;
};

std::mutex g_chainMutex;
std::map<HWND, Chain>& Chains() {
  static auto* chains = new std::map<HWND, Chain>();
  return *chains;
}
thread_local std::vector<Frame>* t_frames = nullptr;

std::vector<Frame>& Frames() {
  if (!t_frames) t_frames = new std::vector<Frame>();
  return *t_frames;
}

LRESULT RunFrom(std::size_t index, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Frame& f = Frames().back();
  if (index < f.entries.size()) {
    f.next = index + 1;
    // The entry is copied and f is not touched after the call: a nested message pushes a frame of
    // its own, which may move the vector's storage.
    const Entry e = f.entries[index];
    return e.proc(hwnd, msg, wParam, lParam, e.id, e.data);
  }
  f.next = f.entries.size();
  return f.original ? CallWindowProcW(f.original, hwnd, msg, wParam, lParam) : DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT SubclassThunk(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Frame frame{hwnd, {}, nullptr, 0};
  {
    std::lock_guard<std::mutex> lock(g_chainMutex);
    auto it = Chains().find(hwnd);
    if (it == Chains().end()) return DefWindowProcW(hwnd, msg, wParam, lParam);
    frame.entries = it->second.entries;
    frame.original = it->second.original;
  }
  // The lock covers only the copying. A subclass may set or remove subclasses or send messages
  // from inside its call, and one thread can't take g_chainMutex twice.
  Frames().push_back(std::move(frame));
  const LRESULT r = RunFrom(0, hwnd, msg, wParam, lParam);
  Frames().pop_back();
  // The chain goes only after it has run, so the subclasses can still look themselves up while
  // they handle this message.
  if (msg == WM_NCDESTROY) {
    std::lock_guard<std::mutex> lock(g_chainMutex);
    Chains().erase(hwnd);
  }
  return r;
}

}  // namespace

// Nothing is set up here; only the structure's size is checked.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) { return init && init->dwSize == sizeof *init; }

BOOL SetWindowSubclass(HWND hwnd, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR data) {
  if (!proc || !IsWindow(hwnd)) return FALSE;
  std::lock_guard<std::mutex> lock(g_chainMutex);
  Chain& chain = Chains()[hwnd];
  // The same procedure and id again only changes the data; the entry keeps its place in the chain.
  for (Entry& e : chain.entries)
    if (e.proc == proc && e.id == id) {
      e.data = data;
      return TRUE;
    }
  if (chain.entries.empty()) {
    const auto current = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC));
    if (current != &SubclassThunk) {
      chain.original = current;
      SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassThunk));
    }
  }
  chain.entries.insert(chain.entries.begin(), Entry{proc, id, data});
  return TRUE;
}

BOOL GetWindowSubclass(HWND hwnd, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR* data) {
  std::lock_guard<std::mutex> lock(g_chainMutex);
  auto it = Chains().find(hwnd);
  if (it == Chains().end()) return FALSE;
  for (const Entry& e : it->second.entries)
    if (e.proc == proc && e.id == id) {
      if (data) *data = e.data;
      return TRUE;
    }
  return FALSE;
}

BOOL RemoveWindowSubclass(HWND hwnd, SUBCLASSPROC proc, UINT_PTR id) {
  std::lock_guard<std::mutex> lock(g_chainMutex);
  auto it = Chains().find(hwnd);
  if (it == Chains().end()) return FALSE;
  auto& entries = it->second.entries;
  const auto e = std::find_if(entries.begin(), entries.end(), [&](const Entry& x) { return x.proc == proc && x.id == id; });
  if (e == entries.end()) return FALSE;
  entries.erase(e);
  // The last one gone: the window's own procedure comes back, unless another replaced the thunk.
  if (entries.empty() && IsWindow(hwnd) &&
      reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC)) == &SubclassThunk) {
    SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(it->second.original));
    // Erased only once the thunk is out of the window. Otherwise the empty chain stays, so a
    // message passed on to the thunk still finds the original procedure.
    Chains().erase(it);
  }
  return TRUE;
}

LRESULT DefSubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::vector<Frame>& frames = Frames();
  if (frames.empty() || frames.back().hwnd != hwnd) return DefWindowProcW(hwnd, msg, wParam, lParam);
  const std::size_t at = frames.back().next;
  const LRESULT r = RunFrom(at, hwnd, msg, wParam, lParam);
  // With B set after A, B runs with next at 1, and its call here runs A, which leaves next at 2.
  // Putting 1 back lets B call again and reach A once more.
  frames.back().next = at;
  return r;
}
