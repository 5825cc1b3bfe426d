// The editor's end of the viewer's session link (fd 4): the viewer's reply window is reached
// over it, and the viewer's PEPH records arrive on the window this process puts on it.
#include <atomic>

#include "editor/app/editor_log.h"
#include "editor/app/session_link.h"
#include "platform/ipc/session_wire.h"

namespace {

constexpr int kViewerLinkFd = 4;
std::atomic<std::uint32_t> g_link{0};

}  // namespace

bool OpenViewerLink(const SessionLink& link) {
  if (g_link.load() != 0) return true;
  const std::uint32_t id = plat::ipc::OpenInheritedSessionLink(kViewerLinkFd, link.replyPid, nullptr);
  if (id == 0) {
    editorlog::Log(L"[Host] PEP 거부 — fd %d 의 세션 연결이 pid %lu 의 것이 아니다", kViewerLinkFd,
                   static_cast<unsigned long>(link.replyPid));
    return false;
  }
  g_link = id;
  return true;
}

HWND ViewerWindow(const SessionLink& link) {
  const std::uint32_t id = g_link.load();
  if (id == 0 || link.replyWindow == 0) return nullptr;
  return plat::ipc::SessionPeerWindow(id, link.replyWindow);
}

void PutWindowOnViewerLink(HWND window) {
  if (const std::uint32_t id = g_link.load()) plat::ipc::SetSessionLocalWindow(id, window);
}
