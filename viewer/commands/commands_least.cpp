// Commands the main window calls whose own operations are not part of the program yet: each
// does nothing and reports nothing done. The frame capture is complete.
#include "core/base/perf_log.h"
#include "platform/folders/folders.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/commands/commands.h"
#include "viewer/foundation/app_context.h"

namespace commands {

[[gnu::weak]] bool GoAdjacentContainer(AppContext&, int, bool) { return false; }
[[gnu::weak]] void ReenumerateFolderKeeping(AppContext&, const std::wstring&, int) {}
[[gnu::weak]] void ApplyArchiveDateTaken(AppContext&) {}
[[gnu::weak]] void OnUndoBatchDone(AppContext&, int) {}
[[gnu::weak]] bool ReturnToExplorerHost(AppContext&) { return false; }

[[gnu::weak]] int CaptureFrameToPng(AppContext& ctx) {
  if (!ctx.hwnd) return 0;
  const std::wstring folder = plat::AppDataDir();
  plat::CreateFolders(folder);
  ctx.gfx.capturePath = folder + L"/frame.png";
  perf::Log("capture", "frame capture armed -> %s", plat::WideToUtf8(ctx.gfx.capturePath).c_str());
  RedrawWindow(ctx.hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  return 1;
}

}  // namespace commands

namespace pex::fileops {
[[gnu::weak]] int ModalScopeDepth() { return 0; }
[[gnu::weak]] void NoteReentrantMessage(unsigned message, int depth) {
  perf::Log("fileop", "reentrant msg=0x%04X depth=%d", message, depth);
}
}  // namespace pex::fileops
