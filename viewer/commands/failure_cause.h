#pragma once
// The cause a failed file operation names in its message: no space, a read-only device, a
// name too long, a refused permission, ... read from the failed call's error and, where the
// layer folded several causes into one error, from the errno behind it.
#include <string>

#include "platform/win/types.h"

namespace commands {

// The cause's text key ("Cmd.Cause..."), or null when the error is 0.
const char* FailureCauseKey(DWORD error);
// The message of `key` followed by its cause: "<message>: <cause>" (just the message for 0).
std::wstring FailureText(const char* key, DWORD error);
// The same for a call that reports an errno value.
const char* ErrnoCauseKey(int err);
std::wstring ErrnoFailureText(const char* key, int err);

}  // namespace commands
