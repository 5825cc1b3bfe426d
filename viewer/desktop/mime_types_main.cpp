// pellavo-mime-types GLOBS2 OUTPUT: writes the MimeType value of Pellavo's desktop entry,
// made from the extension table and the glob table GLOBS2, into OUTPUT. Run by the build;
// the install puts the value into the entry.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "viewer/desktop/desktop_mime.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: pellavo-mime-types GLOBS2 OUTPUT\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (!in) {
    std::fprintf(stderr, "pellavo-mime-types: cannot read %s\n", argv[1]);
    return 1;
  }
  const auto types = desktop::MimeTypesFor(desktop::ParseGlobs2(text.str()), desktop::ViewerExtensions());
  if (types.empty()) {
    std::fprintf(stderr, "pellavo-mime-types: no MIME type of the extension table is in %s\n", argv[1]);
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << desktop::MimeTypeValue(types);
  out.close();
  if (!out) {
    std::fprintf(stderr, "pellavo-mime-types: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
