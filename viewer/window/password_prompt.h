#pragma once
// The main window's answer to an archive password request (WM_APP+4): from the
// passwords remembered for this run, or through the password dialog.
#include <functional>
#include <map>
#include <string>

#include "platform/win/types.h"
#include "viewer/window/password_request.h"

namespace window {

// What the password dialog works on.
struct PasswordDialogData {
  const std::wstring* fileName = nullptr;  // the archive's name without its folder
  bool retry = false;                      // the previous password was refused
  std::wstring password;                   // out
  bool remember = false;                   // out: "remember for this session" ticked
  bool accepted = false;                   // out
};

// The dialog's texts, from the language files.
struct PasswordDialogTexts {
  std::wstring caption, fileName, prompt, label, showPassword, rememberSession, ok, cancel;
};

inline constexpr int kPasswordDialogMaxChars = 255;

// Shows the modal dialog over `owner` on the UI thread; false when it cannot be shown.
// The edit starts empty and masked, takes at most kPasswordDialogMaxChars characters,
// "remember" starts ticked; OK ends through PasswordDialogAccept, Cancel and close
// leave `accepted` false.
using PasswordDialogRunner =
    std::function<bool(HWND owner, PasswordDialogData& data, const PasswordDialogTexts& texts)>;

// Installs the dialog (the program installs the toolkit's; tests their own). Without
// one, the dialog counts as one that cannot be shown: the request is cancelled.
void SetPasswordDialogRunner(PasswordDialogRunner runner);

// What OK does with the typed text: keeps at most kPasswordDialogMaxChars characters,
// overwrites the caller's copy with zeros, stores the remember tick, accepts.
void PasswordDialogAccept(PasswordDialogData& data, std::wstring& typed, bool rememberTicked);

PasswordDialogTexts LoadPasswordDialogTexts(const std::wstring& fileName, bool retry);

// The key of a remembered password: the archive path exactly (file systems here are
// case-sensitive and '\' is an ordinary name character).
std::wstring RememberedPasswordKey(const std::wstring& archivePath);
void RememberArchivePassword(std::map<std::wstring, std::wstring>& remembered, const std::wstring& archivePath,
                             const std::wstring& password);

// True with the password in request.password. While the UI thread drains the archive
// pool the request is answered "cancelled" without a dialog.
bool PromptArchivePassword(HWND owner, std::map<std::wstring, std::wstring>& remembered, PasswordRequest& request);

}  // namespace window
