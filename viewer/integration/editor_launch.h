#pragma once
// The editor bridge as the main window calls it. A handler that is given a record owns it and
// frees it.
#include "platform/win/types.h"
#include "viewer/integration/editor_exif.h"
#include "viewer/integration/editor_protocol.h"

struct AppContext;

namespace editorlaunch {
struct PreparedJob {};
void Shutdown();
void OnPrepared(AppContext& ctx, PreparedJob* job);
void OnReply(AppContext& ctx, ReplyCopy* copy);
void OnEditorExited(AppContext& ctx, DWORD exitCode);
void OnTestControl(AppContext& ctx, WPARAM wParam, LPARAM lParam);
void OnExifTransplantDone(AppContext& ctx, ExifTransplantResult* result);
void FlushPendingReenumerate(AppContext& ctx);
}  // namespace editorlaunch

namespace editorlaunch {
// Opens the shown image in the built-in editor; false when it did not take the request.
bool OpenEditor(AppContext& ctx, unsigned region, int image, int a, int b, int c);
// The sequence number of the editor hand-over being prepared, 0 none.
unsigned PreparingSequence(AppContext& ctx);
}  // namespace editorlaunch
