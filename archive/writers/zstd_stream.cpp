/*
 * Compresses a file through one zstd context, piece by piece, into a volume file that takes the
 * target's place only at Commit. ZstdCompressFile drives the loop. Each early return skips Commit,
 * while Fd and ContextFree release the descriptor and the context.
 */
#include "archive/writers/zstd_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "archive/common/helpers.h"
#include "archive/common/text.h"
#include "archive/vip/vip_output.h"

namespace VrellZip {
namespace {

constexpr size_t kPiece = 4194304;

struct ContextFree {
  void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads up to length bytes (fewer only at the end of the file); -1 on a failed read.
ssize_t ReadPiece(int fd, uint8_t* buffer, size_t length) {
  size_t got = 0;
  while (got < length) {
    const ssize_t r = ::read(fd, buffer + got, length - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return static_cast<ssize_t>(got);
}

}  // namespace

// Levels outside the five cases, such as 0 or 4, get zstd level 3.
int ZstdLevelFor(int level) {
  switch (level) {
    case 1: return 1;
    case 3: return 3;
    case 5: return 5;
    case 7: return 12;
    case 9: return 19;
  }
  return 3;
}

bool ZstdCompressFile(const std::wstring& source, const std::wstring& target, int level, ZstdProgress progress) {
  const std::string src = PathToOs(ToLongPath(source));
  struct stat st {};
  if (::stat(src.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // The path can change between stat and open. O_NONBLOCK keeps the open from waiting on a FIFO
  // put there meanwhile, and fstat then checks the file that was really opened.
  Fd in(::open(src.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (in.get() < 0 || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  ::posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  const uint64_t total = static_cast<uint64_t>(st.st_size);
  VipVolumeFile out;
  if (!out.Create(ToLongPath(target))) return false;
  std::unique_ptr<ZSTD_CCtx, ContextFree> ctx(ZSTD_createCCtx());
  if (!ctx || ZSTD_isError(ZSTD_CCtx_setParameter(ctx.get(), ZSTD_c_compressionLevel, level)) ||
      ZSTD_isError(ZSTD_CCtx_setParameter(ctx.get(), ZSTD_c_nbWorkers, 0)))
    return false;
  std::vector<uint8_t> input(kPiece), output(ZSTD_compressBound(kPiece));
  uint64_t done = 0;
  for (;;) {
    const ssize_t got = ReadPiece(in.get(), input.data(), input.size());
    if (got < 0) return false;
    done += static_cast<uint64_t>(got);
    // A short piece marks the end. An 8 MiB file gives two full pieces and then an empty one that
    // closes the frame; an empty source still yields a frame.
    const bool last = static_cast<size_t>(got) < kPiece;
    ZSTD_inBuffer inBuf{input.data(), static_cast<size_t>(got), 0};
    for (;;) {
      ZSTD_outBuffer outBuf{output.data(), output.size(), 0};
      const size_t left = ZSTD_compressStream2(ctx.get(), &outBuf, &inBuf, last ? ZSTD_e_end : ZSTD_e_continue);
      if (ZSTD_isError(left)) return false;
      if (outBuf.pos > 0 && !out.Write(output.data(), outBuf.pos)) return false;
      // When ending, zstd returns the bytes it still has to flush, so only 0 completes the frame.
      // Before that, consumed input is enough, as the context may hold output back for later
      // calls.
      if (last ? left == 0 : inBuf.pos == inBuf.size) break;
    }
    if (progress) {
      bool go = false;
      // A callback that throws leaves go false and so counts as a stop.
      try {
        go = progress(done, total);
      } catch (...) {
      }
      if (!go) return false;
    }
    if (last) break;
  }
  ctx.reset();
  progress = nullptr;
  return out.Commit();
}

}  // namespace VrellZip
