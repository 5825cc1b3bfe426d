#include "archive/readers/entry_sink.h"

#include <unistd.h>

#include "archive/common/helpers.h"
#include "archive/common/safe_output.h"

namespace VrellZip {

bool FileEntrySink::Write(const void* data, size_t size) {
  if (WriteAllToFd(fd_, data, size, &error)) return true;
  failed = true;
  return false;
}

void FileEntrySink::Finish(uint64_t fileTime) {
  if (fd_ < 0) return;
  SetFileTimeFromFiletime(fd_, fileTime);
  ::close(fd_);
  fd_ = -1;
}

}  // namespace VrellZip
