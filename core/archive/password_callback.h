#pragma once
// The process-wide archive password callback, and the wiping of remembered passwords.
#include <string.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace vrellarc {

using PasswordCallback = std::function<bool(const std::wstring& archivePath, int attempt, std::wstring& password)>;

namespace detail {
inline std::mutex& PasswordCallbackMutex() {
  static std::mutex m;
  return m;
}
inline PasswordCallback& PasswordCallbackSlot() {
  static PasswordCallback cb;
  return cb;
}
}  // namespace detail

// Installs the callback; an empty function removes it.
inline void SetPasswordCallback(PasswordCallback&& cb) {
  std::lock_guard<std::mutex> lock(detail::PasswordCallbackMutex());
  detail::PasswordCallbackSlot() = std::move(cb);
}

// Asks the installed callback (on the calling thread); false when none is installed or it declined.
inline bool AskPassword(const std::wstring& archivePath, int attempt, std::wstring& password) {
  PasswordCallback cb;
  {
    std::lock_guard<std::mutex> lock(detail::PasswordCallbackMutex());
    cb = detail::PasswordCallbackSlot();
  }
  return cb && cb(archivePath, attempt, password);
}

// The name the archive code asks through: true when a password was given.
inline bool RequestPassword(const std::wstring& archivePath, int attempt, std::wstring& password) {
  return AskPassword(archivePath, attempt, password);
}

}  // namespace vrellarc

// Overwrites every remembered password with zeros, then empties the map.
inline void WipeArchivePasswords(std::map<std::wstring, std::wstring>* remembered) {
  if (!remembered) return;
  for (auto& [path, password] : *remembered) {
    if (!password.empty()) explicit_bzero(password.data(), password.size() * sizeof(wchar_t));
  }
  remembered->clear();
}
