#pragma once
// Session links: one SOCK_SEQPACKET socketpair per editor session. The viewer keeps one end
// and the editor inherits the other; each end's windows are reached from the other side as
// stand-in handles whose WM_COPYDATA, IsIconic, ShowWindow and SetForegroundWindow travel
// over the pair (the PWQ1/PWR1 records of platform/ipc/copydata.cpp, one record per packet).
//
// A link admits records only from its one peer process: every record carries the kernel's
// credentials of its sender (SO_PASSCRED), which must name the expected pid and this user.
// The inherited end also checks the creator of the pair (SO_PEERCRED) when it is opened.
// Records above kMaxSessionRecordBytes are refused unread. On a stand-in of the link,
// IsWindow answers whether the link is open and GetWindowThreadProcessId gives the peer's pid.
#include <cstdint>

#include "platform/window/window.h"

namespace plat::detail {
struct RemoteInfo;
}

namespace plat::ipc {

// The largest record a session link carries: a PEPE reply with a text of 32767 units.
constexpr std::uint32_t kMaxSessionRecordBytes = 74 + 2 * 32767;

struct SessionPair {
  int keep = -1;  // the end this process keeps
  int give = -1;  // the end the child inherits
};

// Both ends close-on-exec; false (errno set) when the pair cannot be made.
bool CreateSessionPair(SessionPair* out);

// Takes over `fd` (closed when the link closes) and reads it on its own thread. Records are
// admitted only from peerPid; WM_COPYDATA of the peer is delivered to localWindow, with
// wParam a stand-in for the peer's sending window. Returns the link id, 0 on failure.
std::uint32_t OpenSessionLink(int fd, DWORD peerPid, HWND localWindow);

// The inherited end: refused (logged, 0) unless the pair was made by viewerPid of this user.
std::uint32_t OpenInheritedSessionLink(int fd, DWORD viewerPid, HWND localWindow);

// The window of this process that the peer's records reach when they name none.
void SetSessionLocalWindow(std::uint32_t link, HWND localWindow);

// A further window of this process that the peer's records may name by its handle (the
// local window stays as it is).
void AddSessionWindow(std::uint32_t link, HWND window);

// A stand-in for the peer's window `remoteId` (0: the peer's local window); null when the
// link is not open.
HWND SessionPeerWindow(std::uint32_t link, std::uint64_t remoteId);

// The peer's window a stand-in of a link stands for: 0 for a record that named no sending
// window (its wParam still names the peer's process), and for anything but such a stand-in.
std::uint64_t SessionPeerWindowId(HWND standIn);
// The link a stand-in reaches its peer over: 0 for anything but a stand-in of a session link.
std::uint32_t SessionLinkOf(HWND standIn);

bool SessionLinkOpen(std::uint32_t link);
DWORD SessionPeerPid(std::uint32_t link);
// Records refused so far (wrong sender, too large, malformed).
std::uint32_t SessionRefusedCount(std::uint32_t link);

// Shuts the link down; its stand-ins stop being windows.
void CloseSessionLink(std::uint32_t link);

// The sending half used by the window layer for stand-ins of a link.
bool SessionSend(const plat::detail::RemoteInfo& info, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags,
                 UINT timeoutMs, LRESULT* result);
bool SessionRequest(const plat::detail::RemoteInfo& info, int op, std::int64_t arg, LRESULT* result);

}  // namespace plat::ipc
