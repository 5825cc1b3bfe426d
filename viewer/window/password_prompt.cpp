/*
 * Answers an archive's password request from the remembered passwords or, failing that, by running
 * the installed dialog function. PromptArchivePassword drives the rest: it looks up the path,
 * loads the texts, runs the dialog and passes on what PasswordDialogAccept stored. The runner is
 * shared state under a mutex, and has to be installed before a request can reach a dialog.
 */
#include "viewer/window/password_prompt.h"

#include <string.h>

#include <mutex>

#include "core/archive/archive_pool.h"
#include "core/base/perf_log.h"
#include "viewer/foundation/lang.h"

using foundation::Lang;

namespace window {

namespace {

std::mutex g_runnerMutex;
PasswordDialogRunner g_runner;

// Uses explicit_bzero because a compiler may drop a plain memset on text that is not read again.
// The zeroing has to precede clear(), which sets the size to 0.
void Wipe(std::wstring& s) {
  if (!s.empty()) explicit_bzero(s.data(), s.size() * sizeof(wchar_t));
  s.clear();
}

std::wstring FileNameOf(const std::wstring& path) {
  const size_t sep = path.find_last_of(L"\\/");
  return sep == std::wstring::npos ? path : path.substr(sep + 1);
}

}  // namespace

void SetPasswordDialogRunner(PasswordDialogRunner runner) {
  std::lock_guard<std::mutex> lock(g_runnerMutex);
  g_runner = std::move(runner);
}

void PasswordDialogAccept(PasswordDialogData& data, std::wstring& typed, bool rememberTicked) {
  Wipe(data.password);
  // Text past the limit is cut: 300 typed characters leave the first 255.
  data.password.assign(typed, 0, std::min<size_t>(typed.size(), kPasswordDialogMaxChars));
  Wipe(typed);
  data.remember = rememberTicked;
  data.accepted = true;
}

PasswordDialogTexts LoadPasswordDialogTexts(const std::wstring& fileName, bool retry) {
  PasswordDialogTexts t;
  t.caption = Lang("Password.Title");
  t.fileName = fileName;
  t.prompt = retry ? Lang("Password.Retry") : Lang("Password.Prompt");
  t.label = Lang("Password.PasswordLabel");
  t.showPassword = Lang("Password.ShowPassword");
  t.rememberSession = Lang("Password.RememberSession");
  t.ok = Lang("Common.Ok");
  t.cancel = Lang("Common.Cancel");
  return t;
}

std::wstring RememberedPasswordKey(const std::wstring& archivePath) { return archivePath; }

void RememberArchivePassword(std::map<std::wstring, std::wstring>& remembered, const std::wstring& archivePath,
                             const std::wstring& password) {
  std::wstring& slot = remembered[RememberedPasswordKey(archivePath)];
  Wipe(slot);
  slot = password;
}

bool PromptArchivePassword(HWND owner, std::map<std::wstring, std::wstring>& remembered, PasswordRequest& request) {
  if (!request.archivePath || !request.password) return false;
  const std::wstring key = RememberedPasswordKey(*request.archivePath);
  if (request.attempt > 0) {
    // The remembered password was refused: forget it, so the user is asked.
    const auto it = remembered.find(key);
    if (it != remembered.end()) {
      Wipe(it->second);
      remembered.erase(it);
    }
  } else {
    const auto it = remembered.find(key);
    // A wrong remembered password costs one failed attempt: the next request, with attempt 1,
    // erases it and goes on to the dialog.
    if (it != remembered.end()) {
      *request.password = it->second;
      return true;
    }
  }
  if (vrellarc::IsDrainingOnThisThread()) {
    perf::Log("nav", "archive password request cancelled: archives are closing");
    return false;
  }
  PasswordDialogRunner runner;
  {
    // The copy lets the lock go before the modal dialog runs; holding it would block
    // SetPasswordDialogRunner until the dialog closed.
    std::lock_guard<std::mutex> lock(g_runnerMutex);
    runner = g_runner;
  }
  const std::wstring fileName = FileNameOf(*request.archivePath);
  PasswordDialogData data;
  data.fileName = &fileName;
  data.retry = request.attempt > 0;
  const PasswordDialogTexts texts = LoadPasswordDialogTexts(fileName, data.retry);
  bool shown = false;
  try {
    shown = runner && runner(owner, data, texts);
  } catch (...) {
    shown = false;
  }
  if (!shown || !data.accepted) {
    Wipe(data.password);
    return false;
  }
  // Remembering comes before the move below, which leaves data.password without a dependable
  // value.
  if (data.remember) RememberArchivePassword(remembered, *request.archivePath, data.password);
  Wipe(*request.password);
  *request.password = std::move(data.password);
  return true;
}

}  // namespace window
