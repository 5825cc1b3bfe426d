/*
 * Writes a finished buffer to disk in one call, creating or emptying the file first, and on
 * failure answers false with a fixed text and removes what it had begun when that is a regular
 * file.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/text/text.h"
#include "viewer/output/platform_encoder.h"

namespace output {

bool WriteEncodedFile(const std::wstring& path, const void* data, std::size_t size, std::wstring& error) {
  const std::string os = plat::PathToOs(path);
  // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link, so a link's
  // target is not emptied in its place. O_TRUNC drops the earlier content here, before a byte is
  // written; a later failure does not bring it back.
  const int fd = ::open(os.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = L"출력 파일을 만들 수 없습니다";
    return false;
  }
  const auto* p = static_cast<const std::uint8_t*>(data);
  std::size_t left = size;
  bool ok = true;
  while (left > 0 && ok) {
    // At most 1 GiB goes into one call, and a short write just moves the pointer on: 3 GiB takes
    // at least three rounds. An interrupted call is repeated with nothing counted.
    const ssize_t n = ::write(fd, p, left > (1u << 30) ? (1u << 30) : left);
    if (n < 0 && errno == EINTR) continue;
    // A return of 0 counts as failure too, otherwise the loop could turn forever without progress.
    ok = n > 0;
    if (ok) {
      p += n;
      left -= std::size_t(n);
    }
  }
  // Asked through the descriptor while it is still open, so the answer is about the file that was
  // written; after close there is nothing left to ask.
  struct stat st{};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  // Some file systems report a delayed write error only at close, so a failure here fails the
  // whole write.
  if (::close(fd) != 0) ok = false;
  if (!ok) {
    // Only a file of ours goes: a device or a pipe named as the output stays.
    if (regular) ::unlink(os.c_str());
    error = L"파일 쓰기 실패";
  }
  return ok;
}

}  // namespace output
