// The dispatcher's entries before the commands subsystem exists: nothing is handled.
#include "core/base/perf_log.h"
#include "platform/folders/folders.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/commands/commands.h"
#include "viewer/foundation/app_context.h"

namespace commands {

bool ExecuteCommand(AppContext&, unsigned) { return false; }
bool HandleKeyDown(AppContext&, unsigned, unsigned) { return false; }
bool HandleKeyDownCurrentModifiers(AppContext&, unsigned) { return false; }
bool HandleSysKeyDown(AppContext&, unsigned, bool) { return false; }

const std::vector<MouseAction>& MouseActionTable() {
  // Index 0 is "no action"; the other actions come with the command table.
  static const std::vector<MouseAction> table{{L"Mouse.None", 0}};
  return table;
}

void NavigateTo(AppContext&, int) {}
bool GoAdjacentContainer(AppContext&, int, bool) { return false; }
void ReenumerateFolderKeeping(AppContext&, const std::wstring&, int) {}
void ApplyArchiveDateTaken(AppContext&) {}
void OnUndoBatchDone(AppContext&, int) {}
bool ResnapFullscreen(AppContext&, bool) { return false; }
bool SwallowFullscreenRestore(AppContext& ctx, HWND, unsigned systemCommand) {
  return ctx.fullscreen && (systemCommand & 0xFFF0) == SC_RESTORE;
}
bool ReturnToExplorerHost(AppContext&) { return false; }
bool CanAutoFitWindow(AppContext&) { return false; }
void AutoFitWindowToImage(AppContext&) {}

AutoFitMemory& AutoFitState() {
  static AutoFitMemory memory;
  return memory;
}

int CaptureFrameToPng(AppContext& ctx) {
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
int ModalScopeDepth() { return 0; }
void NoteReentrantMessage(unsigned message, int depth) {
  perf::Log("fileop", "reentrant msg=0x%04X depth=%d", message, depth);
}
}  // namespace pex::fileops
