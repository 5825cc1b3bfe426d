#pragma once
// "Pellavo /testmsg CLASS N [WPARAM [LPARAM]]": a test driver's message to a running window.
#include <string>
#include <vector>

namespace app {

// Whether the arguments (the program's name first) ask for a test message.
bool IsTestMessageRequest(const std::vector<std::string>& args);
// Sends WM_APP+N as a test record to the running window of CLASS and returns the exit code:
// 0 when the window took it, 1 when there is none or it did not, 2 without the test hooks or
// with malformed arguments.
int SendTestMessage(const std::vector<std::string>& args);

}  // namespace app
