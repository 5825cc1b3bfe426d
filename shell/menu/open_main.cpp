// pellavo-open: the command the file managers' actions run with the selection. It starts
// the viewer beside itself with the first path (and the further ones when the first is a
// folder). `--title [--archive]` prints the entry's title in the user's language.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sys/help_version.h"
#include "platform/text/text.h"
#include "shell/menu/open_command.h"
#include "shell/menu/verb_title.h"

namespace {

constexpr const char kUsage[] =
    "usage: pellavo-open [--] PATH...\n"
    "       pellavo-open --title [--archive]\n"
    "       pellavo-open --help | --version\n"
    "Opens the paths in Pellavo, as the file managers' \"open in Pellavo\" entries do;\n"
    "--title prints the entry's title in the user's language.\n";

}  // namespace

int main(int argc, char** argv) {
  if (plat::AnswerHelpOrVersion(argc, argv, "pellavo-open", kUsage)) return 0;
  if (argc >= 2 && std::strcmp(argv[1], "--title") == 0) {
    if (argc > 3 || (argc == 3 && std::strcmp(argv[2], "--archive") != 0)) {
      std::fprintf(stderr, "usage: pellavo-open --title [--archive]\n");
      return 1;
    }
    std::printf("%s\n", plat::WideToUtf8(vrellmenu::VerbTitle(argc == 3)).c_str());
    return 0;
  }
  int first = 1;
  if (argc >= 2 && std::strcmp(argv[1], "--") == 0) first = 2;
  std::vector<std::string> selection;
  for (int i = first; i < argc; ++i)
    if (argv[i][0] != '\0') selection.push_back(argv[i]);
  if (selection.empty()) return 0;
  const std::string viewer = vrellmenu::ViewerPath();
  if (viewer.empty()) {
    std::fprintf(stderr, "pellavo-open: the viewer's folder is unknown\n");
    return 1;
  }
  std::string why;
  if (!vrellmenu::StartViewer(viewer, vrellmenu::ViewerArguments(viewer, selection), &why)) {
    std::fprintf(stderr, "pellavo-open: %s: %s\n", viewer.c_str(), why.c_str());
    return 1;
  }
  return 0;
}
