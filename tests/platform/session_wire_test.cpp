// Session links within one process (both ends admit this process): a window reaches the peer
// only once its side put it on the link, the local window stays the one for records naming
// none, and the receiver tells a named sending window from none.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "platform/ipc/session_wire.h"
#include "platform/win/last_error.h"
#include "platform/window/window.h"
#include "tests/support/qt_app.h"

namespace {

struct Seen {
  HWND window;
  ULONG_PTR dwData;
  std::uint64_t sender;
};
std::vector<Seen> g_seen;

LRESULT RecordProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_COPYDATA) return DefWindowProcW(hwnd, msg, wParam, lParam);
  const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
  g_seen.push_back({hwnd, cds->dwData, plat::ipc::SessionPeerWindowId(reinterpret_cast<HWND>(wParam))});
  return 1;
}

bool Send(HWND to, WPARAM sender, ULONG_PTR dwData) {
  char byte = 'x';
  COPYDATASTRUCT cds{dwData, 1, &byte};
  DWORD_PTR result = 0;
  return SendMessageTimeoutW(to, WM_COPYDATA, sender, reinterpret_cast<LPARAM>(&cds), SMTO_ABORTIFHUNG, 3000, &result) &&
         result == 1;
}

TEST(SessionWire, FurtherWindowsAreReachedByHandleAndTheSenderIsNamed) {
  testenv::EnsureQtApp();
  g_seen.clear();
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = RecordProc;
  wc.lpszClassName = L"PellavoSessionWireTest";
  RegisterClassExW(&wc);
  const HWND local = CreateWindowExW(0, wc.lpszClassName, L"local", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  const HWND further =
      CreateWindowExW(0, wc.lpszClassName, L"further", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_TRUE(local && further);
  // This thread runs a message loop again (an earlier test's loop may have ended on WM_QUIT).
  PostMessageW(local, WM_NULL, 0, 0);
  MSG msg;
  GetMessageW(&msg, nullptr, 0, 0);
  plat::ipc::SessionPair pair;
  ASSERT_TRUE(plat::ipc::CreateSessionPair(&pair));
  const DWORD me = static_cast<DWORD>(getpid());
  const std::uint32_t editorSide = plat::ipc::OpenSessionLink(pair.keep, me, local);
  const std::uint32_t viewerSide = plat::ipc::OpenSessionLink(pair.give, me, nullptr);
  ASSERT_TRUE(editorSide && viewerSide);

  const HWND toFurther = plat::ipc::SessionPeerWindow(viewerSide, reinterpret_cast<std::uint64_t>(further));
  SetLastError(0);
  EXPECT_FALSE(Send(toFurther, 0, 1)) << "not on the link yet";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_TRUE(g_seen.empty());

  plat::ipc::AddSessionWindow(editorSide, further);
  EXPECT_TRUE(Send(toFurther, 0, 2));
  EXPECT_TRUE(Send(toFurther, 0x5A5A, 3));
  // A record naming no window still reaches the local window.
  EXPECT_TRUE(Send(plat::ipc::SessionPeerWindow(viewerSide, 0), 0, 4));
  ASSERT_EQ(g_seen.size(), 3u);
  EXPECT_EQ(g_seen[0].window, further);
  EXPECT_EQ(g_seen[0].dwData, 2u);
  EXPECT_EQ(g_seen[0].sender, 0u) << "sent without a window";
  EXPECT_EQ(g_seen[1].sender, 0x5A5Au);
  EXPECT_EQ(g_seen[2].window, local);
  // A window of this process is no stand-in.
  EXPECT_EQ(plat::ipc::SessionPeerWindowId(local), 0u);

  plat::ipc::CloseSessionLink(viewerSide);
  plat::ipc::CloseSessionLink(editorSide);
  DestroyWindow(further);
  DestroyWindow(local);
}

}  // namespace
