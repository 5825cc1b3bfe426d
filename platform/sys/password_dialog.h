#pragma once
// A modal password dialog: a masked single-line edit with a length limit, a
// "show password" box, a "remember" box, OK (default) and Cancel.
#include <string>

#include "platform/win/types.h"

namespace plat {

struct PasswordDialogSpec {
  std::wstring caption;
  std::wstring fileLine;      // the item the password is for
  std::wstring prompt;        // what is asked (a retry says so)
  std::wstring label;         // the edit's label
  std::wstring showPassword;  // the reveal box
  std::wstring remember;      // the remember box
  std::wstring ok;
  std::wstring cancel;
  int maxChars = 255;
  bool rememberInitially = true;
};

enum class PasswordDialogResult { Accepted, Cancelled, NotShown };

// Runs the dialog over `owner` on the UI thread. On Accepted, `typed` holds the text and
// `remember` the box's state; the dialog's own copy of the text is overwritten first.
// NotShown without a UI on this thread. With PELLAVO_TEST_HOOKS=1, the variable
// PELLAVO_TEST_PASSWORD_ANSWER answers without a person: "cancel", or "ok:<text>" /
// "ok-forget:<text>".
PasswordDialogResult ShowPasswordDialog(HWND owner, const PasswordDialogSpec& spec, std::wstring& typed,
                                        bool& remember);

}  // namespace plat
