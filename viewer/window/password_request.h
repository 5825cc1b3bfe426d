#pragma once
#include <string>

namespace window {

// The archive password request a worker sends to the main window as WM_APP+4. It lives
// on the asking thread's stack; the window fills the password and answers non-zero.
struct PasswordRequest {
  const std::wstring* archivePath;
  int attempt;  // 0 the first ask, above 0 after a wrong password
  std::wstring* password;
};

}  // namespace window
