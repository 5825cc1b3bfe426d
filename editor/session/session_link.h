#pragma once
// The viewer session's identity and reply target (from the command line), what a session
// hands over, and the replies the editor sends the viewer.
#include <cstdint>
#include <string>
#include <vector>

#include "editor/document/bgra_image.h"
#include "platform/window/window.h"

enum class ReplyKind : std::uint32_t { Opened = 1, Saved = 2, Closed = 3, Error = 4 };

// What a viewer session hands over: the image and the strings of the shared section.
struct EditorSession {
  SBgraImage image;
  std::wstring sourcePath;
  std::wstring outDir;
  std::wstring suggestedLeaf;
  std::wstring displayName;
  std::wstring outputPath;
  std::uint32_t flags = 0;
  std::uint32_t sourceWidth = 0;
  std::uint32_t sourceHeight = 0;
};

struct SessionLink {
  bool pep = false;
  std::uint32_t version = 0;
  bool idValid = false;
  std::uint8_t id[16] = {};
  std::uint64_t section = 0;
  std::uint64_t replyWindow = 0;
  std::uint32_t replyPid = 0;
  bool topmost = false;

  // Maps, checks and copies the shared section into out: 0, else the process's exit code
  // (2 arguments, 3 version, 4 section, 5 memory).
  int Attach(EditorSession& out) const;
  // Logs the refusal, sends its ERROR reply and returns code.
  int Reject(int code, const wchar_t* format, ...) const;
  // Sends or queues one reply; false when nothing was sent (no reply window).
  bool Reply(HWND sender, ReplyKind kind, std::uint32_t flag, std::uint32_t width, std::uint32_t height,
             std::uint32_t saves, std::uint32_t error, HWND editorWindow, const std::wstring& text) const;
};

// The viewer's session link, inherited at fd 4: opened once, refused unless the viewer named
// by --reply-pid made it. False when refused (the caller refuses the session).
bool OpenViewerLink(const SessionLink& link);
// The viewer's reply window across the link; null when the link is missing or closed.
HWND ViewerWindow(const SessionLink& link);
// The window of this process that the viewer's records reach.
void PutWindowOnViewerLink(HWND window);
// A further window of this process the viewer's records may name: the session window, which
// the viewer's notifications reach by the handle its OPENED reply gave.
void AdmitWindowOnViewerLink(HWND window);

// The session id as 32 lower-case hexadecimal digits.
std::wstring FormatSessionId(const std::uint8_t id[16]);

// One reply on its way: the link's identity and target, the sender window and the PEPE record.
struct PendingReply {
  SessionLink link;
  HWND sender = nullptr;
  ReplyKind kind = ReplyKind::Error;
  std::uint32_t saves = 0;
  std::wstring text;
  std::vector<std::uint8_t> record;
  // Sends at once (at most two attempts: 3000 ms each for CLOSED, 500 ms for the others).
  bool SendNow() const;
};

// The queue of replies waiting for the viewer: one detached sender thread delivers them in
// order, retrying a viewer that only times out for as long as its window exists.
class ReplyQueue {
 public:
  // The queue when it was created already, else null.
  static ReplyQueue* Existing();
  // The queue, created with its thread on first use; null when it cannot be made.
  static ReplyQueue* Instance();
  bool Enqueue(const PendingReply& reply);
  // Waits at most limitMs for the queue to become idle (pending replies dropped when asked),
  // receiving messages sent to this thread's windows meanwhile; true when it did.
  bool Drain(std::uint32_t limitMs, bool dropPending);
};

// The PEPE record of one reply.
std::vector<std::uint8_t> BuildReplyRecord(const std::uint8_t id[16], ReplyKind kind, std::uint32_t flag,
                                           std::uint32_t width, std::uint32_t height, std::uint32_t saves,
                                           std::uint32_t error, HWND editorWindow, const std::wstring& text);
