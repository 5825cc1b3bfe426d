#pragma once
// Handing files and addresses to programs outside the viewer: a program started detached with
// an argument list (never a command line that a shell would split), a file or address given to
// the desktop's default handler, and a file shown selected in the file manager.
//
// Test hook: with PELLAVO_TEST_SHELL_RECORD=1 nothing is started (every test process sets it); each
// request is recorded (RecordedLaunches) and answered with success, or with failure when
// PELLAVO_TEST_SHELL_FAIL names its kind ("start", "default", "showitem", comma-separated).
#include <string>
#include <vector>

namespace plat {

// Starts `program` with `arguments`, each handed over as one argument; nothing waits for it.
// False when the program could not be started.
bool StartDetachedProgram(const std::wstring& program, const std::vector<std::wstring>& arguments);

// Opens a local file or folder (an absolute path) with the desktop's default handler; `verb`
// ("open" or "edit") is recorded only, the default handler is the same for both.
bool OpenWithDefaultHandler(const std::wstring& path, const char* verb);

// Opens an address (https://...) in the default browser.
bool OpenUrlWithDefaultHandler(const std::wstring& url);

// Asks the file manager over the session bus (org.freedesktop.FileManager1.ShowItems) to show
// the folder of `path` with the item selected. False when no file manager answered.
bool ShowItemInFileManager(const std::wstring& path);

struct LaunchRecord {
  std::string kind;  // "start", "default", "url", "showitem"
  std::wstring target;
  std::vector<std::wstring> arguments;
  std::string verb;
};
std::vector<LaunchRecord> RecordedLaunches();
void ClearRecordedLaunches();

}  // namespace plat
