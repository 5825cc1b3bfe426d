// replace TEMP TARGET: the side-keeping replacement of TARGET by the finished TEMP. Prints
// "replace ok" or "replace FAIL err=N"; on failure TEMP is removed, as every caller does.
#include <cstdio>
#include <string>

#include "bench/pellavo-metaedit/modes.h"
#include "platform/fs/file_api.h"
#include "platform/text/text.h"
#include "platform/win/last_error.h"
#include "viewer/metadata/side_info.h"

namespace metaedit_tool {

int ModeReplace(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pellavo-metaedit replace TEMP TARGET\n");
    return 2;
  }
  const std::wstring temp = plat::Utf8ToWide(argv[0]), target = plat::Utf8ToWide(argv[1]);
  if (metadata::ReplaceFile(temp, target, 0)) {
    std::printf("replace ok\n");
    return 0;
  }
  const unsigned long err = static_cast<unsigned long>(GetLastError());
  DeleteFileW(temp.c_str());
  std::printf("replace FAIL err=%lu\n", err);
  return 1;
}

}  // namespace metaedit_tool
