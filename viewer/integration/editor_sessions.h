#pragma once
// The live editor sessions of the viewer: starting one (section, session link, process),
// admitting the editor's replies only from its own process over its own link, following
// OPENED, SAVED, CLOSED and ERROR, ending a session when its process ends, and the run's
// crash limit. Everything here runs on the UI thread; what the window shows in answer goes
// through the hooks.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/window/window.h"
#include "viewer/integration/editor_protocol.h"

namespace integration {

constexpr int kAbnormalExitLimit = 3;

struct Session {
  std::uint8_t id[16] = {};
  DWORD pid = 0;
  std::uint32_t link = 0;
  std::wstring key;
  std::wstring sourcePath;
  HWND editorWindow = nullptr;
  std::wstring savedPath;
  std::uint32_t saves = 0;
  bool opened = false, closed = false, errored = false;
  std::uint32_t errorCode = 0;
  bool region = false;
  double requestTime = 0;
  double openMs = 0;
  std::vector<std::uint8_t> sourceExif;
  const char* exifReason = "no-source-exif";
};

// What the window does in answer; each may be empty.
struct SessionHooks {
  // A notice: the text key, a text appended to it (may be empty) and its time in ms.
  std::function<void(const char* key, const std::wstring& extra, int ms)> notice;
  // A save that the window may have to show: the path, whether it replaced the source.
  std::function<void(const Session&, const std::wstring& path, bool overSource)> saved;
  // CLOSED (or an exit that stands for it) of a session that saved.
  std::function<void(const Session&)> showSaved;
  // The viewer comes forward after CLOSED.
  std::function<void()> comeForward;
};

struct LaunchRequest {
  std::string exe;
  int sectionFd = -1;
  HWND replyWindow = nullptr;  // the main window: replies and the exit message
  UINT exitMessage = 0;        // posted with wParam = pid when the editor has ended
  std::string lang;
  bool topmost = false;
  std::uint64_t sequence = 0;
  std::wstring sourcePath;
  bool region = false;
  int left = 0, top = 0, right = 0, bottom = 0;
  double requestTime = 0;
  std::vector<std::uint8_t> sourceExif;
  const char* exifReason = "no-source-exif";
};

void SetSessionHooks(SessionHooks hooks);

// 16 random bytes (getrandom), or the time, pid and sequence when that fails.
void NewSessionId(std::uint64_t sequence, std::uint8_t id[16]);

// Starts the editor; the session is appended and its pid returned, or -1 with the errno value
// in *error (nothing kept). The section descriptor stays the caller's.
int LaunchEditor(const LaunchRequest& request, int* error);

std::vector<Session>& Sessions();
Session* FindSession(const std::uint8_t id[16]);
// The first session of that key neither closed nor errored.
Session* FindOpenSession(const std::wstring& key);

// The acceptance rules of a reply; on true *out holds it (the caller posts it as WM_APP+40).
bool AcceptCopyData(HWND sender, const COPYDATASTRUCT* cds, ReplyCopy* out);
void HandleReply(const ReplyCopy& reply);
// The end of an editor process (WM_APP+41): the session goes, abnormal ends are counted.
void HandleEditorExited(DWORD pid);
// The sessions are forgotten, their processes keep running.
void ForgetSessions();

bool EditorDisabled();
int AbnormalExits();
std::uint32_t FallbackCount();
void NoteFallback();
void ResetCounters();

// The launcher's log (tag "editor"); its last 200 lines are kept, oldest first, for the tests
// and benchmarks that follow it.
void LauncherLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::vector<std::string> RecentLauncherLog();

}  // namespace integration
