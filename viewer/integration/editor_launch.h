#pragma once
// The editor bridge as the main window calls it: the request (OpenEditor) and its preparation
// on a worker, the launch when the prepared record arrives, the replies and the end of an
// editor process, the re-listing after a save, the test controls with their state dump, and
// the shutdown. A handler that is given a record owns it and frees it. Everything runs on the
// UI thread except the preparation worker.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/window.h"
#include "viewer/integration/editor_exif.h"
#include "viewer/integration/editor_prepare_job.h"
#include "viewer/integration/editor_protocol.h"

namespace app {
struct AppContext;
}  // namespace app

namespace integration {

// One request, moved into the preparation worker.
struct Job {
  std::uint64_t sequence = 0;
  HWND replyWindow = nullptr;
  UINT replyMessage = 0;
  std::wstring sourcePath;
  int listIndex = -1;
  bool region = false;
  int left = 0, top = 0, right = 0, bottom = 0;  // stored grid, full size, right/bottom exclusive
  int rotation = 0;
  bool flipHorizontal = false, flipVertical = false;
  bool downscaleApproved = false;
  bool archiveEntry = false;
  bool hdr = false;
  bool ignoreTempPolicy = false;
  std::vector<std::uint8_t> snapshotPixels;  // tight premultiplied BGRA; empty: decode the file
  std::uint32_t snapshotWidth = 0, snapshotHeight = 0;
  std::uint32_t snapshotSourceWidth = 0, snapshotSourceHeight = 0;
  int snapshotOrientation = 1;
  double requestTime = 0;
  std::uint64_t cancelStart = 0;
};

// Opens the shown image, or the rectangle of it, in the built-in editor. False only when the
// built-in editor cannot be used and the caller opens the external editor instead.
bool OpenEditor(app::AppContext& ctx, bool region, int left, int top, int right, int bottom);
// The sequence number of the preparation in flight, 0 none (the cursor shows it).
std::uint64_t PreparingSequence(app::AppContext& ctx);
// The preparation worker: one record posted to the job's window, or freed after shutdown.
void PrepareWorker(Job job);
// A prepared record that is never handled: its section is closed and it is freed.
void DiscardPrepared(PreparedImage* record);
void OnPrepared(app::AppContext& ctx, WPARAM ok, PreparedImage* record);
// The cursor follows the pending preparation now, not at the next pointer move.
void RefreshCursor(app::AppContext& ctx);

std::wstring EditorExePath();
bool IsOsSupported();

// WM_COPYDATA with a PEPE record: the acceptance rules, then the reply is posted to the main
// window; the result is the message's answer.
bool OnCopyData(HWND mainWindow, HWND sender, const COPYDATASTRUCT* cds);
void OnReply(app::AppContext& ctx, ReplyCopy* copy);
void OnEditorExited(app::AppContext& ctx, DWORD pid);
void OnExifTransplantDone(app::AppContext& ctx, ExifTransplantResult* result);

bool IsInListedFolder(app::AppContext& ctx, const std::wstring& path);
void RequestReenumerate(app::AppContext& ctx);
void FlushPendingReenumerate(app::AppContext& ctx);

void OnTestControl(app::AppContext& ctx, WPARAM control, LPARAM value);
void WriteStateDump(app::AppContext& ctx);

// Main window destruction: workers joined, sessions forgotten; the editors keep running.
void Shutdown();

}  // namespace integration
