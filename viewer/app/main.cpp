// Pellavo's process entry on Linux: starts reading a picture named alone on the command
// line, brings up the UI toolkit and hands a Windows-shaped raw command line to wWinMain.
#include <string>
#include <vector>

#include "core/decode/svg_helper.h"
#include "platform/sys/help_version.h"
#include "platform/window/window.h"
#include "viewer/app/run_app.h"
#include "viewer/app/test_message_send.h"
#include "viewer/app/win_main.h"
#include "viewer/engine/startup_decode.h"
#include "viewer/foundation/command_line.h"
#include "viewer/render/icon_rasters.h"
#include "viewer/window/opening/opening.h"

using app::AimStartupDecodeBeforeToolkit;
using app::IsTestMessageRequest;
using app::SendTestMessage;
using app::wWinMain;
using foundation::PathArguments;
using foundation::RawCommandLineFromArgv;
using render::IconRasterFileHasStamp;
using render::IconRasterFilePath;
using render::ProgramRasterStamp;

namespace {

constexpr const char kUsage[] =
    "Usage: Pellavo [OPTION]... [FILE | FOLDER | ARCHIVE]...\n"
    "Shows pictures, and the folders, archives and playlists that hold them.\n"
    "\n"
    "  /newinstance     open another window even when one window is set to take every start\n"
    "  /mode:viewer     start in the viewer\n"
    "  /mode:explorer   start in the explorer\n"
    "  --help           print this help and exit\n"
    "  --version        print the version and exit\n"
    "\n"
    "Several paths open together as one list; a folder opens its pictures.\n";

}  // namespace

int main(int argc, char** argv) {
  if (plat::AnswerHelpOrVersion(argc, argv, "Pellavo", kUsage)) return 0;
  // A test driver's message to a running window: no window of its own, nothing handed over.
  const std::vector<std::string> args(argv, argv + argc);
  if (IsTestMessageRequest(args)) return SendTestMessage(args);
  // The toolkit's start-up takes about as long as reading and decoding a large picture: they
  // go at once, the decode aimed at the window's likely size. (The toolkit may still take its
  // own arguments out of argv; the engine takes the read or the decode only when it opens
  // exactly this path at that target.)
  const std::vector<std::wstring> early = PathArguments(RawCommandLineFromArgv(argc, argv).c_str());
  if (early.size() == 1 && engine::BeginStartupRead(window::FullPath(early.front()))) AimStartupDecodeBeforeToolkit();
  // The window's first frame draws the interface icons, which render in the SVG helper unless
  // an earlier start of this program kept their rasters. Without them the helper's process
  // starts now, beside the toolkit's; with them it waits for the first frame, since on a cold
  // start its libraries would only take the disk from the toolkit's.
  if (!IconRasterFileHasStamp(IconRasterFilePath(), ProgramRasterStamp())) vrellcore::PrestartSvgRenderHelper();
  plat::InitializeUi(argc, argv);
  std::wstring cmdLine = RawCommandLineFromArgv(argc, argv);
  const int result = wWinMain(nullptr, nullptr, cmdLine.data(), SW_SHOWDEFAULT);
  engine::EndStartupDecode();
  return result;
}
