// A program that is not the receiver's executable: it tries the hand-over to a window
// of class "PellavoIpcTest" and reports by exit code what happened.
//   0 delivered, 2 no window found, 3 the send failed.
// argv[1]: the runtime folder the receiver listens in.
#include <cstdlib>
#include <string>

#include "platform/window/window.h"

int main(int argc, char** argv) {
  if (argc > 1) setenv("XDG_RUNTIME_DIR", argv[1], 1);
  HWND target = FindWindowW(L"PellavoIpcTest", nullptr);
  if (!target) return 2;
  std::u16string path = u"/tmp/x.jpg";
  path.push_back(u'\0');
  COPYDATASTRUCT cds{1, static_cast<DWORD>(path.size() * 2), path.data()};
  DWORD_PTR reply = 0;
  const LRESULT ok = SendMessageTimeoutW(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds),
                                         SMTO_ABORTIFHUNG | SMTO_BLOCK, 3000, &reply);
  return ok ? 0 : 3;
}
