#include "editor/ui/output/save_job.h"

#include <atomic>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "editor/app/editor_log.h"
#include "editor/app/image_writer.h"
#include "editor/ui/editor_window.h"

namespace editorsave {

PumpAction Classify(const MSG& msg) {
  const UINT m = msg.message;
  if (m == WM_QUIT) return PumpAction::Quit;
  if (m == kMsgTestCommand) return PumpAction::Keep;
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
      if (!ended->load()) WaitMessage();
      continue;
    }
    switch (Classify(msg)) {
      case PumpAction::Discard: continue;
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
  worker.join();
  for (const MSG& k : kept) PostMessageW(k.hwnd, k.message, k.wParam, k.lParam);
}

std::wstring SystemErrorText(std::uint32_t error) {
  switch (error) {
    case 0: return std::wstring();
    case 2: return L"지정된 파일을 찾을 수 없습니다.";
    case 3: return L"지정된 경로를 찾을 수 없습니다.";
    case ImageWriter::kErrAccessDenied: return L"액세스가 거부되었습니다.";
    case ImageWriter::kErrNotEnoughMemory: return L"이 명령을 처리할 저장 공간이 부족합니다.";
    case 17: return L"다른 디스크 드라이브로 파일을 이동할 수 없습니다.";
    case ImageWriter::kErrWriteFault: return L"시스템이 지정된 장치에 쓸 수 없습니다.";
    case ImageWriter::kErrSharingViolation:
      return L"다른 프로세스가 파일을 사용 중이기 때문에 프로세스가 액세스 할 수 없습니다.";
    case 80: return L"파일이 있습니다.";
    case ImageWriter::kErrDiskFull: return L"디스크 공간이 부족합니다.";
    case ImageWriter::kErrAlreadyExists: return L"파일이 이미 있으므로 만들 수 없습니다.";
    case 206: return L"파일 이름이나 확장명이 너무 깁니다.";
    case ImageWriter::kErrUnableToMoveReplacement:
    case ImageWriter::kErrUnableToMoveReplacement2: return L"대체 파일을 대체되는 파일로 이동할 수 없습니다.";
    default: return L"알 수 없는 오류입니다. (" + std::to_wstring(error) + L")";
  }
}

}  // namespace editorsave
