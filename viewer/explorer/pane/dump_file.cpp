// The explorer's whole-or-nothing test dumps.
#include "viewer/explorer/pane/dump_file.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/explorer/pane/pane_lists.h"

namespace explorer {

DumpFile::DumpFile(const wchar_t* fileName) {
  const std::wstring path = TempFilePath(fileName);
  if (path.empty()) return;
  final_ = plat::PathToOs(path);
  part_ = final_ + ".part";
  // O_TRUNC lets a part file left by an interrupted run be reused from empty.
  const int fd = ::open(part_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  file_ = ::fdopen(fd, "wb");
  // fdopen takes over the descriptor only when it succeeds, so after a failure it has to be closed
  // here or it would leak.
  if (!file_) ::close(fd);
}

// An open file here means Commit was never called, so the part goes and the old dump stays.
DumpFile::~DumpFile() {
  if (!file_) return;
  std::fclose(file_);
  ::unlink(part_.c_str());
}

bool DumpFile::Commit() {
  if (!file_) return false;
  const bool written = std::fflush(file_) == 0 && !std::ferror(file_);
  const bool closed = std::fclose(file_) == 0;
  // Cleared before the rename so that the destructor neither closes the file twice nor unlinks the
  // part again.
  file_ = nullptr;
  if (written && closed && std::rename(part_.c_str(), final_.c_str()) == 0) return true;
  ::unlink(part_.c_str());
  return false;
}

std::string DumpRectText(const RECT& r) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%ld,%ld,%ld,%ld", static_cast<long>(r.left), static_cast<long>(r.top),
                static_cast<long>(r.right), static_cast<long>(r.bottom));
  return buf;
}

RECT DumpWindowRect(HWND hwnd) {
  RECT r{0, 0, 0, 0};
  if (hwnd) GetWindowRect(hwnd, &r);
  return r;
}

}  // namespace explorer
