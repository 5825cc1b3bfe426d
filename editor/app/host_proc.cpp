// The host window's procedure: the end of the user session, the clipboard's requests, the
// clipboard writer's finished PNG and the end of an editor window.
#include "editor/app/host_app.h"
#include "editor/base/editor_log.h"
#include "editor/document/clipboard_writer.h"
#include "editor/ui/editor_window.h"

// The object pointer arrives with WM_NCCREATE and is kept in the window's user data. Messages
// before that, or after WM_NCDESTROY has cleared it, find null and get the default handling.
LRESULT CEditorHostApp::HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* host = reinterpret_cast<CEditorHostApp*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!host) return DefWindowProcW(hwnd, msg, wParam, lParam);
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  return host->HandleHostMessage(hwnd, msg, wParam, lParam);
}

void CEditorHostApp::OnEndSession(LPARAM flags) {
  int saving = 0;
  for (const auto& w : windows_) saving += w->saving ? 1 : 0;
  editorlog::Log(L"[Host] 세션 종료 (flags=0x%lX, 창=%d, 저장 중=%d)", static_cast<unsigned long>(flags),
                 static_cast<int>(windows_.size()), saving);
  // A session window that is still saving keeps its session here; its Closed reply is left to
  // OnWindowGone or Shutdown.
  if (sessionWindow_ && !sessionWindow_->saving) CloseSession();
  for (const auto& w : windows_) w->CloseByOwner();
  if (ReplyQueue* queue = ReplyQueue::Existing()) queue->Drain(5000, false);
  // The flag is shared with OnWindowGone, so the two post at most one quit message between them.
  if (!quitPosted_) {
    quitPosted_ = true;
    PostQuitMessage(0);
  }
}

LRESULT CEditorHostApp::HandleHostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_QUERYENDSESSION: return TRUE;
    case WM_ENDSESSION:
      // wParam is zero when the session is not ending after all.
      if (wParam) OnEndSession(lParam);
      return 0;
    case WM_RENDERFORMAT:
      // By the Win32 rules the requester holds the clipboard open during WM_RENDERFORMAT, so
      // nothing opens it here. WM_RENDERALLFORMATS leaves the opening to the owner, which
      // SettlePendingClipboard does, with a single try.
      if (static_cast<UINT>(wParam) == ClipboardWriter::PngFormat()) ClipboardWriter::RenderHeldPng();
      return 0;
    case WM_RENDERALLFORMATS:
      if (ClipboardWriter::HasHeldImage()) SettlePendingClipboard(1);
      return 0;
    case WM_DESTROYCLIPBOARD:
      ClipboardWriter::DropHeldImage();
      return 0;
    case ClipboardWriter::kMsgClipboardPng:
      ClipboardWriter::PublishWorkerPng(hostWindow_, static_cast<std::uint32_t>(wParam), reinterpret_cast<HGLOBAL>(lParam));
      return 0;
    case kMsgWindowGone:
      OnWindowGone(reinterpret_cast<CEditorWindow*>(wParam));
      return 0;
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}
