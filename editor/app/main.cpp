// PellavoEditor's process entry on Linux: brings up the UI toolkit and runs the editor.
#include "editor/app/editor_main.h"
#include "platform/sys/help_version.h"
#include "platform/window/window.h"

namespace {

// This is plain text that no parser reads, so a switch that is added, renamed or given another
// default has to be changed here by hand as well.
constexpr const char kUsage[] =
    "Usage: PellavoEditor [OPTION]... [FILE]\n"
    "Edits one picture per process; without FILE it offers a new blank picture.\n"
    "\n"
    "  --in-file FILE     the picture to open (the same as FILE)\n"
    "  --out-file FILE    the file the picture is saved to\n"
    "  --lang ID          the language of the interface (en, ko, ...)\n"
    "  --theme MODE       light, system or dark (the default)\n"
    "  --help             print this help and exit\n"
    "  --version          print the version and exit\n"
    "\n"
    "A switch's value may also follow an '=' (--theme=light). The viewer starts the editor\n"
    "with --pep, --session, --section, --reply-hwnd, --reply-pid and --topmost to hand it a\n"
    "picture; they are not for use by hand.\n";

}  // namespace

int main(int argc, char** argv) {
  // Help and version are answered before the UI toolkit starts, so neither depends on
  // InitializeUi, and the process ends with exit code 0 without reaching EditorMain.
  if (plat::AnswerHelpOrVersion(argc, argv, "PellavoEditor", kUsage)) return 0;
  plat::InitializeUi(argc, argv);
  return EditorMain(nullptr);
}
