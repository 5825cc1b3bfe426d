/*
 * Starts the work on a second thread and pumps the caller's queue until an atomic flag says the
 * work has returned. Each message passes IsDroppedDuringModalWait before dispatch. The worker sets
 * the flag first and posts WM_NULL second, so the woken loop finds it set.
 */
#include "platform/window/modal_wait.h"

#include <atomic>
#include <memory>
#include <system_error>
#include <thread>

namespace plat {

bool IsDroppedDuringModalWait(const MSG& msg, const std::vector<HWND>& guarded) {
  // The mask clears the low four bits, so a wParam of 0xF063 still counts as SC_CLOSE (0xF060).
  const bool closing = msg.message == WM_CLOSE || (msg.message >= 0x100 && msg.message <= 0x109) ||
                       (msg.message == WM_SYSCOMMAND && (msg.wParam & 0xFFF0) == SC_CLOSE);
  if (!closing || !msg.hwnd) return false;
  for (HWND w : guarded)
    if (w && (msg.hwnd == w || IsChild(w, msg.hwnd))) return true;
  return false;
}

bool RunWorkPumping(const std::function<void()>& work, const std::vector<HWND>& guarded) {
  const DWORD uiThread = GetCurrentThreadId();
  auto ended = std::make_shared<std::atomic<bool>>(false);
  std::thread worker;
  try {
    worker = std::thread([work, ended, uiThread] {
      work();
      ended->store(true);
      PostThreadMessageW(uiThread, WM_NULL, 0, 0);  // wakes the wait below
    });
  } catch (const std::system_error&) {
    return false;
  }
  // Destroying a joinable std::thread terminates the program, so this joins it if a dispatched
  // message throws out of the loop.
  struct Joiner {
    std::thread& t;
    ~Joiner() {
      if (t.joinable()) t.join();
    }
  } joiner{worker};
  bool quit = false;
  int quitCode = 0;
  MSG msg{};
  while (!ended->load()) {
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (!ended->load()) WaitMessage();
      continue;
    }
    if (msg.message == WM_QUIT) {
      quit = true;
      quitCode = static_cast<int>(msg.wParam);
      continue;
    }
    if (IsDroppedDuringModalWait(msg, guarded)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  worker.join();
  if (quit) PostQuitMessage(quitCode);
  return true;
}

}  // namespace plat
