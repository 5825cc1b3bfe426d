/*
 * Moves a save off the calling thread and keeps that thread's message queue running until the save
 * ends. Classify decides the fate of each message RunSaveJob takes from the queue: handled at
 * once, thrown away, or held back and posted again after the worker is joined. Worker and wait
 * share one atomic flag, which the worker sets before it posts the message that wakes the wait.
 * SystemErrorText stands apart and turns an error code into text to show.
 */
#include "editor/ui/output/save_job.h"

#include <atomic>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "editor/base/editor_lang.h"
#include "editor/base/editor_log.h"
#include "editor/document/image_writer.h"
#include "editor/ui/editor_window.h"

namespace editorsave {

PumpAction Classify(const MSG& msg) {
  const UINT m = msg.message;
  if (m == WM_QUIT) return PumpAction::Quit;
  if (m == kMsgTestCommand) return PumpAction::Keep;
  // A message in none of these ranges is dispatched: WM_PAINT (0x000F) matches nothing here, so
  // windows still redraw during the save.
  const bool input = m == WM_CLOSE || (m >= 0x00A0 && m <= 0x00AD) || (m >= 0x00FF && m <= 0x0109) || m == WM_COMMAND ||
                     m == WM_SYSCOMMAND || m == 0x0119 || m == 0x011A || (m >= 0x0200 && m <= 0x020E) ||
                     (m >= 0x0240 && m <= 0x0253) || m == 0x0312 || m == 0x0319;
  return input ? PumpAction::Discard : PumpAction::Dispatch;
}

void RunSaveJob(SaveJob& job) {
  const DWORD uiThread = GetCurrentThreadId();
  auto ended = std::make_shared<std::atomic<bool>>(false);
  std::thread worker;
  try {
    // The job is captured by reference, so every path that started the worker must join it before
    // returning.
    worker = std::thread([&job, ended, uiThread] {
      SaveThreadProc(&job);
      ended->store(true);
      PostThreadMessageW(uiThread, WM_NULL, 0, 0);  // wakes the wait below
    });
  } catch (const std::system_error& e) {
    editorlog::Log(L"[Editor] 저장 워커 생성 실패 err=%lu — 동기로 저장", static_cast<unsigned long>(e.code().value()));
    SaveThreadProc(&job);
    return;
  }
  std::vector<MSG> kept;
  MSG msg{};
  while (!ended->load()) {
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // The flag is read again because the worker may have finished since the loop test. If it is
      // still false, the WM_NULL is yet to come and will end WaitMessage.
      if (!ended->load()) WaitMessage();
      continue;
    }
    switch (Classify(msg)) {
      case PumpAction::Discard: continue;
      // Posting it back at once would make this loop fetch it again and again, so it waits in the
      // vector, in arrival order.
      case PumpAction::Keep: kept.push_back(msg); continue;
      case PumpAction::Quit:
        // The loop above ours ends the program; the worker is waited for without pumping.
        PostQuitMessage(static_cast<int>(msg.wParam));
        worker.join();
        for (const MSG& k : kept) PostMessageW(k.hwnd, k.message, k.wParam, k.lParam);
        return;
      case PumpAction::Dispatch:
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        break;
    }
  }
  // The flag is set before the thread function returns, so the thread may still be running;
  // destroying an unjoined std::thread would end the program.
  worker.join();
  for (const MSG& k : kept) PostMessageW(k.hwnd, k.message, k.wParam, k.lParam);
}

std::wstring SystemErrorText(std::uint32_t error) {
  if (error == 0) return std::wstring();
  // The texts say, in the user's language, what the system call's errno behind the code meant;
  // each key is written whole, so the language files' check sees every one.
  static const struct {
    std::uint32_t code;
    const wchar_t* key;
  } kTexts[] = {
      {2, L"Editor.SystemError2"},       {3, L"Editor.SystemError3"},       {5, L"Editor.SystemError5"},
      {8, L"Editor.SystemError8"},       {17, L"Editor.SystemError17"},     {29, L"Editor.SystemError29"},
      {32, L"Editor.SystemError32"},     {80, L"Editor.SystemError80"},     {112, L"Editor.SystemError112"},
      {183, L"Editor.SystemError183"},   {206, L"Editor.SystemError206"},   {1176, L"Editor.SystemError1176"},
      {1177, L"Editor.SystemError1177"}, {2147500037u, L"Editor.SystemError2147500037"},
  };
  for (const auto& t : kTexts)
    if (t.code == error) return editorlang::Lang(t.key);
  // A code missing from the table, such as 4, gives "err=4".
  return L"err=" + std::to_wstring(error);
}

}  // namespace editorsave
