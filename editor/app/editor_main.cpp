#include "editor/app/editor_main.h"

#include <system_error>
#include <thread>

#include "editor/app/editor_args.h"
#include "editor/app/host_app.h"
#include "editor/base/editor_crash.h"
#include "editor/base/editor_lang.h"
#include "editor/base/editor_log.h"
#include "platform/fs/temp_owner.h"
#include "platform/sys/message_box.h"

namespace {

void ShowStartFailure(const EditorArgs& args, const wchar_t* key) {
  editorlang::Initialize(args.lang.empty() ? nullptr : args.lang.c_str());
  MessageBoxW(nullptr, editorlang::Lang(key), editorlang::Lang(L"Editor.ConfirmCloseTitle"), MB_OK | MB_ICONERROR);
}

int RunEditor(HINSTANCE instance, const EditorArgs& args) {
  const SessionLink& link = args.link;
  EditorSession session;
  if (link.pep) {
    editorlog::Log(L"[Host] PEP/%u 세션 %s 섹션=0x%llX 회신=0x%llX pid=%lu topmost=%d", link.version,
                   link.idValid ? FormatSessionId(link.id).c_str() : L"(무효)",
                   static_cast<unsigned long long>(link.section), static_cast<unsigned long long>(link.replyWindow),
                   static_cast<unsigned long>(link.replyPid), link.topmost ? 1 : 0);
    // The link carries every reply, a refusal's too, so it opens first; without a reply
    // target there is nobody to answer and the attach refuses the arguments.
    int refused = 0;
    if (link.replyWindow != 0 && link.replyPid != 0 && !OpenViewerLink(link)) {
      refused = link.Reject(2, L"fd 4 의 세션 연결이 pid %lu 의 것이 아니다", static_cast<unsigned long>(link.replyPid));
    } else if (!args.imagePath.empty() || !args.outFile.empty()) {
      editorlog::Log(L"[Host] PEP 거부 — --in-file/--out-file 과 함께 (코드 %d)", 2);
      link.Reply(nullptr, ReplyKind::Error, 0, 0, 0, 0, 2, nullptr, std::wstring());
      refused = 2;
    } else {
      refused = link.Attach(session);
    }
    if (refused != 0) {
      if (link.replyWindow == 0) ShowStartFailure(args, L"EditorCommon.LoadImageFailed");
      return refused;
    }
  }
  // Per-monitor DPI awareness is the platform's way already: windows work in physical pixels.
  CEditorHostApp host;
  int code = 0;
  if (host.Create(instance, args)) {
    if (link.pep) PutWindowOnViewerLink(host.HostWindow());
    code = host.Run(link.pep ? &session : nullptr);
  } else {
    editorlog::Log(L"[Host] CEditorHostApp::Create 실패");
    if (link.pep) {
      link.Reply(nullptr, ReplyKind::Error, 0, 0, 0, 0, 6, nullptr, std::wstring());
      code = 6;
    } else {
      ShowStartFailure(args, L"App.ErrCreateWindow");
      code = 1;
    }
  }
  host.Shutdown();
  return code;
}

// The temporary files that editors and viewers killed while saving left behind, removed beside
// the start so the first window does not wait for it.
void SweepDeadTemporaries() {
  const plat::TempSweepStats temps = plat::SweepDeadTempFiles();
  if (temps.records > 0)
    editorlog::Log(L"[Host] 남은 임시 파일 정리 기록=%d 삭제=%d", temps.records, temps.removed);
}

}  // namespace

int EditorMain(HINSTANCE instance) {
  editorlog::Start();
  std::thread sweep;
  try {
    sweep = std::thread(SweepDeadTemporaries);
  } catch (const std::system_error&) {
    SweepDeadTemporaries();
  }
  EditorArgs args;
  args.Parse();
  editorlog::Log(L"[Host] 시작 in-file=%s out-file=%s lang=%s theme=%d", args.imagePath.c_str(), args.outFile.c_str(),
                 args.lang.c_str(), args.themeMode);
  const int code = RunEditor(instance, args);
  if (sweep.joinable()) sweep.join();
  editorlog::Log(L"[Host] 종료 코드=%d", code);
  editorcrash::Uninstall();
  editorlog::Close();
  return code;
}
