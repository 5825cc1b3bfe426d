// Pellavo's process entry on Linux: brings up the UI toolkit and hands a Windows-shaped
// raw command line to wWinMain.
#include <string>

#include "platform/window/window.h"
#include "viewer/foundation/command_line.h"
#include "viewer/app/win_main.h"

int main(int argc, char** argv) {
  plat::InitializeUi(argc, argv);
  std::wstring cmdLine = RawCommandLineFromArgv(argc, argv);
  return wWinMain(nullptr, nullptr, cmdLine.data(), SW_SHOWDEFAULT);
}
