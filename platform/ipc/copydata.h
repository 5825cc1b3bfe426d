#pragma once
// Cross-process window hand-over: a window of another process, found by its class name,
// receives WM_COPYDATA and a few window requests over a per-user local socket.
//
// Every top-level window of a published class listens on the Unix socket
// <PrivateRuntimeDir>/<class>-<hash>.wnd (mode 0600, inside the 0700 runtime folder).
// FindWindowW(className, name) answers a stand-in handle for the other process's window
// when no window of this process matches. On the stand-in:
//   SendMessageTimeoutW / SendMessageW (WM_COPYDATA only) carry dwData and the bytes and
//   return the receiver's reply; IsIconic, ShowWindow and SetForegroundWindow are requests
//   that the receiving process carries out on its own window; GetWindowThreadProcessId
//   answers the peer's process id. Everything else fails.
// The receiver accepts a request only from a peer of the same user whose executable is
// exactly its own (/proc/<pid>/exe), refuses records above 64 KiB, and delivers
// WM_COPYDATA on the window's own thread with wParam = a stand-in for the sending process
// (GetWindowThreadProcessId on it gives the sender's process id).
#include <cstdint>
#include <string>

#include "platform/window/window.h"

namespace plat::ipc {

constexpr std::uint32_t kMaxCopyDataBytes = 64 * 1024;

// Classes whose top-level windows listen. "PellavoStd" and "PellavoFrame" are published
// from the start; call before creating the first window of another class.
void PublishWindowClass(const std::wstring& className);
bool IsPublishedClass(const std::wstring& className);

// The socket path of a class (empty when the private runtime folder is unavailable).
std::string SocketPathForClass(const std::wstring& className);

// A window of another process (never one of this process), or null.
HWND FindRemoteWindow(LPCWSTR className, LPCWSTR windowName);

// Hooks of the window layer.
void WindowCreated(HWND hwnd, const std::wstring& className);
void WindowDestroyed(HWND hwnd);

// Request kinds on the wire.
constexpr int kOpHello = 1;
constexpr int kOpCopyData = 2;
constexpr int kOpIsIconic = 3;
constexpr int kOpShowWindow = 4;
constexpr int kOpSetForeground = 5;

}  // namespace plat::ipc
