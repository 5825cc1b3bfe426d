// The built-in editor launch, off until the integration subsystem is built: it never takes
// a request, so the caller falls back to the external editor.
#include "viewer/integration/editor_launch.h"

namespace editorlaunch {
[[gnu::weak]] bool OpenEditor(AppContext&, unsigned, int, int, int, int) { return false; }
}  // namespace editorlaunch
