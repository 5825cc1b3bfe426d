// The frame capture test command: the next presented frame is also written to a PNG.
#include "platform/folders/folders.h"
#include "platform/window/window.h"
#include "viewer/commands/commands.h"
#include "viewer/app/app_context.h"

namespace commands {

int CaptureFrameToPng(AppContext& ctx) {
  if (!ctx.hwnd) return 0;
  const std::wstring folder = plat::AppDataDir();
  plat::CreateFolders(folder);
  ctx.gfx.capturePath = folder + L"/frame.png";
  RedrawWindow(ctx.hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  return 1;
}

}  // namespace commands
