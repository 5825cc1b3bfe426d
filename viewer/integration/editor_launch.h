#pragma once
// The editor bridge as the main window calls it before the integration subsystem is built:
// no editor is ever started; a record that still arrives is freed.
#include "platform/win/types.h"

struct AppContext;

namespace editorlaunch {
struct PreparedJob {};
struct ReplyCopy {};
struct ExifTransplantResult {};
inline void Shutdown() {}
inline void OnPrepared(AppContext&, PreparedJob* job) { delete job; }
inline void OnReply(AppContext&, ReplyCopy* copy) { delete copy; }
inline void OnEditorExited(AppContext&, DWORD) {}
inline void OnTestControl(AppContext&, WPARAM, LPARAM) {}
inline void OnExifTransplantDone(AppContext&, ExifTransplantResult* result) { delete result; }
inline void FlushPendingReenumerate(AppContext&) {}
}  // namespace editorlaunch

namespace editorlaunch {
// Opens the shown image in the built-in editor; false when it did not take the request.
bool OpenEditor(AppContext& ctx, unsigned region, int image, int a, int b, int c);
}  // namespace editorlaunch
