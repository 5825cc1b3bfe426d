#pragma once
// Opening a file for reading without ever blocking on what is not a file: a FIFO opened
// plainly waits for a writer forever, a device may wait for its hardware. The open is
// non-blocking and anything but a regular file is refused before a byte is read.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

enum class ReadOpen {
  Ok,
  Failed,      // the file cannot be opened or sized (errno tells why)
  NotRegular,  // a FIFO, socket, device or folder: closed again unread
};

// Opens `osPath` (bytes as the OS takes them) read-only, close-on-exec, without becoming
// the controlling terminal. On Ok, *fd is a blocking descriptor of a regular file and
// *st its status; otherwise *fd is -1.
ReadOpen OpenRegularForRead(const std::string& osPath, int* fd, struct stat* st = nullptr);

// The first `limit` bytes of a regular file (fewer when it is shorter), opened as above. A
// read error ends the read with what came before it; false, and `out` empty, when the file
// cannot be opened or nothing was read.
bool ReadRegularFileHead(const std::string& osPath, std::size_t limit, std::vector<std::uint8_t>& out);

}  // namespace plat
