// The frame capture test command: the next presented frame is also written to a PNG.
#include "platform/folders/folders.h"
#include "platform/window/window.h"
#include "viewer/commands/commands.h"
#include "viewer/render/gfx_device.h"
#include "viewer/views/views_host.h"

using app::AppContext;

namespace commands {

int CaptureFrameToPng(AppContext& ctx) {
  if (!views::host::Hwnd(ctx)) return 0;
  const std::wstring folder = plat::AppDataDir();
  plat::CreateFolders(folder);
  views::host::GfxOf(ctx).capturePath = folder + L"/frame.png";
  RedrawWindow(views::host::Hwnd(ctx), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  return 1;
}

}  // namespace commands
