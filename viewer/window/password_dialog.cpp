/*
 * Joins password requests to the toolkit's dialog: the installed function copies the texts into
 * the toolkit's spec, shows it and hands an accepted password to PasswordDialogAccept.
 */
#include "viewer/window/password_dialog.h"

#include "platform/sys/password_dialog.h"
#include "viewer/window/password_prompt.h"

namespace window {

void InstallPasswordDialog() {
  SetPasswordDialogRunner([](HWND owner, PasswordDialogData& data, const PasswordDialogTexts& texts) {
    plat::PasswordDialogSpec spec;
    spec.caption = texts.caption;
    spec.fileLine = texts.fileName;
    spec.prompt = texts.prompt;
    spec.label = texts.label;
    spec.showPassword = texts.showPassword;
    spec.remember = texts.rememberSession;
    spec.ok = texts.ok;
    spec.cancel = texts.cancel;
    spec.maxChars = kPasswordDialogMaxChars;
    spec.rememberInitially = true;
    std::wstring typed;
    bool remember = true;
    const plat::PasswordDialogResult result = plat::ShowPasswordDialog(owner, spec, typed, remember);
    // NotShown alone gives false. A cancelled dialog gives true with data.accepted still false,
    // and PromptArchivePassword refuses the request in both cases.
    if (result == plat::PasswordDialogResult::NotShown) return false;
    if (result == plat::PasswordDialogResult::Accepted) PasswordDialogAccept(data, typed, remember);
    return true;
  });
}

}  // namespace window
