// Ranges of a file beyond its head: one non-blocking open that refuses anything but a
// regular file, a sequential-read hint, pread until the range is in, and the close.
#include "viewer/metadata/file_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fs/read_open.h"
#include "platform/text/text.h"

namespace metadata {

const std::uint8_t* FileReader::ReadAt(std::uint64_t offset, std::uint64_t length,
                                       std::vector<std::uint8_t>& buffer) const {
  if (length == 0 || offset > UINT64_MAX - length) return nullptr;
  if (data && offset + length <= size) return data + offset;
  if (!HasPath() || length > 0xFFFFFFFFull) return nullptr;
  if (offset > static_cast<std::uint64_t>(INT64_MAX) - length) return nullptr;
  int fd = -1;
  if (plat::OpenRegularForRead(plat::PathToOs(*path), &fd) != plat::ReadOpen::Ok) return nullptr;
  ::posix_fadvise(fd, static_cast<off_t>(offset), static_cast<off_t>(length), POSIX_FADV_SEQUENTIAL);
  buffer.resize(static_cast<std::size_t>(length));
  std::size_t done = 0;
  bool ok = true;
  while (done < buffer.size()) {
    const ssize_t n = ::pread(fd, buffer.data() + done, buffer.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;  // an error, or the end of the file before the range is in
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return ok ? buffer.data() : nullptr;
}

}  // namespace metadata
