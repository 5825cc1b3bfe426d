// The editor's end of the viewer's session link (fd 4): the viewer's reply window is reached
// over it, and the viewer's PEPH records arrive on the window this process puts on it.
#include <unistd.h>

#include <atomic>

#include "editor/session/session_link.h"
#include "platform/ipc/session_wire.h"

namespace {

constexpr int kViewerLinkFd = 4;
std::atomic<std::uint32_t> g_link{0};

}  // namespace

bool OpenViewerLink(const SessionLink& link) {
  if (g_link.load() != 0) return true;
  const std::uint32_t id = plat::ipc::OpenInheritedSessionLink(kViewerLinkFd, link.replyPid, nullptr);
  if (id == 0) return false;
  g_link = id;
  return true;
}

HWND ViewerWindow(const SessionLink& link) {
  if (link.replyWindow == 0) return nullptr;
  if (const std::uint32_t id = g_link.load()) return plat::ipc::SessionPeerWindow(id, link.replyWindow);
  // Without a link the handle can only name a window of this process (a viewer in the same
  // process); nothing outside it is ever reached.
  const HWND local = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(link.replyWindow));
  DWORD pid = 0;
  if (!IsWindow(local)) return nullptr;
  GetWindowThreadProcessId(local, &pid);
  if (pid != static_cast<DWORD>(::getpid())) return nullptr;
  return local;
}

void PutWindowOnViewerLink(HWND window) {
  if (const std::uint32_t id = g_link.load()) plat::ipc::SetSessionLocalWindow(id, window);
}

void AdmitWindowOnViewerLink(HWND window) {
  if (const std::uint32_t id = g_link.load()) plat::ipc::AddSessionWindow(id, window);
}
