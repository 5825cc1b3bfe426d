// Ranges of a file beyond its head: one non-blocking open that refuses anything but a
// regular file, a sequential-read hint, pread until the range is in, and the close.
#include "viewer/metadata/file_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fs/read_open.h"
#include "platform/text/text.h"

namespace metadata {

namespace {

// Reads [offset, offset + buffer.size()) of the file at path; the bytes read, fewer when the
// file ends first or a read fails; SIZE_MAX when the file cannot be opened.
std::size_t PreadRange(const std::wstring& path, std::uint64_t offset, std::vector<std::uint8_t>& buffer) {
  int fd = -1;
  if (plat::OpenRegularForRead(plat::PathToOs(path), &fd) != plat::ReadOpen::Ok) return SIZE_MAX;
  ::posix_fadvise(fd, static_cast<off_t>(offset), static_cast<off_t>(buffer.size()), POSIX_FADV_SEQUENTIAL);
  std::size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t n = ::pread(fd, buffer.data() + done, buffer.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // an error, or the end of the file
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return done;
}

}  // namespace

const std::uint8_t* FileReader::ReadAt(std::uint64_t offset, std::uint64_t length,
                                       std::vector<std::uint8_t>& buffer) const {
  if (length == 0 || offset > UINT64_MAX - length) return nullptr;
  if (data && offset + length <= size) return data + offset;
  if (!HasPath() || length > 0xFFFFFFFFull) return nullptr;
  if (offset > static_cast<std::uint64_t>(INT64_MAX) - length) return nullptr;
  buffer.resize(static_cast<std::size_t>(length));
  return PreadRange(*path, offset, buffer) == buffer.size() ? buffer.data() : nullptr;
}

std::size_t FileReader::ReadFileAtMost(std::uint64_t offset, std::size_t length,
                                       std::vector<std::uint8_t>& buffer) const {
  buffer.clear();
  if (!HasPath() || length == 0 || length > 0xFFFFFFFFull || offset > static_cast<std::uint64_t>(INT64_MAX) - length)
    return 0;
  buffer.resize(length);
  const std::size_t got = PreadRange(*path, offset, buffer);
  buffer.resize(got == SIZE_MAX ? 0 : got);
  return buffer.size();
}

}  // namespace metadata
