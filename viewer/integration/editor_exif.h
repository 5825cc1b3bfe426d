#pragma once
// The EXIF of the source put into each JPEG copy an editor session saves, on one worker fed
// by a queue, followed by a PEPH notification to the editor; the result comes back to the
// main window as WM_APP+43.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/window.h"
#include "viewer/integration/editor_protocol.h"

namespace integration {

struct Session;

struct ExifJob {
  HWND replyWindow = nullptr;
  UINT replyMessage = 0;
  std::uint8_t sessionId[16] = {};
  DWORD pid = 0;
  std::uint32_t link = 0;
  HWND editorWindow = nullptr;
  std::wstring savedPath;
  std::vector<std::uint8_t> exif;
  bool keepGps = false;
  std::wstring software;
  // One PEPH record for the job's session; false when it did not reach the editor.
  bool NotifyCopyRewritten(bool quick) const;
};

struct ExifTransplantResult {
  std::wstring savedPath;
  DWORD pid = 0;
  int status = 5;
  std::string reason;
  bool gpsKept = false;
  bool skipped = false;
  std::uint32_t width = 0, height = 0, tags = 0;
  bool notified = false;
  double elapsedMs = 0;
};

// "Pellavo " and the program's version.
std::wstring SoftwareText();

// Where the results go (`message`, lParam the record) and whether GPS stays; read when a job
// is queued.
void SetExifReplyWindow(HWND window, UINT message);
void SetKeepGps(bool keep);
void QueueExifTransplant(const Session& session, const std::wstring& savedPath);
// The main window's handler of WM_APP+43 without the window's own refresh; frees the record.
void HandleExifTransplantDone(ExifTransplantResult* result);
// Quick mode, then the queue is worked off and the worker joined; results are not posted.
void StopExifWorker();

void SetLastExifText(const std::wstring& text);
std::wstring LastExifText();
// The last accepted reply, for the state dump.
void SetLastEvent(const ReplyCopy& reply);
ReplyCopy LastEvent();

}  // namespace integration
