// Off forms of the editor bridge: the built-in editor never takes a request, so the caller
// falls back to the external editor; no editor runs, so no reply arrives (a record handed
// over is freed).
#include "viewer/integration/editor_launch.h"

namespace editorlaunch {
[[gnu::weak]] bool OpenEditor(AppContext&, unsigned, int, int, int, int) { return false; }
[[gnu::weak]] unsigned PreparingSequence(AppContext&) { return 0; }
[[gnu::weak]] void Shutdown() {}
[[gnu::weak]] void OnPrepared(AppContext&, PreparedJob* job) { delete job; }
[[gnu::weak]] void OnReply(AppContext&, ReplyCopy* copy) { delete copy; }
[[gnu::weak]] void OnEditorExited(AppContext&, DWORD) {}
[[gnu::weak]] void OnTestControl(AppContext&, WPARAM, LPARAM) {}
[[gnu::weak]] void OnExifTransplantDone(AppContext&, ExifTransplantResult* result) { delete result; }
[[gnu::weak]] void FlushPendingReenumerate(AppContext&) {}
}  // namespace editorlaunch
